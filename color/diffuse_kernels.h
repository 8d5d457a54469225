// The two kernels the error is spread with, as taps: where each share
// goes and its weight, and how a share is computed from a channel's error.
// The row loops in diffuse.cpp are checked against these at compile time.
#pragma once

#include <cstddef>

#include "color/palette.h"

namespace diffusion {

struct Tap {
  int dx;  // along the row; mirrored taps follow the direction of travel
  int dy;
  int weight;
  bool mirrored;
};

// Floyd-Steinberg, weights over 16.
constexpr Tap kLightTaps[] = {
    {+1, 0, 7, true}, {-1, 1, 3, true}, {0, 1, 5, true}, {+1, 1, 1, true}};

// Jarvis-Judice-Ninke, weights over 48. Only the current row follows the
// direction of travel; the rows below are symmetric. The weight-1 taps always
// round to zero (|error| <= kMaxError) and are left out.
constexpr Tap kFullTaps[] = {
    {+1, 0, 7, true},  {+2, 0, 5, true},  {-2, 1, 3, false}, {-1, 1, 5, false}, {0, 1, 7, false},
    {+1, 1, 5, false}, {+2, 1, 3, false}, {-1, 2, 3, false}, {0, 2, 5, false},  {+1, 2, 3, false}};

// The same kernel for errors beyond kMaxError, onto a palette chosen for the
// clip, with the two weight-1 taps as well.
constexpr Tap kFullPaletteTaps[] = {{+1, 0, 7, true},  {+2, 0, 5, true},  {-2, 1, 3, false},
                                    {-1, 1, 5, false}, {0, 1, 7, false},  {+1, 1, 5, false},
                                    {+2, 1, 3, false}, {-2, 2, 1, false}, {-1, 2, 3, false},
                                    {0, 2, 5, false},  {+1, 2, 3, false}, {+2, 2, 1, false}};

constexpr int kLightShift = 4;  // weights over 16
constexpr int kLightRounding = 1 << (kLightShift - 1);
constexpr int kFullDivisor = 48;

constexpr int LightShare(int weight, int error) {
  return (weight * error + kLightRounding) >> kLightShift;
}
constexpr int FullShare(int weight, int error) { return weight * error / kFullDivisor; }

// |c - nearest level|: channels snap to the colour cube's levels.
constexpr int kMaxError = kCubeStep / 2;

// The weight of the tap at (dx, dy), 0 for none.
template <size_t kTaps>
constexpr int WeightAt(const Tap (&taps)[kTaps], int dx, int dy) {
  for (const Tap &t : taps) {
    if (t.dx == dx && t.dy == dy) return t.weight;
  }
  return 0;
}

// The sum of the weights of a kernel's taps.
template <size_t kTaps>
constexpr int WeightSum(const Tap (&taps)[kTaps]) {
  int sum = 0;
  for (const Tap &t : taps) sum += t.weight;
  return sum;
}

// Whether the taps follow the direction of travel: all of them, or only
// those in the current row.
template <size_t kTaps>
constexpr bool AllMirrored(const Tap (&taps)[kTaps]) {
  for (const Tap &t : taps) {
    if (!t.mirrored) return false;
  }
  return true;
}
template <size_t kTaps>
constexpr bool MirroredInRowOnly(const Tap (&taps)[kTaps]) {
  for (const Tap &t : taps) {
    if (t.mirrored != (t.dy == 0)) return false;
  }
  return true;
}

static_assert(WeightSum(kLightTaps) == 1 << kLightShift);
static_assert(WeightSum(kFullTaps) + 2 == kFullDivisor);  // the two weight-1 taps
static_assert(WeightSum(kFullPaletteTaps) == kFullDivisor);
static_assert(FullShare(1, kMaxError) == 0 && FullShare(1, -kMaxError) == 0);

}  // namespace diffusion
