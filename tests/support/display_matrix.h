// A QuickTime file's display matrix, written into its track header.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

// `mov` (a QuickTime file's bytes, one video track of width x height with a
// version 0 header) with a display matrix that takes stored pixel (p, q) to
// (a p + c q, b p + d q), moved into view; empty when it has no track
// header. The matrix's nine 32-bit values follow 40 bytes of the header.
inline std::string WithDisplayMatrix(std::string mov, int a, int b, int c, int d, int width,
                                     int height) {
  const size_t tkhd = mov.find("tkhd");
  if (tkhd == std::string::npos || mov[tkhd + 4] != 0) return std::string();
  const int corners_x[] = {0, a * width, c * height, a * width + c * height};
  const int corners_y[] = {0, b * width, d * height, b * width + d * height};
  const int left = *std::min_element(corners_x, corners_x + 4);
  const int top = *std::min_element(corners_y, corners_y + 4);
  const int32_t matrix[9] = {a * 65536, b * 65536, 0, c * 65536, d * 65536, 0, -left * 65536,
                             -top * 65536, 1 << 30};
  for (int k = 0; k < 9; ++k) {
    const uint32_t v = static_cast<uint32_t>(matrix[k]);
    for (int byte = 0; byte < 4; ++byte) mov[tkhd + 44 + 4 * k + byte] = char(v >> (24 - 8 * byte));
  }
  return mov;
}
