// The command line of `vantrel`.
#pragma once

#include <string>

enum class Dither { kNone, kLight, kFull };

struct Options {
  std::string input;
  std::string output;
  int threshold = 127;  // alpha above it is opaque, -1..256
  int loop_count = 0;   // 0..256, 0 = endless
  Dither dither = Dither::kNone;
  bool has_frames = false;  // --frames given; otherwise the whole file
  int first_frame = 0;
  int last_frame = 0;
  bool quiet = false;
  bool optimize = false;  // each frame after the first as only what changed
};

enum class ParseResult { kRun, kHelp, kVersion, kUsageError };

// Parses argv. On kUsageError, *error says in one line what is wrong.
ParseResult ParseOptions(int argc, char **argv, Options *options, std::string *error);

// The --help text.
const char *UsageText();
