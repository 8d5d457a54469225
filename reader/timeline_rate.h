// The rate a source's timeline runs at when the user names none, and the
// terms a rate is handed to the export in.
#pragma once

#include <cstdint>
#include <vector>

#include "gif/gif_format.h"

// Frames per second = rate / scale.
struct FrameRate {
  int64_t rate;
  int64_t scale;
};

// The fastest rate browsers play a GIF at: a delay of 2 hundredths of a
// second. A shorter delay is shown for about a tenth.
constexpr int64_t kFastestPlayedRate = 50;

// The most frames per second, and the largest terms of the fraction, the
// export takes as they are: it brings a larger rate below this by a rule
// that keeps the frame rate only roughly. Its timing's terms are as wide
// as the file's 16-bit fields.
constexpr int64_t kMaxRateTerm = gif::kMaxWord;

// The standard rate video is made at (23.976, 25, 29.97, 59.94, ...) that
// `rate` is within 0.1 % of, the nearest when two are; false when none is.
// A container's rounded times make FFmpeg guess 19001/317 for 59.94.
bool FindStandardRate(FrameRate rate, FrameRate *standard);

// `rate` in terms of at most kMaxRateTerm each: itself when they fit, else
// the nearest fraction that does. False, with *fitted unchanged, for a rate
// that is not positive or above kMaxRateTerm frames per second.
bool FitRate(FrameRate rate, FrameRate *fitted);

// The pictures of a source: their times, ascending, in units of unit_num /
// unit_den seconds (pictures that share one are one instant, at which the
// later shows), and when the last one stops being shown.
struct PictureTimes {
  int64_t unit_num;
  int64_t unit_den;
  const std::vector<int64_t> *times;
  int64_t end;
};

// The rate to show the pictures at unless the user names one: `nominal`
// when it is at most kMaxRateTerm frames per second, shows every picture
// that lasts 20 ms (one tick at kFastestPlayedRate) or more, and is at most
// kFastestPlayedRate or shows every picture exactly once (a constant rate).
// Else the standard rate `nominal` is near, when that shows every picture
// exactly once (the source is at that rate, its times rounded). Otherwise
// the lowest of 10, 20, 25 and 50 frames per second that shows every
// picture lasting 20 ms or more (50 always does), so that no delay is under
// 2 hundredths of a second. `nominal` as it is when it is not positive, or
// there are no times.
FrameRate ChooseDefaultRate(const PictureTimes &pictures, FrameRate nominal);
