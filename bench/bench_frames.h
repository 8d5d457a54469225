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

// Saturated and half-bright colours: every channel near 0 or near 128, where
// the first palette entries compete with the cube, all opaque.
inline std::vector<uint8_t> SaturatedFrame(int w, int h) {
  std::vector<uint8_t> f(static_cast<size_t>(w) * h * 4);
  uint32_t state = 12345;
  for (size_t i = 0; i < f.size(); i += 4) {
    for (int c = 0; c < 3; ++c) {
      state = state * 1103515245u + 12345u;
      const uint32_t bits = state >> 16;
      f[i + c] = static_cast<uint8_t>((bits & 1 ? 112 : 0) + (bits >> 1) % 40);
    }
    f[i + 3] = 255;
  }
  return f;
}
