// The GIF format's blocks around the pixel data: the screen with its
// colour table, and one image with its own table, if any, and its LZW
// codes cut into sub-blocks. Each is appended to a byte vector.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gif {

// Bits per entry of the smallest table of 2^bits entries (at least 2) that
// holds `count` colours: 1 for one or two, 8 for 129 to 256.
int TableBits(size_t count);

// The LZW minimum code size for a table of 2^bits entries: never below 2.
constexpr int MinCodeSize(int bits) { return bits < 2 ? 2 : bits; }

// A colour table of 2^bits entries as R, G, B: `count` colours (at most
// 2^bits) given as 0xAARRGGBB, alpha ignored, the entries after them black.
void AppendColourTable(std::vector<uint8_t> *out, const uint32_t *colours, size_t count, int bits);

// "GIF89a" and the logical screen descriptor of width x height with a
// global table of 2^bits entries (and as many bits of colour resolution),
// background index 0 and no aspect ratio, then the table.
void AppendScreen(std::vector<uint8_t> *out, int width, int height, const uint32_t *colours,
                  size_t count, int bits);

// One image's rectangle on the screen.
struct ImageRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// The image descriptor (not interlaced), the local table of `count`
// colours in 2^bits entries when `local_colours` is given, the LZW minimum
// code size, then `codes` in sub-blocks and the block terminator.
void AppendImage(std::vector<uint8_t> *out, const ImageRect &rect, const uint32_t *local_colours,
                 size_t count, int bits, int min_code_size, const std::vector<uint8_t> &codes);

}  // namespace gif
