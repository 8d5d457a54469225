// What the structural matcher takes from the fixed palette's structure:
// every number it uses beyond palette.h, derived from palette.h or checked
// against it at compile time, so a palette that breaks the matcher's proof
// (fixed_match.cpp) does not build.
#pragma once

#include <array>
#include <cstdint>

#include "color/palette.h"
#include "color/simd.h"

namespace fixed_match {

// One channel of a 0xAARRGGBB colour: 16 red, 8 green, 0 blue.
constexpr int Channel(uint32_t colour, int shift) {
  return static_cast<int>(colour >> shift & 0xFF);
}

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

// Entries 1-7 take each channel from 0 and kHalf, and none is black; entry
// 8 is the grey kSilver.
constexpr int kHalf = Channel(kClassicColours[0], 16);  // maroon's red
constexpr int kSilver = Channel(kClassicColours[kUnrepeated - 1], 0);
constexpr bool HalvesThenSilver() {
  for (int i = 0; i < kUnrepeated - 1; ++i) {
    int sum = 0;
    for (int shift : {16, 8, 0}) {
      const int c = Channel(kClassicColours[i], shift);
      if (c != 0 && c != kHalf) return false;
      sum += c;
    }
    if (sum == 0) return false;
  }
  const uint32_t silver = kClassicColours[kUnrepeated - 1];
  return Channel(silver, 16) == kSilver && Channel(silver, 8) == kSilver;
}
static_assert(HalvesThenSilver());

struct Rgb {
  int r, g, b;
};
constexpr std::array<Rgb, kUnrepeated> MakeUnrepeated() {
  std::array<Rgb, kUnrepeated> rgb{};
  for (int i = 0; i < kUnrepeated; ++i) {
    const uint32_t c = kClassicColours[i];
    rgb[i] = Rgb{Channel(c, 16), Channel(c, 8), Channel(c, 0)};
  }
  return rgb;
}
constexpr std::array<Rgb, kUnrepeated> kClassic = MakeUnrepeated();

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
