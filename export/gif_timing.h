// Frame delays from the source's frame rate, in hundredths of a second.
#pragma once

#include <cstdint>

#include "gif/gif_format.h"

// The largest rate the timing takes as it is; terms above it are brought
// down (see NormaliseTiming). The delays' field is 16 bits wide, and so is
// this.
constexpr int64_t kMaxTimingRate = gif::kMaxWord;

struct GifTiming {
  int64_t rate;
  int64_t scale;
};

// Brings a rate above kMaxTimingRate down to at most that: both are divided by
// 10000 when they allow it (which keeps rate / scale), then by 10, each
// rounded up, until the rate fits, which keeps rate / scale only roughly
// (1000000 / 33333 becomes 10000 / 334). Smaller rates stay as they are.
GifTiming NormaliseTiming(int32_t rate, int32_t scale);

// Delay of frame k (0 for the first exported frame): t(k) - t(k - 1) with
// t(k) = floor((k + 1) * scale * 100 / rate). These are differences of
// cumulative times rounded down, so rounding never accumulates: frames 0..k
// always add up to t(k). Computed without forming the product, so it stays
// exact for any frame count. 0 for a rate or scale that is not positive.
int64_t FrameDelay(const GifTiming &timing, int64_t k);

// The delay as the file's 16-bit field holds it: at most gif::kMaxDelayCs.
uint16_t ClampDelay(int64_t delay_cs);
