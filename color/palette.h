// The fixed 256-colour palette every frame is drawn with, and the colour
// matching rule applied to every opaque pixel.
#pragma once

#include <cstdint>

// Same layout as the platform's palette record with 256 entries, so it is
// handed to the GIF encoder unchanged. Entries are 0xAARRGGBB.
struct FixedPalette {
  uint32_t flags;
  uint32_t count;
  uint32_t entries[256];
};

constexpr int kTransparentIndex = 0;
constexpr int kGreyRampFirst = 18;   // 21 greys 6, 18, ..., 246
constexpr int kColourCubeFirst = 40;  // 6 x 6 x 6 levels of 51, red slowest

// Index of a colour-cube entry from levels r, g, b in 0..5.
constexpr int CubeIndex(int r, int g, int b) { return kColourCubeFirst + 36 * r + 6 * g + b; }

// Fills `palette` with flags 0, count 256 and the fixed entries: 0
// transparent, 1-17 the classic sixteen plus white, 18-38 the grey ramp, 39
// white, 40-255 the colour cube. The duplicates (whites, blacks, one grey)
// are deliberate: with the matching tie-break they decide which index wins.
void BuildPalette(FixedPalette *palette);

// Index 1-255 of the palette entry nearest to `colour` (0x??RRGGBB; the top
// byte is ignored), by 16 * max channel distance + sum of channel distances.
// Entry 0 is never chosen, so an opaque pixel never turns transparent. On a
// tie the later index wins: that is what sends pure colours to the cube
// rather than to the classic sixteen.
int FindNearestColor(uint32_t colour, const FixedPalette *palette);
