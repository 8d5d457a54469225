// LZW that follows several strings at once where pixels have a choice. The
// pixels are taken a run at a time (equal indices, equally free): each string
// still matching is extended through the run by one index, and where a free
// run's index fails it by the other, so a string of a free run is followed both
// ways, the one that goes on as the string ends first. When no string gets
// through a run, the one that got furthest is written. Strings that repeat one
// index are kept in chains by length, as the plain encoder keeps them, so that
// a run costs a step per string rather than a look-up per pixel; the other
// strings are found in a hash table small enough for the processor's nearest
// cache. Where no pixel is free, this is the plain encoder's greedy longest
// match, code for code.
#include <algorithm>
#include <array>
#include <iterator>
#include <bit>
#include <cstring>
#include <memory>

#include "gif/lzw.h"
#include "gif/lzw_codes.h"

namespace gif {
namespace {

constexpr uint32_t kIndexCount = 256;
constexpr uint32_t kNone = 0;        // no extension is ever code 0
constexpr uint16_t kMixed = 0xFFFF;  // run_index of a string that is not one index repeated
// Four times the codes a dictionary holds, so that a probe finds an empty
// slot soon.
constexpr uint32_t kSlots = 4 * kLzwCodeCount;
constexpr uint32_t kEmpty = ~0u;  // no entry: code 4095 is never assigned
// Strings followed at once; more are dropped, which only shortens a match.
constexpr size_t kMaxLive = 16;

struct Dictionary {
  // (prefix << 8 | index) << 12 | code of each string in the table, or kEmpty.
  uint32_t slots[kSlots];
  uint16_t parent[kLzwCodeCount];  // of each string in the table
  uint8_t last[kLzwCodeCount];
  uint8_t first[kLzwCodeCount];
  uint16_t run_index[kLzwCodeCount];   // the index a string repeats, or kMixed
  uint16_t run_length[kLzwCodeCount];  // its length, when it repeats one index
  // runs[v][n - 2]: the code of v repeated n times; every such string up to
  // the longest is present.
  std::vector<uint16_t> runs[kIndexCount];
  uint32_t first_code = 0;  // codes first_code .. next_code - 1 are assigned
  uint32_t next_code = 0;
};

void ClearDictionary(Dictionary *d) {
  std::fill(std::begin(d->slots), std::end(d->slots), kEmpty);
  for (std::vector<uint16_t> &chain : d->runs) chain.clear();
  d->next_code = d->first_code;
}

uint32_t Key(uint32_t code, uint32_t index) { return code << 8 | index; }
uint32_t Slot(uint32_t key) { return ((key + 1) * 2654435761u >> 18) & (kSlots - 1); }

// The code of index v repeated n times (n at most the longest such string).
uint32_t RunCode(const Dictionary &d, uint32_t v, size_t n) {
  return n == 1 ? v : d.runs[v][n - 2];
}

// The code of `code` extended by `index`, or kNone.
inline uint32_t Extend(const Dictionary &d, uint32_t code, uint32_t index) {
  if (d.run_index[code] == index) {
    const size_t n = d.run_length[code];
    return n <= d.runs[index].size() ? RunCode(d, index, n + 1) : kNone;
  }
  const uint32_t key = Key(code, index);
  for (uint32_t s = Slot(key);; s = (s + 1) & (kSlots - 1)) {
    const uint32_t entry = d.slots[s];
    if (entry == kEmpty) return kNone;
    if (entry >> 12 == key) return entry & (kLzwCodeCount - 1);
  }
}

// Assigns the next code to `code` extended by `index`, which is not yet in
// the dictionary.
void AddString(Dictionary *d, uint32_t code, uint32_t index) {
  const uint32_t added = d->next_code++;
  d->first[added] = d->first[code];
  if (d->run_index[code] == index) {
    d->run_index[added] = static_cast<uint16_t>(index);
    d->run_length[added] = static_cast<uint16_t>(d->run_length[code] + 1);
    d->runs[index].push_back(static_cast<uint16_t>(added));
    return;
  }
  const uint32_t key = Key(code, index);
  uint32_t s = Slot(key);
  while (d->slots[s] != kEmpty) s = (s + 1) & (kSlots - 1);
  d->slots[s] = key << 12 | added;
  d->parent[added] = static_cast<uint16_t>(code);
  d->last[added] = static_cast<uint8_t>(index);
  d->run_index[added] = kMixed;
}

// Writes the string of `code` into the `length` pixels ending at `end`.
void WriteString(const Dictionary &d, uint32_t code, uint8_t *end, size_t length) {
  while (d.run_index[code] == kMixed) {
    *--end = d.last[code];
    code = d.parent[code];
    --length;
  }
  std::memset(end - length, d.run_index[code], length);
}

struct Live {
  std::array<uint32_t, kMaxLive> codes;
  size_t size = 0;
  void Add(uint32_t code) {
    for (size_t i = 0; i < size; ++i) {
      if (codes[i] == code) return;
    }
    if (size < kMaxLive) codes[size++] = code;
  }
};

// One image's compression in progress.
struct Choosing {
  Dictionary &d;
  CodeWriter codes;
  uint32_t clear_code;
  uint8_t *pixels;
  uint8_t clear_index;  // what a free pixel may be instead of its own index
  // The string written last, whose extension by the next string's first
  // index is assigned once that index is chosen; -1 after a clear code.
  int64_t pending;
  size_t start;      // of the strings being followed
  size_t last_free;  // one past the last free pixel reached
  Live *live;
  Live *next;
  LzwClear clear;
  ClearWatch watch;
};

// The code the decoder assigns at the next code: the string written last
// extended by the next one's first index. The next string may be that one,
// the written one followed by its own first index.
bool ExtendsToPending(const Choosing &s, uint32_t code, uint32_t index) {
  return s.pending >= 0 && code == static_cast<uint32_t>(s.pending) && index == s.d.first[code];
}

// `code` extended by `index`, the string being assigned included; that one
// has no extension yet.
inline uint32_t Follow(const Choosing &s, uint32_t code, uint32_t index) {
  if (code == s.d.next_code) return kNone;
  const uint32_t extended = Extend(s.d, code, index);
  if (extended != kNone) return extended;
  return ExtendsToPending(s, code, index) ? s.d.next_code : kNone;
}

// Follows `code` through `count` pixels of index `own`, each of which may be
// the clear index instead when `may_clear`: by `index` while it extends the
// string, by the other at a later pixel where only that does (at the first,
// the walk that starts with the other is taken as well). Returns how many
// pixels it got through and leaves the string in *code.
size_t Walk(const Choosing &s, uint32_t *code, uint32_t index, uint32_t own, bool may_clear,
            size_t count) {
  const Dictionary &d = s.d;
  size_t done = 0;
  while (done < count) {
    if (*code < d.next_code && d.run_index[*code] == index) {
      // Along the chain of runs of `index`, as far as it goes.
      const size_t have = d.run_length[*code];
      const size_t longest = d.runs[index].size() + 1;
      const size_t more = std::min(count - done, longest - have);
      if (more > 0) {
        *code = RunCode(d, index, have + more);
        done += more;
        continue;
      }
    }
    uint32_t extended = Follow(s, *code, index);
    if (extended == kNone && may_clear && done > 0) {
      index = index == own ? s.clear_index : own;
      extended = Follow(s, *code, index);
    }
    if (extended == kNone) break;
    *code = extended;
    ++done;
    if (extended == d.next_code) break;  // the string being assigned goes no further
  }
  return done;
}

// The index a string ends with.
uint32_t LastIndex(const Choosing &s, uint32_t code) {
  const Dictionary &d = s.d;
  if (code == d.next_code) return d.first[static_cast<uint32_t>(s.pending)];
  return d.run_index[code] == kMixed ? d.last[code] : d.run_index[code];
}

// Starts strings at pixel i: its index, and the clear index when it may be
// that; the one that goes on from the pixel before first.
void StartStrings(Choosing *s, size_t i, bool may_clear) {
  s->start = i;
  s->live->size = 0;
  const uint8_t own = s->pixels[i];
  if (!may_clear || (i > 0 && s->pixels[i - 1] == own)) {
    s->live->Add(own);
    if (may_clear) s->live->Add(s->clear_index);
  } else {
    s->live->Add(s->clear_index);
    s->live->Add(own);
  }
  if (may_clear) s->last_free = i + 1;
}

void Clear(Choosing *s) {
  PutCode(&s->codes, s->clear_code, s->d.next_code);
  ClearDictionary(&s->d);
  NarrowCodes(&s->codes);
  s->pending = -1;
  s->watch.Cleared();
}

// After `code` of `length` pixels is written in `bits` bits: whether the
// dictionary is cleared now, or no string is assigned after it (once it
// holds 4096).
void AfterString(Choosing *s, uint32_t code, size_t length, int bits) {
  const uint32_t next_code = s->d.next_code;
  if (s->clear == LzwClear::kWhenFull) {
    if (next_code == kLzwFullCode) {
      Clear(s);
    } else {
      s->pending = code;
    }
    return;
  }
  // Until it holds 4096, the next string's first index completes one more.
  const bool full = next_code >= kLzwCodeCount;
  if (s->watch.AfterCode(s->clear, bits, length, full)) {
    Clear(s);
  } else {
    s->pending = full ? -1 : static_cast<int64_t>(code);
  }
}

// Writes `code`, the string from s->start to `end`: first assigns the
// extension of the string written before it by its first index, now that
// that is chosen, then writes what was chosen back into the pixels.
void EndString(Choosing *s, uint32_t code, size_t end) {
  Dictionary &d = s->d;
  if (s->pending >= 0) {
    const uint32_t written = static_cast<uint32_t>(s->pending);
    AddString(&d, written, d.first[code == d.next_code ? written : code]);
  }
  if (s->last_free > s->start) WriteString(d, code, s->pixels + end, end - s->start);
  // Room for this code, a clear code and the end code, grown a lot at a time.
  if (s->codes.out->size() - s->codes.used < 16) ReserveCodes(&s->codes, 4096);
  const int bits = s->codes.code_bits;
  PutCode(&s->codes, code, d.next_code);
  AfterString(s, code, end - s->start, bits);
}

// How many pixels from i have pixel i's index and free byte; sixteen at a
// time where SSE2 is taken.
size_t RunAt(const uint8_t *pixels, const uint8_t *free, size_t i, size_t count) {
  const uint8_t v = pixels[i];
  const uint8_t f = free[i];
  size_t j = i + 1;
#if VANTREL_SSE2
  const __m128i index = _mm_set1_epi8(static_cast<char>(v));
  const __m128i freedom = _mm_set1_epi8(static_cast<char>(f));
  for (; j + 16 <= count; j += 16) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pixels + j));
    const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i *>(free + j));
    const unsigned same = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(p, index), _mm_cmpeq_epi8(q, freedom))));
    if (same != 0xFFFF) return j + std::countr_zero(~same) - i;
  }
