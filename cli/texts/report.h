// What vantrel prints around the export's own messages.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "encode/frame_encoder.h"

// Prints "vantrel: " and `line` on stderr, as one line.
void Tell(const std::string &line);

// Prints the export's message `text` (code page 932) to `out` as UTF-8,
// after `prefix`, and, unless `japanese`, followed on the same line by what
// it says in English, in brackets.
void PrintExportMessage(FILE *out, const char *prefix, const char *text, bool japanese);

// "wrote NAME: N frames, S.SS s, SIZE": the frames written, the animation's
// length as the sum of the delays the export writes at rate / scale, `times`
// in brackets after it when not empty, and the file's size (left out when
// negative, as for a pipe).
std::string CompletionSummary(const std::string &name, int frames, int rate, int scale,
                              int64_t bytes, const std::string &times = {});

// A file's size as file managers show it, in decimal units: "N bytes" below
// 1000, whole kB (10^3 bytes) below 999.5 kB, then MB (10^6) to one decimal.
std::string FileSizeText(int64_t bytes);

// True when `name` ends in ".gif", in any case.
bool HasGifExtension(const std::string &name);

// The step at which the encoder gave up on a frame, in the user's language.
const char *DescribeEncodeFailure(EncodeStep step);
