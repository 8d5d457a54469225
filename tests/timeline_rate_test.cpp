// The default rate of a source, the terms a rate is handed on in, and the
// advice for rates whose delays browsers slow down.
#include "reader/timeline_rate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/texts/short_delays.h"

namespace {

std::vector<int64_t> Steps(int64_t step, int count) {
  std::vector<int64_t> times;
  times.reserve(static_cast<size_t>(count));
  for (int k = 0; k < count; ++k) times.push_back(k * step);
  return times;
}

// 59.94 per second in milliseconds, rounded as Matroska keeps them.
std::vector<int64_t> RoundedNtscMs(int count) {
  std::vector<int64_t> times;
  times.reserve(static_cast<size_t>(count));
  for (int k = 0; k < count; ++k) times.push_back((k * 1001 * 2 + 60) / 120);
  return times;
}

TEST(SourceRateTest, DefaultRateKeepsEveryPictureOf20MsOrMore) {
  struct Row {
    const char *name;
    int64_t unit_num, unit_den;
    std::vector<int64_t> times;
    int64_t end;
    FrameRate nominal;
    FrameRate expected;
  };
  const Row rows[] = {
      // The nominal rate stands where it shows every long picture and is
      // slow enough, or is a constant rate.
      {"held pictures on the nominal ticks", 1, 30, {0, 3, 6, 9}, 12, {30, 1}, {30, 1}},
      {"constant 59.94", 1, 60000, Steps(1001, 60), 60060, {60000, 1001}, {60000, 1001}},
      {"alternating 0.1 s and 0.4 s", 1, 10, {0, 1, 5, 6, 10}, 11, {10, 1}, {10, 1}},
      // A guess from rounded times that skips a picture gives way to the
      // standard rate it is near.
      {"59.94 in milliseconds", 1, 1000, RoundedNtscMs(60), 1001, {19001, 317}, {60000, 1001}},
      // Else the lowest of 10, 20, 25, 50 that skips no long picture.
      {"screen recording", 1, 1000, {0, 33, 40, 200, 233, 1000}, 1100, {31, 6}, {10, 1}},
      {"milliseconds taken for the rate",
       1,
       1000,
       {0, 33, 40, 200, 233, 1000},
       1100,
       {1000, 1},
       {10, 1}},
      {"25 ms pictures", 1, 1000, Steps(25, 20), 500, {1000, 1}, {50, 1}},
      {"100000 per second", 1, 100000, Steps(1, 300), 300, {100000, 1}, {10, 1}},
      {"no rate", 1, 1000, {0, 40}, 80, {0, 1}, {0, 1}},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    const FrameRate got = ChooseDefaultRate({r.unit_num, r.unit_den, &r.times, r.end}, r.nominal);
    EXPECT_EQ(got.rate, r.expected.rate);
    EXPECT_EQ(got.scale, r.expected.scale);
  }
}

TEST(SourceRateTest, RatesAreHandedOnInTermsOfAtMost65535) {
  struct Row {
    FrameRate rate;
    bool fits;
    FrameRate fitted;
  };
  const Row rows[] = {
      {{65535, 1}, true, {65535, 1}},
      {{30000, 1001}, true, {30000, 1001}},
      {{120000, 1001}, true, {40999, 342}},  // 119.88 within 3e-7 %
      {{1, 100000}, true, {1, 65535}},
      {{65536, 1}, false, {}},
      {{100000, 1}, false, {}},
      {{0, 1}, false, {}},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(std::to_string(r.rate.rate) + "/" + std::to_string(r.rate.scale));
    FrameRate fitted{-1, -1};
    EXPECT_EQ(FitRate(r.rate, &fitted), r.fits);
    if (r.fits) {
      EXPECT_EQ(fitted.rate, r.fitted.rate);
      EXPECT_EQ(fitted.scale, r.fitted.scale);
    } else {
      EXPECT_EQ(fitted.rate, -1) << "changed though refused";
    }
  }
}

// The advice names the rate that keeps the speed: the standard one near
// it, and for an image sequence which pictures must go.
TEST(SourceRateTest, FastRateAdviceKeepsTheSpeed) {
  struct Row {
    int rate, scale;
    bool sequence;
    const char *advice;  // part of the warning; null for none
  };
  const Row rows[] = {
      {60000, 1001, false, "--rate 30000/1001 gives"},
      {19001, 317, false, "--rate 30000/1001 gives"},
      {1000, 1, false, "--rate 50 gives"},
      {120, 1, false, "--rate 40 gives"},
      {60, 1, true,
       "every other picture of the image sequence must go: copy every 2nd picture "
       "to a sequence of its own and give that --rate 30"},
      {150, 1, true, "all but every 3rd picture of the image sequence must go"},
      {50, 1, false, nullptr},
      {30000, 1001, true, nullptr},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(std::to_string(r.rate) + "/" + std::to_string(r.scale));
    const std::string warning = DescribeShortDelays(r.rate, r.scale, r.sequence);
    if (!r.advice) {
      EXPECT_EQ(warning, "");
      continue;
    }
    EXPECT_NE(warning.find(r.advice), std::string::npos) << warning;
    EXPECT_NE(warning.find("browsers"), std::string::npos) << warning;
  }
}

}  // namespace
