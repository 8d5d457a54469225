// Frames that look like the clips people export: gradients, flat areas and
// a soft-edged transparent region.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

inline std::vector<uint8_t> GradientFrame(int w, int h, int phase = 0) {
  std::vector<uint8_t> f(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t *p = &f[(static_cast<size_t>(y) * w + x) * 4];
      const double dx = x - w / 2.0 - phase, dy = y - h / 2.0;
      const double r = std::sqrt(dx * dx + dy * dy) / (h / 2.0);
      p[0] = static_cast<uint8_t>((x + y + phase) * 255 / (w + h));
      p[1] = static_cast<uint8_t>(y * 255 / h);
      p[2] = static_cast<uint8_t>(x * 255 / w);
      p[3] = r < 0.6 ? 255 : r > 0.8 ? 0 : static_cast<uint8_t>((0.8 - r) / 0.2 * 255);
      if (x > w * 3 / 4) p[0] = p[1] = p[2] = 40;  // a flat band
    }
  }
  return f;
}
