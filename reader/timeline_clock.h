// The constant-rate timeline the host shows a source on, as the editor's
// readers present a file whose pictures come at times of their own: frame n
// is the picture on screen n ticks after the first one.
#pragma once

#include <cstdint>
#include <vector>

// The units the pictures' times are counted in and the timeline's rate.
struct TimelineClock {
  int64_t unit_num;  // seconds per unit of the pictures' times = unit_num / unit_den
  int64_t unit_den;
  int64_t rate;  // timeline frames per second = rate / scale
  int64_t scale;
};

// Number of timeline frames from the first picture, shown at `first`, until
// `end` (both in units): the duration in ticks, rounded up, at least 1. A
// last part of a tick shorter than half a unit is left out, since times
// rounded to whole units may run that far past the true end.
int64_t CountTimelineFrames(const TimelineClock &clock, int64_t first, int64_t end);

// Index into `times` (ascending, not empty) of the picture on screen at
// timeline frame n: the last one whose time is at or before the frame's,
// give or take half a unit for times rounded to whole units (or half a tick,
// when a tick is shorter than a unit). A picture that lasts less than a tick
// may be skipped.
int FindPictureAt(const TimelineClock &clock, const std::vector<int64_t> &times, int64_t n);

// The first timeline frame at which a picture shown at `t` (in units) may be
// on screen: the first whose tick, give or take the slack above, is not
// before it.
int64_t FirstFrameShowing(const TimelineClock &clock, int64_t first, int64_t t);
