// What the structural matcher takes from the fixed palette's structure:
// every number it uses beyond palette.h, derived from palette.h or checked
// against it at compile time, so a palette that breaks the matcher's proof
// (fixed_match.cpp) does not build.
#pragma once

#include <cstdint>

#include "color/palette.h"
#include "color/simd.h"

namespace fixed_match {

constexpr bool IsCubeColour(uint32_t colour) {
  return Channel(colour, 16) % kCubeStep == 0 && Channel(colour, 8) % kCubeStep == 0 &&
         Channel(colour, 0) % kCubeStep == 0;
}

// Entries 1-8, the only classic colours not repeated in the cube; every
// later one, and the white after the ramp, is a cube colour.
constexpr int kUnrepeated = 8;
constexpr bool LaterClassicsRepeatTheCube() {
  for (int i = 0; i < kClassicCount; ++i) {
    if (IsCubeColour(kClassicColours[i]) != (i >= kUnrepeated)) return false;
  }
  return IsCubeColour(kWhite);
}
static_assert(LaterClassicsRepeatTheCube());

// Entries 1-7 are kClassicFirst - 1 + bits, for the bits 1-7 that name the
// channels taking kHalf (red 1, green 2, blue 4), the others being 0;
// entry 8 is the grey kSilver.
constexpr int kHalf = Channel(kClassicColours[0], 16);  // maroon's red
constexpr int kHalfBits = 7;
constexpr int kSilverIndex = kClassicFirst + kHalfBits;
constexpr int kSilver = Channel(kClassicColours[kHalfBits], 0);
static_assert(kSilverIndex == kClassicFirst + kUnrepeated - 1);
constexpr uint32_t HalfColour(int bits) {
  return 0xFF000000u | uint32_t(bits & 1 ? kHalf : 0) << 16 | uint32_t(bits & 2 ? kHalf : 0) << 8 |
         uint32_t(bits & 4 ? kHalf : 0);
}
constexpr bool HalvesByBitsThenSilver() {
  for (int bits = 1; bits <= kHalfBits; ++bits) {
    if (kClassicColours[bits - 1] != HalfColour(bits)) return false;
  }
  return kClassicColours[kHalfBits] == (0xFF000000u | static_cast<uint32_t>(kSilver) * 0x010101u);
}
static_assert(HalvesByBitsThenSilver());

// The ramp steps around the middle m = (high + low) / 2 of a colour's
// channels start at floor((m - start) / step), which is
// (high + low - 2 start) / (2 step).
constexpr int kMiddleOffset = 2 * kGreyRampStart;
constexpr int kMiddleDivisor = 2 * kGreyRampStep;
constexpr int kLastRampStep = kGreyRampSteps - 1;

// The reciprocals of the SSE2 matcher's two divisions, exact over the sums
// they divide.
constexpr int kLevelReciprocal = Reciprocal16(kCubeStep);
static_assert(IsExactReciprocal16(kCubeStep, kCubeStep / 2, 255 + kCubeStep / 2));
constexpr int kMiddleReciprocal = Reciprocal16(kMiddleDivisor);
static_assert(IsExactReciprocal16(kMiddleDivisor, 0, 2 * 255 - kMiddleOffset));

}  // namespace fixed_match
