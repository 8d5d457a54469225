// The fixed 256-colour palette every frame is drawn with, and the colour
// matching rule applied to every opaque pixel.
//
// The palette's structure is named here, once. The structural matcher
// (fixed_match.cpp) and the error diffusion (diffuse.cpp) take their
// numbers from these names and check with static_assert what they cannot
// derive. A change to the palette must re-derive there: the matcher's proof
// of which entries can win (the classic colours that repeat cube colours,
// the bound on the others, the two ramp steps around a colour's middle, the
// SSE2 reciprocals), and the diffusion's levels and largest error.
#pragma once

#include <cstdint>

constexpr int kPaletteEntries = 256;
constexpr int kTransparentIndex = 0;  // alpha 0, black

// One channel of a 0xAARRGGBB colour: 16 red, 8 green, 0 blue.
constexpr int Channel(uint32_t colour, int shift) {
  return static_cast<int>(colour >> shift & 0xFF);
}

// Entries 1-17: the classic sixteen colours, then white again.
constexpr int kClassicFirst = 1;
constexpr uint32_t kClassicColours[] = {
    0xFF800000u, 0xFF008000u, 0xFF808000u, 0xFF000080u, 0xFF800080u, 0xFF008080u,
    0xFF808080u, 0xFFC0C0C0u, 0xFFFF0000u, 0xFF00FF00u, 0xFFFFFF00u, 0xFF0000FFu,
    0xFFFF00FFu, 0xFF00FFFFu, 0xFFFFFFFFu, 0xFF000000u, 0xFFFFFFFFu,
};
constexpr int kClassicCount = sizeof kClassicColours / sizeof kClassicColours[0];

// Entries 18-38: 21 greys 6, 18, ..., 246.
constexpr int kGreyRampFirst = 18;
constexpr int kGreyRampSteps = 21;
constexpr int kGreyRampStart = 6;  // the first grey
constexpr int kGreyRampStep = 12;  // from one grey to the next
constexpr int GreyRampValue(int step) { return kGreyRampStart + kGreyRampStep * step; }

// Entry 39: white again.
constexpr int kWhiteAfterRamp = 39;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// Entries 40-255: the colour cube, six levels 0, 51, ..., 255 per channel,
// red varying slowest and blue fastest.
constexpr int kColourCubeFirst = 40;
constexpr int kCubeLevels = 6;
constexpr int kCubeStep = 51;  // from one level to the next

// Index of a colour-cube entry from levels r, g, b in 0..5.
constexpr int CubeIndex(int r, int g, int b) {
  return kColourCubeFirst + (r * kCubeLevels + g) * kCubeLevels + b;
}

// The cube level nearest to a channel value 0..255. The step is odd, so no
// value lies halfway between two levels.
constexpr int NearestCubeLevel(int c) { return (c + kCubeStep / 2) / kCubeStep; }

static_assert(kClassicFirst + kClassicCount == kGreyRampFirst);
static_assert(kGreyRampFirst + kGreyRampSteps == kWhiteAfterRamp);
static_assert(kWhiteAfterRamp + 1 == kColourCubeFirst);
static_assert(CubeIndex(kCubeLevels - 1, kCubeLevels - 1, kCubeLevels - 1) == kPaletteEntries - 1);
static_assert(kCubeStep * (kCubeLevels - 1) == 255 && kCubeStep % 2 == 1);
static_assert(GreyRampValue(kGreyRampSteps - 1) <= 255);

// Same layout as the platform's palette record with 256 entries, so it is
// handed to the GIF encoder unchanged. Entries are 0xAARRGGBB.
struct FixedPalette {
  uint32_t flags;
  uint32_t count;
  uint32_t entries[kPaletteEntries];
};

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
