// Frame delays from the source's frame rate.
#include "export/gif_timing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace {

// floor((k + 1) * scale * 100 / rate) in exact unsigned arithmetic, for the
// cases where that product fits 64 bits (checked).
int64_t CumulativeTime(const GifTiming &t, int64_t k) {
  // Both divisions by this value, here and in SumsNeverDrift, need a nonzero scale.
  const uint64_t per_frame = static_cast<uint64_t>(t.scale) * 100;
  const uint64_t frames = static_cast<uint64_t>(k) + 1;
  // Dividing the maximum tests the product without forming it. EXPECT_LE only records a failure,
  // so the wrapped quotient would still be returned.
  EXPECT_LE(frames, std::numeric_limits<uint64_t>::max() / per_frame) << "reference overflows";
  // Multiplying before dividing drops the fraction just once: at 30000 / 1001, k = 2 gives 3 *
  // 100100 / 30000 = 10, the sum of delays 3, 3 and 4.
  return static_cast<int64_t>(frames * per_frame / static_cast<uint64_t>(t.rate));
}

TEST(NormaliseTimingTest, BringsLargeRatesDownKeepingTheRatio) {
  struct Row {
    const char *name;
    int32_t rate, scale;
    int64_t want_rate, want_scale;
  };
  // A rate above 65535 comes down by tens, with each quotient rounded up: 1000000 / 33333 goes to
  // 100000 / 3334, then 10000 / 334. Rounding up also keeps a scale of 1 from becoming 0.
  constexpr Row kRows[] = {
      {"both divisible by 10000", 300000, 10000, 30, 1},
      {"divided by 10 twice", 1000000, 33333, 10000, 334},
      {"divided by 10 once", 120000, 2002, 12000, 201},
      {"just above the limit", 65536, 1, 6554, 1},
      {"at the limit: untouched", 65535, 1, 65535, 1},
      {"small rate: untouched", 30000, 1001, 30000, 1001},
      {"small rate, divisible: untouched", 60000, 10000, 60000, 10000},
      {"largest rate", std::numeric_limits<int32_t>::max(), 1, 21475, 1},
      {"largest scale does not overflow", 100000, std::numeric_limits<int32_t>::max(), 10000,
       214748365},
  };
  for (const Row &r : kRows) {
    SCOPED_TRACE(r.name);
    const GifTiming t = NormaliseTiming(r.rate, r.scale);
    EXPECT_EQ(t.rate, r.want_rate);
    EXPECT_EQ(t.scale, r.want_scale);
  }
}

TEST(FrameDelayTest, FirstTenFrames) {
  struct Row {
    const char *name;
    int32_t rate, scale;
    std::vector<int64_t> delays;
  };
  // Each delay is the difference of two floored cumulative times. At 24 the times run 4, 8, 12,
  // 16, 20, 25, so the sixth delay is 5.
  const Row kRows[] = {
      {"29.97", 30000, 1001, {3, 3, 4, 3, 3, 4, 3, 3, 4, 3}},
      {"30", 30, 1, {3, 3, 4, 3, 3, 4, 3, 3, 4, 3}},
      {"24", 24, 1, {4, 4, 4, 4, 4, 5, 4, 4, 4, 4}},
      {"59.94", 60000, 1001, {1, 2, 2, 1, 2, 2, 1, 2, 2, 1}},
      {"one frame per second", 1, 1, {100, 100, 100, 100, 100, 100, 100, 100, 100, 100}},
  };
  for (const Row &r : kRows) {
    SCOPED_TRACE(r.name);
    const GifTiming t = NormaliseTiming(r.rate, r.scale);
    std::vector<int64_t> delays;
    for (int64_t k = 0; k < 10; ++k) delays.push_back(FrameDelay(t, k));
    EXPECT_EQ(delays, r.delays);
  }
}

// The delays of frames 0..k add up to the cumulative time of frame k, over
// long runs and far beyond where (k + 1) * scale * 100 fits 32 bits.
TEST(FrameDelayTest, SumsNeverDrift) {
  struct Row {
    const char *name;
    int32_t rate, scale;
  };
  // clang-format off
  constexpr Row kRows[] = {
      {"29.97", 30000, 1001},      {"24", 24, 1},         {"59.94", 60000, 1001},
      {"normalised 29.9997", 1000000, 33333},             {"7 / 3", 7, 3},
      {"65535", 65535, 1},         {"a frame every 1000 s", 1, 1000},
      {"scale near the limit", 30000, 2000000000},
  };
  // clang-format on
  constexpr int64_t kRun = 200000;
  // With a scale of 1000, k = 21474 is the first whose product passes 2147483647 (21475 * 100000 =
  // 2147500000). At the second start k + 1 itself leaves signed 32 bits, and the third is 2^32.
  constexpr int64_t kWindowStarts[] = {21474, 2147483647, 4294967296, 1000000000000};
  constexpr int64_t kWindow = 1000;
  for (const Row &r : kRows) {
    SCOPED_TRACE(r.name);
    const GifTiming t = NormaliseTiming(r.rate, r.scale);
    int64_t sum = 0;
    for (int64_t k = 0; k < kRun; ++k) {
      const int64_t delay = FrameDelay(t, k);
      ASSERT_GE(delay, 0) << "k = " << k;
      sum += delay;
      // Checking after every frame catches an error that a later delay would cancel out.
      ASSERT_EQ(sum, CumulativeTime(t, k)) << "k = " << k;
    }
    for (int64_t start : kWindowStarts) {
      // The window's last frame needs a count of start + kWindow. For a scale of 2000000000 the
      // limit is 92233720 frames, so only the first window runs.
      if (static_cast<uint64_t>(start + kWindow) >
          std::numeric_limits<uint64_t>::max() / (static_cast<uint64_t>(t.scale) * 100)) {
        continue;  // beyond what the reference can compute
      }
      int64_t window_sum = 0;
      for (int64_t k = start; k < start + kWindow; ++k) window_sum += FrameDelay(t, k);
      // The window's sum leaves just its two end times, and the earlier one belongs to the frame
      // before start, so start must be at least 1.
      EXPECT_EQ(window_sum, CumulativeTime(t, start + kWindow - 1) - CumulativeTime(t, start - 1))
          << "from k = " << start;
    }
  }
}

// Plain narrowing to 16 bits would turn 65536 and 2^40 into 0 and 100000 into 34464, so these rows
// tell clamping from truncation.
TEST(ClampDelayTest, HoldsTheFieldsLargestValue) {
  struct Row {
    int64_t delay;
    uint16_t want;
  };
  // clang-format off
  constexpr Row kRows[] = {
      {0, 0}, {3, 3}, {300, 300}, {65535, 65535}, {65536, 65535}, {100000, 65535},
      {int64_t{1} << 40, 65535},
  };
  // clang-format on
  for (const Row &r : kRows) {
    SCOPED_TRACE(r.delay);
    EXPECT_EQ(ClampDelay(r.delay), r.want);
  }
}

}  // namespace
