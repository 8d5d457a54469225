#include "reader/timeline_clock.h"

#include <algorithm>
#include <cstdint>

namespace {

// With a tick of B / A units (A = rate x unit_num, B = scale x unit_den),
// twice A times the slack, half a unit or half a tick whichever is less, is
// min(A, B): every comparison is made on whole numbers scaled by 2A.
struct Scaled {
  __int128 a2;     // 2A: one unit
  __int128 b2;     // 2B: one tick
  __int128 slack;  // min(A, B)
};

Scaled Scale(const TimelineClock &c) {
  const __int128 a = __int128{c.rate} * c.unit_num;
  const __int128 b = __int128{c.scale} * c.unit_den;
  return Scaled{2 * a, 2 * b, std::min(a, b)};
}

// A time's distance from the first picture's, held to 2^62 units (beyond any
// timeline's reach) so the products above stay within 127 bits.
__int128 Since(int64_t first, int64_t t) {
  const __int128 d = __int128{t} - first;
  return std::clamp<__int128>(d, 0, __int128{1} << 62);
}

}  // namespace

int64_t CountTimelineFrames(const TimelineClock &clock, int64_t first, int64_t end) {
  const Scaled s = Scale(clock);
  if (s.a2 <= 0 || s.b2 <= 0 || end <= first) return 1;
  // Frame n exists while n ticks plus the slack fall before the end.
  const __int128 room = s.a2 * Since(first, end) - s.slack;
  if (room <= 0) return 1;
  const __int128 frames = (room + s.b2 - 1) / s.b2;
  return frames > INT64_MAX ? INT64_MAX : static_cast<int64_t>(frames);
}

int FindPictureAt(const TimelineClock &clock, const std::vector<int64_t> &times, int64_t n) {
  const Scaled s = Scale(clock);
  if (times.empty() || s.a2 <= 0 || s.b2 <= 0) return 0;
  const __int128 at = s.b2 * std::max<int64_t>(n, 0) + s.slack;
  const int64_t first = times.front();
  const auto shown = std::partition_point(times.begin(), times.end(),
                                          [&](int64_t t) { return s.a2 * Since(first, t) <= at; });
  return static_cast<int>(shown - times.begin()) - 1;
}

int64_t FirstFrameShowing(const TimelineClock &clock, int64_t first, int64_t t) {
  const Scaled s = Scale(clock);
  if (s.a2 <= 0 || s.b2 <= 0) return 0;
  const __int128 need = s.a2 * Since(first, t) - s.slack;
  if (need <= 0) return 0;
  const __int128 n = (need + s.b2 - 1) / s.b2;
  return n > INT64_MAX ? INT64_MAX : static_cast<int64_t>(n);
}
