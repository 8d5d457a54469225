/*
 * Fills the palette table from the header's constants and finds a colour's nearest entry by
 * scanning it, with ties settled by position, so reordering entries can change which index a
 * colour gets.
 */
#include "palette.h"

namespace {

constexpr uint32_t kOpaque = 0xFF000000u;

constexpr uint32_t Grey(uint32_t v) { return kOpaque | v << 16 | v << 8 | v; }

inline int Distance(int a, int b) { return a > b ? a - b : b - a; }

}  // namespace

void BuildPalette(FixedPalette *palette) {
  palette->flags = 0;
  palette->count = kPaletteEntries;
  palette->entries[kTransparentIndex] = 0x00000000u;
  for (int i = 0; i < kClassicCount; ++i) palette->entries[kClassicFirst + i] = kClassicColours[i];
  for (int step = 0; step < kGreyRampSteps; ++step) {
    palette->entries[kGreyRampFirst + step] = Grey(GreyRampValue(step));
  }
  palette->entries[kWhiteAfterRamp] = kWhite;
  for (int r = 0; r < kCubeLevels; ++r) {
    for (int g = 0; g < kCubeLevels; ++g) {
      for (int b = 0; b < kCubeLevels; ++b) {
        const uint32_t red = kCubeStep * r, green = kCubeStep * g, blue = kCubeStep * b;
        palette->entries[CubeIndex(r, g, b)] = kOpaque | red << 16 | green << 8 | blue;
      }
    }
  }
}

int FindNearestColor(uint32_t colour, const FixedPalette *palette) {
  const int red = (colour >> 16) & 0xFF;
  const int green = (colour >> 8) & 0xFF;
  const int blue = colour & 0xFF;
  // Above the largest possible distance, 16 * 255 + 3 * 255 = 4845, so entry 1 always replaces it.
  int best_distance = 32767;
  int best_index = 1;
  for (int i = 1; i < kPaletteEntries; ++i) {
    const uint32_t entry = palette->entries[i];
    const int dr = Distance((entry >> 16) & 0xFF, red);
    const int dg = Distance((entry >> 8) & 0xFF, green);
    const int db = Distance(entry & 0xFF, blue);
    int largest = dr > dg ? dr : dg;
    if (db > largest) largest = db;
    // An even error beats one concentrated in a channel: differences 6, 6, 6 give 96 + 18 = 114,
    // while 10, 0, 0 give 170.
    const int distance = 16 * largest + dr + dg + db;
    // Equality must pass: pure red is at distance 0 from entry 9 and again from cube entry 220,
    // and 220 has to win.
    if (distance <= best_distance) {
      best_distance = distance;
      best_index = i;
    }
  }
  return best_index;
}
