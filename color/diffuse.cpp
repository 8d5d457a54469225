#include "diffuse.h"

#include <cstddef>

namespace {

struct Tap {
  int dx;  // along the row, in the direction of travel for `mirrored` taps
  int dy;
  int weight;
  bool mirrored;  // follows the serpentine direction
};

// Floyd-Steinberg, weights over 16.
constexpr Tap kLightTaps[] = {
    {+1, 0, 7, true}, {-1, 1, 3, true}, {0, 1, 5, true}, {+1, 1, 1, true}};

// Jarvis-Judice-Ninke, weights over 48. Only the current row follows the
// direction of travel; the rows below are symmetric. The weight-1 taps always
// round to zero (|error| <= 25) and are left out.
constexpr Tap kFullTaps[] = {
    {+1, 0, 7, true},   {+2, 0, 5, true},   {-2, 1, 3, false}, {-1, 1, 5, false},
    {0, 1, 7, false},   {+1, 1, 5, false},  {+2, 1, 3, false}, {-1, 2, 3, false},
    {0, 2, 5, false},   {+1, 2, 3, false}};

inline int Clamp(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

inline int LightShare(int weight, int error) { return (weight * error + 8) >> 4; }
inline int FullShare(int weight, int error) { return weight * error / 48; }

template <int (*Share)(int, int), size_t kTapCount>
void Diffuse(uint8_t *pixels, int width, int height, const Tap (&taps)[kTapCount]) {
  for (int y = 0; y < height; ++y) {
    const int step = (y % 2 == 0) ? 1 : -1;
    int x = step > 0 ? 0 : width - 1;
    for (int n = 0; n < width; ++n, x += step) {
      uint8_t *p = pixels + (static_cast<size_t>(y) * width + x) * 4;
      int error[3];  // blue, green, red, in memory order
      for (int c = 0; c < 3; ++c) {
        const int quantised = (p[c] + 25) / 51 * 51;
        error[c] = p[c] - quantised;
        p[c] = static_cast<uint8_t>(quantised);
      }
      for (const Tap &tap : taps) {
        const int dx = tap.mirrored ? tap.dx * step : tap.dx;
        AddErrorShare(pixels, width, height, x + dx, y + tap.dy, Share(tap.weight, error[2]),
                      Share(tap.weight, error[1]), Share(tap.weight, error[0]));
      }
    }
  }
}

}  // namespace

void AddErrorShare(uint8_t *pixels, int width, int height, int x, int y, int share_r,
                   int share_g, int share_b) {
  if (x < 0 || x >= width || y < 0 || y >= height) return;
  uint8_t *p = pixels + (static_cast<size_t>(y) * width + x) * 4;
  p[0] = static_cast<uint8_t>(Clamp(p[0] + share_b));
  p[1] = static_cast<uint8_t>(Clamp(p[1] + share_g));
  p[2] = static_cast<uint8_t>(Clamp(p[2] + share_r));
}

void DiffuseError(uint8_t *pixels, int width, int height, int mode) {
  if (!pixels || width <= 0 || height <= 0) return;
  if (mode == kLightKernelMode) {
    Diffuse<LightShare>(pixels, width, height, kLightTaps);
  } else {
    Diffuse<FullShare>(pixels, width, height, kFullTaps);
  }
}
