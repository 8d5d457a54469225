// The constant-rate timeline a source's counted pictures are shown on, at
// the rate the user names or the source's default.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <vector>

#include "reader/picture_count.h"
#include "reader/timeline_rate.h"
#include "reader/timeline_clock.h"

struct SourceTimeline {
  TimelineClock clock{};  // rate 0: one frame per picture
  // The pictures' times when the file's timestamps cannot place them (or an
  // image sequence is shown at a chosen rate): one tick apart, from 0.
  std::vector<int64_t> numbered_times;
  int frame_count = 0;
  FrameRate rate{};  // handed on as the source's rate
  // Timeline frames the file's headers announce; 0 when they do not say.
  int announced_frames = 0;
};

// An image sequence has no timing of its own: FFmpeg numbers its pictures
// one tick apart at a rate it assumes.
bool IsImageSequence(const AVFormatContext *format);

// The stream's nominal rate: the rate FFmpeg finds its timestamps step at,
// else its average; 0/1 when it has neither.
AVRational NominalRate(const AVStream *stream);

// Lays the counted pictures of `stream` on the timeline: at `chosen` (when
// positive) or the default rate, at the pictures' own times or, where the
// timestamps cannot place them, one nominal tick apart. An image sequence
// shown at a chosen rate has its pictures one tick of that rate apart. A
// stream without a rate is passed on as rate 0, one frame per picture:
// refusing it, with its own message, is the export's business.
SourceTimeline BuildSourceTimeline(const AVFormatContext *format, const AVStream *stream,
                                   const PictureCount &count, FrameRate chosen);

// The picture on screen at timeline frame n.
int PictureAt(const SourceTimeline &timeline, const PictureCount &count, int n);
