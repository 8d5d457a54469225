// What the plug-in and every host that drives it agree on beyond the
// editor's own records: where each of the plug-in's settings sits in the
// track and check arrays the host fills, and how large a name the save
// dialog may hand back.
#pragma once

#include <cstddef>

// The trackbars, in the order the plug-in's table declares them.
enum TrackSlot {
  kTrackThreshold,  // alpha above it is opaque, -1..256
  kTrackLoopCount,  // times the animation repeats, 0 = endlessly
  kTrackCount,
};

// A trackbar's range, both ends included, and its value before the user
// moves it.
struct TrackRange {
  int low;
  int high;
  int initial;
};

// Alpha above the threshold is opaque: -1 makes every pixel opaque, 255 and
// 256 every pixel transparent.
constexpr TrackRange kThresholdRange = {-1, 256, 127};
// The loop block's count: the animation repeats this many times after its
// first play; 0 repeats it endlessly.
constexpr TrackRange kLoopCountRange = {0, 256, 0};
// A loop count below the trackbar's range, which only vantrel's host hands
// the export (the editor's trackbar never gives it): the file gets no loop
// block at all, so the animation plays once.
constexpr int kNoLoopBlock = -1;

// The checkboxes, in the order the plug-in's table declares them.
enum CheckSlot {
  kCheckDiffuse,       // error diffusion before indexing
  kCheckLightKernel,   // with diffusion on, the light kernel instead of the full one
  kCheckOptimize,      // each frame after the first written as only what changed
  kCheckStableDither,  // with diffusion on, still areas keep their dither from frame to frame
  kCheckCount,
};

// The export's buffer for the output name, NUL included: a host's save
// dialog writes a path of at most kSaveNameBytes - 1 bytes into it.
constexpr size_t kSaveNameBytes = 1024;
