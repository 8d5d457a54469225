#include <cstddef>

#include "color/fixed_match.h"
#include "color/palette_search.h"
#include "encode/frame_encoder.h"

void IndexFrame(const FixedPalette *palette, const uint8_t *pixels, int width, int height,
                int threshold, uint8_t *indices, size_t stride_bytes, const PaletteSearch *chosen) {
  const size_t source_stride_bytes = static_cast<size_t>(width) * 4;
  // A palette chosen for the clip is matched by its own search; the fixed
  // palette by its structure, any other palette by the plain scan, both
  // giving the same index for the fixed palette.
  const bool fixed = !chosen && IsFixedPalette(palette);
  for (int y = 0; y < height; ++y) {
    const uint8_t *source = pixels + static_cast<size_t>(height - 1 - y) * source_stride_bytes;
    uint8_t *out = indices + static_cast<size_t>(y) * stride_bytes;
    if (fixed) {
      MatchFixedPixels(source, width, threshold, out);
      continue;
    }
    if (chosen) {
      chosen->MatchPixels(source, width, threshold, out);
      continue;
    }
    for (int x = 0; x < width; ++x, source += 4) {
      const uint32_t colour = uint32_t{source[2]} << 16 | uint32_t{source[1]} << 8 | source[0];
      out[x] = source[3] > threshold ? static_cast<uint8_t>(FindNearestColor(colour, palette))
                                     : kTransparentIndex;
    }
  }
}
