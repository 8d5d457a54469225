// The command line of `vantrel`.
#pragma once

#include <cstdint>
#include <string>

#include "cli/options/option_values.h"
#include "reader/input_spool.h"
#include "export/export_control.h"
#include "host/settings.h"

// An end of --start/--duration/--end that stands for the file's end.
constexpr int64_t kToTheEndUs = -1;

struct Options {
  std::string input;
  std::string output;
  int threshold = kThresholdRange.initial;  // alpha above it is opaque
  bool threshold_given = false;              // -t/--threshold on the command line
  // Repeats after the first play, 0 = endless; kNoLoopBlock (--no-loop):
  // no loop block, one play.
  int loop_count = kLoopCountRange.initial;
  Dither dither = Dither::kNone;
  // --palette clip: colours chosen for the selected frames, at most
  // `colors` table entries, the transparent one counted.
  bool clip_palette = false;
  int colors = kMostChosenEntries;
  bool has_frames = false;  // --frames given; otherwise the whole file
  int first_frame = 0;
  int last_frame = 0;  // kToTheEnd: the file's last frame
  // --start, --duration or --end given (they exclude --frames): the frames
  // that start from start_us up to, not including, end_us, in microseconds.
  bool has_times = false;
  int64_t start_us = 0;
  int64_t end_us = kToTheEndUs;
  ColorKey key;
  // The frames' size in the GIF; 0: the source's, or, when the other side
  // is given, what keeps the picture's aspect.
  int width = 0;
  int height = 0;
  bool no_rotate = false;  // the pictures as stored, not turned as the display matrix says
  // The timeline's frames per second = rate / scale, each at most 65535
  // (the nearest such fraction to the one given); 0: the source's own.
  int rate = 0;
  int scale = 0;
  int video_stream = 0;  // among the input's video streams
  bool quiet = false;
  bool optimize = false;       // each frame after the first as only what changed
  bool stable_dither = false;  // still areas keep their dither from frame to frame
  bool force = false;          // replace an existing output that is not a GIF
  bool allow_network = false;  // the input may be read over the network
  // The most of an input that can be read only once that is copied, in bytes.
  int64_t copy_limit = kDefaultSpoolLimit;
  int threads = 0;             // frames worked on at once, 1..kMaxWorkers; 0: the export chooses
};

enum class ParseResult { kRun, kHelp, kVersion, kUsageError };

// Parses argv. On kUsageError, *error says in one line what is wrong.
ParseResult ParseOptions(int argc, char **argv, Options *options, std::string *error);

// The --help text, in the user's language.
std::string UsageText();
