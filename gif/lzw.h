// The variable-width LZW compression of a GIF image's pixel data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gif {

// Compresses the width x height index image (rows `stride` bytes apart, read
// top-down as one continuous stream) into GIF LZW codes for the minimum code
// size `min_code_size` (2 to 8) and appends them to *out, packed least
// significant bit first and not yet cut into sub-blocks: a clear code first,
// a clear code again each time the dictionary fills, and the
// end-of-information code last. Each index is taken modulo
// 2^min_code_size. Width, height and stride must be at least 1, stride at
// least width. Throws std::bad_alloc when memory runs out.
void AppendLzwCodes(const uint8_t *pixels, int width, int height, size_t stride,
                    int min_code_size, std::vector<uint8_t> *out);

}  // namespace gif
