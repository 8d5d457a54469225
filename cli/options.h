// The command line of `vantrel`.
#pragma once

#include <string>

enum class Dither { kNone, kLight, kFull };

// A last frame of --frames that stands for the file's last frame.
constexpr int kToTheEnd = -1;

struct Options {
  std::string input;
  std::string output;
  int threshold = 127;  // alpha above it is opaque, -1..256
  int loop_count = 0;   // 0..256, 0 = endless
  Dither dither = Dither::kNone;
  bool has_frames = false;  // --frames given; otherwise the whole file
  int first_frame = 0;
  int last_frame = 0;       // kToTheEnd: the file's last frame
  // The timeline's frames per second = rate / scale; 0: the source's own.
  int rate = 0;
  int scale = 0;
  int video_stream = 0;  // among the input's video streams
  bool quiet = false;
  bool optimize = false;  // each frame after the first as only what changed
  bool stable_dither = false;  // still areas keep their dither from frame to frame
  bool force = false;     // replace an existing output that is not a GIF
};

enum class ParseResult { kRun, kHelp, kVersion, kUsageError };

// Parses a frame rate written as N, N/D or a decimal into *rate / *scale,
// reduced; the decimals of the NTSC rates (29.97, 23.976, 59.94, ...) are
// their exact N x 1000/1001. False for anything else, or a rate that is not
// positive.
bool ParseRate(const char *text, int *rate, int *scale);

// Parses argv. On kUsageError, *error says in one line what is wrong.
ParseResult ParseOptions(int argc, char **argv, Options *options, std::string *error);

// The --help text.
const char *UsageText();
