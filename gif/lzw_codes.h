// The code stream both LZW encoders write: variable-width codes packed least
// significant bit first, widened as the decoder widens them; and whether
// they take their SSE2 paths (cpu/sse2.h). Internal to gif/.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <array>
#include <cstring>
#include <vector>

#include "cpu/sse2.h"
#include "gif/lzw.h"

namespace gif {

static_assert(std::endian::native == std::endian::little,
              "codes are stored as little-endian words");

constexpr int kLzwMaxCodeBits = 12;
constexpr uint32_t kLzwCodeCount = 1u << kLzwMaxCodeBits;
// The miss that would assign code 4095 writes a clear code instead, so the
// largest code ever assigned is 4094: where the files the stand-in has
// always written clear, and its output must not change.
constexpr uint32_t kLzwFullCode = kLzwCodeCount - 1;

struct CodeWriter {
  std::vector<uint8_t> *out;
  size_t used;       // bytes of *out written
  uint64_t pending;  // bits not yet stored, oldest lowest
  int pending_bits;
  int min_code_size;
  int code_bits;        // width of the next code written
  uint32_t code_limit;  // 1 << code_bits
  size_t count = 0;     // codes written, clear and end codes included
  size_t clears = 0;    // clear codes written after the first
};

// A writer appending to *out, codes as wide as a fresh dictionary's.
inline CodeWriter StartCodes(std::vector<uint8_t> *out, int min_code_size) {
  return CodeWriter{
      out, out->size(), 0, 0, min_code_size, min_code_size + 1, 1u << (min_code_size + 1), 0, 0};
}

// Makes room for `bytes` more bytes of output beyond w->used.
inline void ReserveCodes(CodeWriter *w, size_t bytes) {
  if (w->out->size() - w->used < bytes) {
    w->out->resize(std::max(w->used + bytes, w->out->size() * 2));
  }
}

// Writes one code at the current width, then widens codes once the next
// code to be assigned, `next_code`, no longer fits: the width changes after
// the code written while that is so, not before it. The caller has reserved
// room.
inline void PutCode(CodeWriter *w, uint32_t code, uint32_t next_code) {
  ++w->count;
  w->pending |= uint64_t{code} << w->pending_bits;
  w->pending_bits += w->code_bits;
  if (w->pending_bits >= 32) {
    const uint32_t word = static_cast<uint32_t>(w->pending);
    std::memcpy(w->out->data() + w->used, &word, sizeof word);
    w->used += sizeof word;
    w->pending >>= 32;
    w->pending_bits -= 32;
  }
  if (next_code >= w->code_limit && w->code_bits < kLzwMaxCodeBits) {
    ++w->code_bits;
    w->code_limit <<= 1;
  }
}

// After a clear code: codes are as narrow as at the start again.
inline void NarrowCodes(CodeWriter *w) {
  ++w->clears;
  w->code_bits = w->min_code_size + 1;
  w->code_limit = 1u << w->code_bits;
}

// When a full dictionary is cleared, for the clear rules that let it fill
// to 4096 strings and go on with it: kWhenDearer clears once the codes
// written with it cost more bits per pixel, over a window of kWatchCodes
// codes, than the codes that filled it did on average, which is what filling
// a fresh one is expected to cost again; kWhenShorter once its last
// kRecentStrings strings come out a tenth shorter than those before it
// filled.
constexpr size_t kWatchCodes = 256;
constexpr size_t kRecentStrings = 64;
struct ClearWatch {
  uint64_t fill_bits = 0;  // since the last clear, until the dictionary filled
  uint64_t fill_pixels = 0;
  size_t window_codes = 0;  // since it filled, or since the last window
  uint64_t window_bits = 0;
  uint64_t window_pixels = 0;
  // The lengths of the last kRecentStrings strings, their sum, and that
  // sum when the dictionary filled.
  std::array<uint32_t, kRecentStrings> recent{};
  size_t recent_at = 0;
  uint64_t recent_sum = 0;
  uint64_t full_sum = 0;
  bool was_full = false;

  // After a code of `bits` bits for a string of `pixels` pixels; `full`: the
  // dictionary takes no more strings. True when it is to be cleared now.
  bool AfterCode(LzwClear rule, int bits, size_t pixels, bool full) {
    if (rule == LzwClear::kWhenShorter) {
      recent_sum += pixels - recent[recent_at];
      recent[recent_at] = static_cast<uint32_t>(pixels);
      recent_at = (recent_at + 1) % kRecentStrings;
      if (!full) return false;
      if (!was_full) full_sum = recent_sum;
      was_full = true;
      return recent_sum * 10 < full_sum * 9;
    }
    if (!full) {
      fill_bits += static_cast<uint64_t>(bits);
      fill_pixels += pixels;
      return false;
    }
    window_bits += static_cast<uint64_t>(bits);
    window_pixels += pixels;
    if (++window_codes < kWatchCodes) return false;
    const bool dearer = window_bits * fill_pixels > fill_bits * window_pixels;
    window_codes = 0;
    window_bits = window_pixels = 0;
    return dearer;
  }
  void Cleared() { *this = ClearWatch{}; }
};

// Stores the last bits, zero-padded to a whole byte, and trims *out to what
// was written. Returns what the stream holds.
inline LzwStats FinishCodes(CodeWriter *w) {
  ReserveCodes(w, 8);
  for (; w->pending_bits > 0; w->pending_bits -= 8) {
    (*w->out)[w->used++] = static_cast<uint8_t>(w->pending);
    w->pending >>= 8;
  }
  w->pending = 0;
  w->pending_bits = 0;
  w->out->resize(w->used);
  return LzwStats{w->count - 2 - w->clears, w->clears};
}

}  // namespace gif
