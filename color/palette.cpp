#include "palette.h"

namespace {

constexpr uint32_t kOpaque = 0xFF000000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

constexpr uint32_t Grey(uint32_t v) { return kOpaque | v << 16 | v << 8 | v; }

constexpr uint32_t kClassic[18] = {
    0x00000000u,  // transparent
    0xFF800000u, 0xFF008000u, 0xFF808000u, 0xFF000080u, 0xFF800080u, 0xFF008080u,
    0xFF808080u, 0xFFC0C0C0u, 0xFFFF0000u, 0xFF00FF00u, 0xFFFFFF00u, 0xFF0000FFu,
    0xFFFF00FFu, 0xFF00FFFFu, kWhite,      0xFF000000u, kWhite,
};

inline int Distance(int a, int b) { return a > b ? a - b : b - a; }

}  // namespace

void BuildPalette(FixedPalette *palette) {
  palette->flags = 0;
  palette->count = 256;
  for (int i = 0; i < 18; ++i) palette->entries[i] = kClassic[i];
  for (int i = kGreyRampFirst; i < kGreyRampFirst + 21; ++i) {
    palette->entries[i] = Grey(6 + 12 * (i - kGreyRampFirst));
  }
  palette->entries[39] = kWhite;
  for (int r = 0; r < 6; ++r) {
    for (int g = 0; g < 6; ++g) {
      for (int b = 0; b < 6; ++b) {
        palette->entries[CubeIndex(r, g, b)] = kOpaque | (51u * r) << 16 | (51u * g) << 8 | 51u * b;
      }
    }
  }
}

int FindNearestColor(uint32_t colour, const FixedPalette *palette) {
  const int red = (colour >> 16) & 0xFF;
  const int green = (colour >> 8) & 0xFF;
  const int blue = colour & 0xFF;
  int best_distance = 32767;
  int best_index = 1;
  for (int i = 1; i < 256; ++i) {
    const uint32_t entry = palette->entries[i];
    const int dr = Distance((entry >> 16) & 0xFF, red);
    const int dg = Distance((entry >> 8) & 0xFF, green);
    const int db = Distance(entry & 0xFF, blue);
    int largest = dr > dg ? dr : dg;
    if (db > largest) largest = db;
    const int distance = 16 * largest + dr + dg + db;
    if (distance <= best_distance) {
      best_distance = distance;
      best_index = i;
    }
  }
  return best_index;
}
