// Error diffusion onto a palette chosen for the clip. One plain loop for
// every build: the nearest entry is looked up per pixel, which the vector
// lanes of the cube's loops could not share.
#include <cstddef>

#include "color/diffuse.h"
#include "color/diffuse_kernels.h"
#include "color/palette_search.h"

namespace {

using namespace diffusion;

// w * e / 16, truncated toward zero as the full kernel's shares are.
constexpr int LightShareTruncated(int weight, int error) {
  return weight * error / (1 << kLightShift);
}

inline uint8_t ClampAdd(uint8_t v, int share) {
  const int sum = v + share;
  return static_cast<uint8_t>(sum < 0 ? 0 : sum > 255 ? 255 : sum);
}

template <size_t kTaps>
void Diffuse(uint8_t *pixels, int width, int height, const Tap (&taps)[kTaps],
             int (*share)(int, int), const PaletteSearch &onto) {
  const uint32_t *entries = onto.palette().entries;
  const ptrdiff_t row_bytes = static_cast<ptrdiff_t>(width) * 4;
  for (int y = 0; y < height; ++y) {
    const int step = (y % 2 == 0) ? 1 : -1;
    int x = step > 0 ? 0 : width - 1;
    for (int n = 0; n < width; ++n, x += step) {
      uint8_t *p = pixels + y * row_bytes + static_cast<ptrdiff_t>(x) * 4;
      const uint32_t entry =
          entries[onto.Nearest(uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0])];
      const int error_b = p[0] - static_cast<int>(entry & 0xFF);
      const int error_g = p[1] - static_cast<int>(entry >> 8 & 0xFF);
      const int error_r = p[2] - static_cast<int>(entry >> 16 & 0xFF);
      p[0] = static_cast<uint8_t>(entry);
      p[1] = static_cast<uint8_t>(entry >> 8);
      p[2] = static_cast<uint8_t>(entry >> 16);
      if ((error_b | error_g | error_r) == 0) continue;  // nothing to spread
      for (const Tap &t : taps) {
        const int tx = x + (t.mirrored ? t.dx * step : t.dx), ty = y + t.dy;
        if (tx < 0 || tx >= width || ty >= height) continue;
        uint8_t *q = pixels + ty * row_bytes + static_cast<ptrdiff_t>(tx) * 4;
        q[0] = ClampAdd(q[0], share(t.weight, error_b));
        q[1] = ClampAdd(q[1], share(t.weight, error_g));
        q[2] = ClampAdd(q[2], share(t.weight, error_r));
      }
    }
  }
}

}  // namespace

void DiffuseOntoPalette(uint8_t *pixels, int width, int height, int mode,
                        const PaletteSearch &onto) {
  if (!pixels || width <= 0 || height <= 0) return;
  if (KernelForMode(mode) == DiffusionKernel::kLight) {
    Diffuse(pixels, width, height, kLightTaps, LightShareTruncated, onto);
  } else {
    Diffuse(pixels, width, height, kFullPaletteTaps, FullShare, onto);
  }
}