#endif
  while (j < count && pixels[j] == v && free[j] == f) ++j;
  return j - i;
}

}  // namespace

LzwStats AppendLzwCodesChoosing(uint8_t *pixels, const uint8_t *free, size_t count,
                                int min_code_size, uint8_t clear_index, LzwClear clear,
                                std::vector<uint8_t> *out) {
  // One per image: a dictionary kept per thread would be freed as the
  // thread ends, which the plug-in's workers do inside the editor's
  // process, where such destructors are not to be relied on.
  const std::unique_ptr<Dictionary> dictionary = std::make_unique<Dictionary>();
  Dictionary &d = *dictionary;
  const uint32_t clear_code = 1u << min_code_size;
  d.first_code = clear_code + 2;
  ClearDictionary(&d);
  for (uint32_t v = 0; v < clear_code; ++v) {
    d.first[v] = static_cast<uint8_t>(v);
    d.run_index[v] = static_cast<uint16_t>(v);
    d.run_length[v] = 1;
  }

  Live sets[2];
  Choosing s{
      d,           StartCodes(out, min_code_size),
      clear_code,  pixels,
      clear_index, -1,
      0,           0,
      &sets[0],    &sets[1],
      clear,       {},
  };
  ReserveCodes(&s.codes, 64);
  PutCode(&s.codes, clear_code, d.next_code);
  if (count == 0) {
    PutCode(&s.codes, clear_code + 1, d.next_code);
    return FinishCodes(&s.codes);
  }
  StartStrings(&s, 0, free[0] != 0 && pixels[0] != clear_index);
  size_t i = 1;
  size_t run_end = 0;  // of the run pixel i is in, once found
  while (i < count) {
    const uint32_t own = pixels[i];
    const bool may_clear = free[i] != 0 && own != clear_index;
    if (i >= run_end) run_end = i + RunAt(pixels, free, i, count);
    const size_t run = run_end - i;
    // Every string through the run, or the one that gets furthest.
    s.next->size = 0;
    uint32_t best = s.live->codes[0];
    size_t best_done = 0;
    const bool one_way = !may_clear && s.live->size == 1;
    if (one_way) {
      // One string and no choice, as the plain encoder goes.
      best_done = Walk(s, &best, own, own, false, run);
      if (best_done == run) s.next->Add(best);
    }
    for (size_t n = 0; !one_way && n < s.live->size; ++n) {
      // A free run is followed both ways, first the one that goes on with
      // the index the string ends with: its own when that is the run's, the
      // clear index otherwise.
      const bool own_first = !may_clear || LastIndex(s, s.live->codes[n]) == own;
      for (int way = 0; way < (may_clear ? 2 : 1); ++way) {
        uint32_t code = s.live->codes[n];
        const uint32_t index = (way == 0) == own_first ? own : clear_index;
        const size_t done = Walk(s, &code, index, own, may_clear, run);
        if (done == run) {
          s.next->Add(code);
        } else if (done > best_done) {
          best = code;
          best_done = done;
        }
      }
    }
    if (may_clear) s.last_free = i + run;
    if (s.next->size > 0) {
      std::swap(s.live, s.next);
      i += run;
      continue;
    }
    EndString(&s, best, i + best_done);
    i += best_done;
    StartStrings(&s, i, may_clear);
    ++i;
  }
  EndString(&s, s.live->codes[0], count);
  PutCode(&s.codes, clear_code + 1, d.next_code);
  return FinishCodes(&s.codes);
}

}  // namespace gif
