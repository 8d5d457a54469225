// What vantrel prints around the export's own messages.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "encode/frame_encoder.h"

// Prints "vantrel: " and `line` on stderr, as one line, with ShownText.
void Tell(const std::string &line);

// `text`, in the output's character set, with every byte that steers a
// terminal shown as an escape, as ls shows such names: the controls of ASCII
// and of Unicode (U+0080 to U+009F, or the bytes 0x80 to 0x9F where EUC or
// ISO 8859 has them so), and in UTF-8 bytes that are no UTF-8, as \n, \t,
// \r or \ooo in octal (ESC is \033). So no name in a message can move the
// cursor, retitle the terminal or end the line.
std::string ShownText(const std::string &text);

// Prints the export's message `text` (code page 932) to `out` in the
// output's character set, after `prefix`, and, unless `japanese`, each of
// its lines followed on that line by what it says in English, in
// parentheses.
void PrintExportMessage(FILE *out, const char *prefix, const char *text, bool japanese);

// What an export wrote, for the line after its completion message.
struct Summary {
  std::string name;
  int frames = 0;
  int width = 0;  // of every frame, in pixels
  int height = 0;
  int rate = 0;  // the timeline's frames per second, rate / scale
  int scale = 0;
  int64_t bytes = -1;   // the file's size; negative: not known, as for a pipe
  std::string times;    // the input's times the GIF covers, or empty
  double seconds = -1;  // the time the export took; negative: not told
};

// "wrote NAME: N frames of W x H, S.SS s, SIZE, in T s": the frames written
// and their size, the animation's length as the sum of the delays the export
// writes at rate / scale, the times in parentheses after it when there are
// any, the file's size and the time taken (each left out when negative).
std::string CompletionSummary(const Summary &summary);

// A GIF of this many bytes or more is large for what GIFs are used for.
constexpr int64_t kLargeOutputBytes = 10'000'000;

// The hint (without "vantrel: ") after the summary of an export of `bytes`
// written whole and at the input's size, for a large file: --optimize and
// --width; empty below kLargeOutputBytes.
std::string DescribeLargeOutput(const std::string &name, int64_t bytes);

// A file's size as file managers show it, in decimal units: "N bytes" below
// 1000, whole kB (10^3 bytes) below 999.5 kB, then MB (10^6) to one decimal.
std::string FileSizeText(int64_t bytes);

// True when `name` ends in ".gif", in any case.
bool HasGifExtension(const std::string &name);

// The step at which the encoder gave up on a frame, in the user's language.
const char *DescribeEncodeFailure(EncodeStep step);
