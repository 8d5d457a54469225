// The frames an export covers: those --frames names, or those that start
// within the times --start, --duration and --end give, at the rate in force.
#pragma once

#include <cstdint>
#include <string>

#include "cli/options/options.h"

// The first frame that starts at or after `us` microseconds at rate / scale
// frames per second: the time times the rate, rounded up.
int64_t FrameAtTime(int64_t us, int rate, int scale);

// When frame n starts, in seconds to the millisecond: "1.001".
std::string FrameTimeText(int64_t n, int rate, int scale);

struct Selection {
  int first = 0;
  int last = 0;  // at or after first
};

enum class SelectionFit {
  kWithin,      // every frame asked for is there
  kCut,         // the range ran past the end, and ends at the last frame
  kPastTheEnd,  // the range starts after the last frame
  kNoFrame,     // no frame starts within the times asked
};

// The frames `options` select of `frame_count` at rate / scale frames per
// second, in *selection unless the fit is kPastTheEnd or kNoFrame.
SelectionFit SelectFrames(const Options &options, int frame_count, int rate, int scale,
                          Selection *selection);

// The one line (without "vantrel: ") that says why a selection is cut or
// refused; empty for kWithin.
std::string DescribeSelectionFit(SelectionFit fit, const Options &options, int frame_count,
                                 int rate, int scale, const Selection &selection);

// For the completion line when the frames were chosen by their times: the
// input's times they cover, "1.001-3.003 s of the input"; empty otherwise.
std::string DescribeSelectedTimes(const Options &options, int rate, int scale,
                                  const Selection &selection);
