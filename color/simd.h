// The colour code's SIMD helpers: whether its SSE2 paths are taken
// (cpu/sse2.h), and the exact 16-bit reciprocals both paths divide with.
#pragma once

#include "cpu/sse2.h"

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
