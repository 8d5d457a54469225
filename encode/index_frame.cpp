#include <cstddef>

#include "color/fixed_match.h"
#include "encode/frame_encoder.h"

namespace {

// Match(colour) gives the palette index of an opaque colour. A run of equal
// colours, common in flat or transparent areas, is matched once.
template <typename Match>
void IndexRows(const uint8_t *pixels, int width, int height, int threshold, uint8_t *indices,
               size_t stride_bytes, Match match) {
  const size_t source_stride_bytes = static_cast<size_t>(width) * 4;
  uint32_t last_colour = 0;
  int last_index = -1;
  for (int y = 0; y < height; ++y) {
    const uint8_t *source = pixels + static_cast<size_t>(height - 1 - y) * source_stride_bytes;
    uint8_t *out = indices + static_cast<size_t>(y) * stride_bytes;
    for (int x = 0; x < width; ++x, source += 4) {
      if (source[3] <= threshold) {
        out[x] = kTransparentIndex;
        continue;
      }
      const uint32_t colour = uint32_t{source[2]} << 16 | uint32_t{source[1]} << 8 | source[0];
      if (colour != last_colour || last_index < 0) {
        last_colour = colour;
        last_index = match(colour);
      }
      out[x] = static_cast<uint8_t>(last_index);
    }
  }
}

}  // namespace

void IndexFrame(const FixedPalette *palette, const uint8_t *pixels, int width, int height,
                int threshold, uint8_t *indices, size_t stride_bytes) {
  // The fixed palette is matched by its structure; any other palette by the
  // plain scan. Both give the same index for the fixed palette.
  if (IsFixedPalette(palette)) {
    IndexRows(pixels, width, height, threshold, indices, stride_bytes, MatchFixedColor);
  } else {
    IndexRows(pixels, width, height, threshold, indices, stride_bytes,
              [palette](uint32_t colour) { return FindNearestColor(colour, palette); });
  }
}
