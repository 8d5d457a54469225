// Whether the colour code and the stand-in's LZW take their SSE2 paths:
// where the compiler targets SSE2 (the baseline of both Windows and x86-64
// Linux builds) and the build does not ask for the scalar paths with
// VANTREL_SCALAR. The scalar paths run on every processor (ARM's among them)
// and give the same results.
#pragma once

#if defined(__SSE2__) && !defined(VANTREL_SCALAR)
#define VANTREL_SSE2 1
#include <emmintrin.h>
#else
#define VANTREL_SSE2 0
#endif

// The multiplier m with which the high half of a 16-bit unsigned product,
// (x * m) >> 16, divides x by `divisor` (rounded down) for every x the
// caller checks with IsExactReciprocal16.
constexpr int Reciprocal16(int divisor) { return 65536 / divisor + 1; }

// True when (x * Reciprocal16(divisor)) >> 16 == x / divisor for every x in
// `low`..`high`.
constexpr bool IsExactReciprocal16(int divisor, int low, int high) {
  for (int x = low; x <= high; ++x) {
    if ((x * Reciprocal16(divisor)) >> 16 != x / divisor) return false;
  }
  return true;
}
