// GIF LZW over a small hash table of (code, next index) extensions, with the
// strings that repeat one index kept in chains by length, so that a run of
// equal pixels costs one step per code written rather than one look-up per
// pixel.
#include "gif/lzw.h"

#include <bit>
#include <cstring>
#include <memory>

#include "gif/lzw_codes.h"

namespace gif {
namespace {

constexpr uint32_t kCodeCount = kLzwCodeCount;
constexpr uint32_t kIndexCount = 256;
constexpr uint32_t kFullCode = kLzwFullCode;
constexpr uint16_t kMixed = 0xFFFF;  // run_index of a string that is not one index repeated

// The extensions of strings by one index: open addressing over twice as
// many places as there are codes, so that it fits a core's first-level
// cache (32 KB) where a table with a place for every (code, index) pair
// (2 MB) does not fit even the second at 1920 x 1080. Each place holds
// (code << 8 | index) + 1 above the 12 bits of the extension's code, 0 when
// empty.
constexpr int kHashBits = 13;
constexpr uint32_t kHashMask = (1u << kHashBits) - 1;
constexpr int kValueBits = 12;
static_assert(kCodeCount * 2 <= 1u << kHashBits, "the table is at most half full");

inline uint32_t HashPlace(uint32_t key) { return (key * 0x9E3779B1u) >> (32 - kHashBits); }

// The strings codes stand for, one image's.
struct Dictionary {
  // The code of each string extended by an index, 0 when there is none (no
  // extension is ever code 0). A run extended by its own index is only in
  // `runs`: CompressRow hands every such step to ExtendRun and never looks
  // one up here, and leaving them out keeps the table emptier.
  uint32_t child[1u << kHashBits] = {};
  uint16_t run_index[kCodeCount];   // the index a string repeats, or kMixed
  uint16_t run_length[kCodeCount];  // its length, when it repeats one index
  uint16_t length[kCodeCount];      // every string's length
  // runs[v][n - 2]: the code of v repeated n times. Every such string up to
  // the longest is present, since each is added as an extension of the last.
  std::vector<uint16_t> runs[kIndexCount];
  uint32_t first_code = 0;  // codes first_code .. next_code - 1 are assigned
  uint32_t next_code = 0;
};

// One image's compression in progress.
struct LzwStream {
  Dictionary *dict;
  CodeWriter codes;
  uint32_t clear_code;
  LzwClear clear;
  ClearWatch watch;
};

// The code of `code`'s string extended by `index`, or 0.
inline uint32_t FindChild(const uint32_t *child, uint32_t code, uint32_t index) {
  const uint32_t key = (code << 8 | index) + 1;
  for (uint32_t at = HashPlace(key);; at = (at + 1) & kHashMask) {
    const uint32_t entry = child[at];
    if (entry >> kValueBits == key) return entry & ((1u << kValueBits) - 1);
    if (entry == 0) return 0;
  }
}

void AddChild(uint32_t *child, uint32_t code, uint32_t index, uint32_t added) {
  const uint32_t key = (code << 8 | index) + 1;
  uint32_t at = HashPlace(key);
  while (child[at] != 0) at = (at + 1) & kHashMask;
  child[at] = key << kValueBits | added;
}

// Forgets every assigned code.
void ClearDictionary(Dictionary *d) {
  std::memset(d->child, 0, sizeof d->child);
  for (std::vector<uint16_t> &chain : d->runs) chain.clear();
  d->next_code = d->first_code;
}

inline void PutCode(LzwStream *s, uint32_t code) { PutCode(&s->codes, code, s->dict->next_code); }

// The string `code` cannot be extended by `index`: writes it, then assigns
// the extension the next code, or when the dictionary is to be cleared
// writes a clear code and starts again from single indices. With
// LzwClear::kWhenFull that is when the next code would be 4095; otherwise
// the dictionary fills to 4096 strings and is cleared as s->watch decides.
void EndString(LzwStream *s, uint32_t code, uint32_t index) {
  const int bits = s->codes.code_bits;
  PutCode(s, code);
  Dictionary &d = *s->dict;
  const bool clear =
      s->clear == LzwClear::kWhenFull
          ? d.next_code == kFullCode
          : s->watch.AfterCode(s->clear, bits, d.length[code], d.next_code == kCodeCount);
  if (clear) {
    PutCode(s, s->clear_code);
    ClearDictionary(&d);
    NarrowCodes(&s->codes);
    s->watch.Cleared();
    return;
  }
  if (d.next_code == kCodeCount) return;  // full: no string is added
  const uint32_t added = d.next_code++;
  d.length[added] = static_cast<uint16_t>(d.length[code] + 1);
  if (d.run_index[code] == index) {
    d.run_index[added] = static_cast<uint16_t>(index);
    d.run_length[added] = static_cast<uint16_t>(d.run_length[code] + 1);
    d.runs[index].push_back(static_cast<uint16_t>(added));
  } else {
    AddChild(d.child, code, index, added);
    d.run_index[added] = kMixed;
  }
}

// The code of index v repeated n times (n at most the longest such string).
inline uint32_t RunCode(const Dictionary &d, uint32_t v, size_t n) {
  return n == 1 ? v : d.runs[v][n - 2];
}

// How many of the n bytes from p equal v before the first that does not;
// sixteen at a time where SSE2 is taken.
inline size_t RunLength(const uint8_t *p, size_t n, uint8_t v) {
  size_t k = 0;
#if VANTREL_SSE2
  const __m128i pattern = _mm_set1_epi8(static_cast<char>(v));
  for (; k + 16 <= n; k += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + k));
    const unsigned same = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, pattern)));
    if (same != 0xFFFF) return k + std::countr_zero(~same);
  }
