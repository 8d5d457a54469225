// The variable-width LZW compression of a GIF image's pixel data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gif {

// What an encoder wrote besides the bytes.
struct LzwStats {
  size_t codes;   // for the pixels: clear codes and the end code not counted
  size_t clears;  // clear codes after the first
};

// The bytes a stream of `codes` codes for the pixels takes with no clear
// code but the first: what the same strings cost with another minimum code
// size, as long as the dictionary does not fill.
size_t LzwBytes(size_t codes, int min_code_size);

// Compresses the width x height index image (rows `stride` bytes apart, read
// top-down as one continuous stream) into GIF LZW codes for the minimum code
// size `min_code_size` (2 to 8) and appends them to *out, packed least
// significant bit first and not yet cut into sub-blocks: a clear code first,
// a clear code again each time the dictionary fills, and the
// end-of-information code last. Each index is taken modulo
// 2^min_code_size. Width, height and stride must be at least 1, stride at
// least width. Throws std::bad_alloc when memory runs out.
LzwStats AppendLzwCodes(const uint8_t *pixels, int width, int height, size_t stride,
                        int min_code_size, std::vector<uint8_t> *out);

// When the dictionary is cleared. Past kWhenFull, it fills to 4096 strings
// and codes go on with it as it is, until:
enum class LzwClear {
  kWhenFull,     // (as AppendLzwCodes: once the dictionary would take code 4095)
  kWhenDearer,   // they cost more bits per pixel, over a window of codes, than
                 // filling it did on average, which a fresh one would cost again
  kWhenShorter,  // its strings come out a tenth shorter than before it filled
};

// AppendLzwCodes with the dictionary cleared as `clear` says: with
// kWhenFull, AppendLzwCodes's bytes exactly.
LzwStats AppendLzwCodesClearing(const uint8_t *pixels, int width, int height, size_t stride,
                                int min_code_size, LzwClear clear, std::vector<uint8_t> *out);

// Compresses `count` pixels (one continuous stream, each below
// 2^min_code_size) into GIF LZW codes, as AppendLzwCodes does, except that
// a pixel whose `free` byte is nonzero may be written as `clear_index` (the
// frame's transparent index) instead of its own: each string is the longest
// that the pixels' choices, followed a run at a time, allow, and the values
// written are stored back into `pixels`, so a decoder gives back exactly
// `pixels` afterwards. With no free pixel the codes are
// AppendLzwCodesClearing's with the same rule, byte for byte. Throws
// std::bad_alloc when memory runs out.
LzwStats AppendLzwCodesChoosing(uint8_t *pixels, const uint8_t *free, size_t count,
                                int min_code_size, uint8_t clear_index, LzwClear clear,
                                std::vector<uint8_t> *out);

}  // namespace gif
