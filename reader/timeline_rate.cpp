#include "reader/timeline_rate.h"

extern "C" {
#include <libavutil/rational.h>
}

#include <iterator>

#include "reader/timeline_clock.h"

namespace {

// Rates whose every delay is the same whole number of hundredths, from the
// lowest, up to the fastest browsers play.
constexpr int64_t kSteadyRates[] = {10, 20, 25, kFastestPlayedRate};

// The rates video is made at.
constexpr FrameRate kStandardRates[] = {
    {10, 1},       {12, 1},        {25, 2},  {15000, 1001}, {15, 1}, {20, 1},  // slower than film
    {24000, 1001}, {24, 1},        {25, 1},  {30000, 1001}, {30, 1},  // film and television
    {48000, 1001}, {48, 1},        {50, 1},  {60000, 1001}, {60, 1},  // their doubles
    {100, 1},      {120000, 1001}, {120, 1},                          // and faster
};

bool Positive(FrameRate r) { return r.rate > 0 && r.scale > 0; }

// True when `units` of the pictures' times last a tick at the fastest rate
// browsers play, 20 ms, or more.
bool LastsLong(const PictureTimes &p, int64_t units) {
  return __int128{units} * p.unit_num * kFastestPlayedRate >= p.unit_den;
}

// True when the timeline at `rate` shows every picture, or with `long_only`
// every picture that lasts 20 ms or more. The earlier of pictures that
// share a time lasts no time at all.
bool ShowsPictures(const PictureTimes &p, FrameRate rate, bool long_only) {
  const std::vector<int64_t> &times = *p.times;
  const TimelineClock clock{p.unit_num, p.unit_den, rate.rate, rate.scale};
  const int64_t first = times.front();
  const int64_t frames = CountTimelineFrames(clock, first, p.end);
  for (size_t i = 0; i < times.size(); ++i) {
    const int64_t next = i + 1 < times.size() ? times[i + 1] : p.end;
    if (next <= times[i] || (long_only && !LastsLong(p, next - times[i]))) continue;
    const int64_t n = FirstFrameShowing(clock, first, times[i]);
    if (n >= frames || FindPictureAt(clock, times, n) != static_cast<int>(i)) return false;
  }
  return true;
}

// True when the timeline at `rate` shows every picture exactly once.
bool IsConstant(const PictureTimes &p, FrameRate rate) {
  const TimelineClock clock{p.unit_num, p.unit_den, rate.rate, rate.scale};
  const int64_t frames = CountTimelineFrames(clock, p.times->front(), p.end);
  return frames == static_cast<int64_t>(p.times->size()) && ShowsPictures(p, rate, false);
}

bool FitsTerms(FrameRate r) { return r.rate <= kMaxRateTerm * r.scale; }

}  // namespace

bool FindStandardRate(FrameRate rate, FrameRate *standard) {
  if (!Positive(rate)) return false;
  // Within 0.1 %: |rate - s| <= s / 1000, in whole numbers.
  bool found = false;
  __int128 nearest = 0;
  for (const FrameRate &s : kStandardRates) {
    const __int128 gap = __int128{rate.rate} * s.scale - __int128{s.rate} * rate.scale;
    const __int128 size = gap < 0 ? -gap : gap;
    if (size * 1000 <= __int128{s.rate} * rate.scale && (!found || size < nearest)) {
      *standard = s;
      nearest = size;
      found = true;
    }
  }
  return found;
}

bool FitRate(FrameRate rate, FrameRate *fitted) {
  if (!Positive(rate) || !FitsTerms(rate)) return false;
  if (rate.rate <= kMaxRateTerm && rate.scale <= kMaxRateTerm) {
    *fitted = rate;
    return true;
  }
  int num = 0;
  int den = 0;
  av_reduce(&num, &den, rate.rate, rate.scale, kMaxRateTerm);
  if (num <= 0 || den <= 0) return false;
  *fitted = FrameRate{num, den};
  return true;
}

FrameRate ChooseDefaultRate(const PictureTimes &pictures, FrameRate nominal) {
  if (!Positive(nominal) || pictures.times->empty() || pictures.unit_num <= 0 ||
      pictures.unit_den <= 0) {
    return nominal;
  }
  if (FitsTerms(nominal) && ShowsPictures(pictures, nominal, true)) {
    if (nominal.rate <= kFastestPlayedRate * nominal.scale || IsConstant(pictures, nominal))
      return nominal;
  }
  FrameRate standard{};
  if (FindStandardRate(nominal, &standard) && IsConstant(pictures, standard)) return standard;
  for (int64_t rate : kSteadyRates) {
    if (ShowsPictures(pictures, FrameRate{rate, 1}, true)) return FrameRate{rate, 1};
  }
  return FrameRate{kFastestPlayedRate, 1};
}