#endif
  while (k < n && p[k] == v) ++k;
  return k;
}

// `code` stands for index v repeated; `more` further v's follow (at least
// one). Consumes them all a whole string at a time and returns the code the
// stream is left in: when the longest run of v is too short for what is
// left, it is written, its extension is assigned and the run starts again
// from v alone.
uint32_t ExtendRun(LzwStream *s, uint32_t code, uint32_t v, size_t more) {
  const Dictionary &d = *s->dict;
  size_t have = d.run_length[code];
  for (;;) {
    const size_t longest = d.runs[v].size() + 1;
    if (have + more <= longest) return RunCode(d, v, have + more);
    more -= longest - have;
    EndString(s, RunCode(d, v, longest), v);
    have = 1;
    if (--more == 0) return v;
  }
}

// Compresses the n pixels from p into the stream left in `code`, returning
// the code it is left in. Misses, the only points at which a run can start,
// and the start of a row are where runs are looked for.
uint32_t CompressRow(LzwStream *s, uint32_t code, const uint8_t *p, size_t n) {
  const uint32_t *child = s->dict->child;
  const uint16_t *run_index = s->dict->run_index;
  size_t i = 0;
  while (i < n) {
    if (run_index[code] == p[i]) {
      const size_t more = RunLength(p + i, n - i, p[i]);
      code = ExtendRun(s, code, p[i], more);
      i += more;
      if (i == n) break;
    }
    for (uint32_t next; (next = FindChild(child, code, p[i])) != 0;) {
      code = next;
      if (++i == n) return code;
    }
    EndString(s, code, p[i]);
    code = p[i++];
  }
  return code;
}

LzwStats Compress(const uint8_t *pixels, int width, int height, size_t stride, int min_code_size,
                  LzwClear clear, std::vector<uint8_t> *out) {
  // One per image, as the choosing encoder has it.
  const std::unique_ptr<Dictionary> dictionary = std::make_unique<Dictionary>();
  Dictionary &d = *dictionary;
  ClearDictionary(&d);
  const uint32_t clear_code = 1u << min_code_size;
  d.first_code = d.next_code = clear_code + 2;
  for (uint32_t v = 0; v < clear_code; ++v) {
    d.run_index[v] = static_cast<uint16_t>(v);
    d.run_length[v] = 1;
    d.length[v] = 1;
  }

  LzwStream s{&d, StartCodes(out, min_code_size), clear_code, clear, {}};
  const size_t row_bytes = static_cast<size_t>(width);
  // Each pixel ends at most one string, which writes at most two 12-bit codes.
  const size_t row_room = 3 * row_bytes + 16;
  ReserveCodes(&s.codes, row_room);
  PutCode(&s, clear_code);

  const uint8_t mask = static_cast<uint8_t>(clear_code - 1);
  std::vector<uint8_t> masked(mask == 0xFF ? 0 : row_bytes);
  uint32_t code = 0;
  for (int y = 0; y < height; ++y) {
    const uint8_t *row = pixels + static_cast<size_t>(y) * stride;
    if (!masked.empty()) {
      for (size_t x = 0; x < row_bytes; ++x) masked[x] = row[x] & mask;
      row = masked.data();
    }
    ReserveCodes(&s.codes, row_room);
    if (y == 0) {
      code = CompressRow(&s, row[0], row + 1, row_bytes - 1);
    } else {
      code = CompressRow(&s, code, row, row_bytes);
    }
  }
  ReserveCodes(&s.codes, 16);
  PutCode(&s, code);
  PutCode(&s, clear_code + 1);
  return FinishCodes(&s.codes);
}

}  // namespace

size_t LzwBytes(size_t codes, int min_code_size) {
  // As PutCode widens: the k-th code for the pixels is written while k
  // strings are assigned, the end code after the last.
  const uint32_t first = (1u << min_code_size) + 2;
  uint32_t limit = 1u << (min_code_size + 1);
  uint64_t bits = 0;
  int width = min_code_size + 1;
  bits += width;  // the clear code
  for (size_t k = 0; k <= codes; ++k) {
    bits += width;
    const uint64_t next = first + (k == codes ? (codes ? codes - 1 : 0) : k);
    if (next >= limit && width < 12) {
      ++width;
      limit <<= 1;
    }
  }
  return static_cast<size_t>((bits + 7) / 8);
}

LzwStats AppendLzwCodes(const uint8_t *pixels, int width, int height, size_t stride,
                        int min_code_size, std::vector<uint8_t> *out) {
  return Compress(pixels, width, height, stride, min_code_size, LzwClear::kWhenFull, out);
}

LzwStats AppendLzwCodesClearing(const uint8_t *pixels, int width, int height, size_t stride,
                                int min_code_size, LzwClear clear, std::vector<uint8_t> *out) {
  return Compress(pixels, width, height, stride, min_code_size, clear, out);
}

}  // namespace gif
