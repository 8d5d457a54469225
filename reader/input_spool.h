// Inputs that cannot be read twice: standard input, a FIFO, a pipe.
// Counting a source's pictures reads it to its end before decoding
// starts again from the top, so such an input is first copied, once, into a
// temporary file and read from there.
#pragma once

#include <cstdint>
#include <string>

// Told how many bytes have been copied so far, and the most that will be,
// now and then while copying (also while waiting for more); false stops the
// copy.
using SpoolWatch = bool (*)(void *context, int64_t bytes, int64_t bound);

// The most of an input that can be read only once that is copied, unless
// the caller says otherwise: 4 GB.
constexpr int64_t kDefaultSpoolLimit = 4'000'000'000;

// Of the temporary folder's free space, this share of the file system's
// size is left to others: the copy never takes it.
constexpr int kSpoolMarginPercent = 5;

// The name FFmpeg is to open for an input, and the copy it may be.
struct SpooledInput {
  std::string path;
  int fd = -1;  // the copy, when one was made
};

// "standard input" for "-", else the name in quotes: how messages name it.
std::string DescribeInput(const std::string &input);

// Makes `input` ("-" for standard input) one FFmpeg can read as often as it
// needs. A file (standard input too, when it is one) is read where it is,
// and so is any name that is not a FIFO (FFmpeg makes sense of its own
// names). Standard input otherwise, and a FIFO, is copied into a file in
// the system's temporary folder
// (TMPDIR, else /tmp), made readable by its owner alone and removed from
// the folder as soon as it is open, so that it is gone however the program
// ends; the copy is read through the open descriptor. The copy holds at
// most `limit` bytes, and never more than the temporary folder's free space
// when it began less kSpoolMarginPercent of the folder's file system. False,
// with a one-line reason in *error, when the input cannot be read, is
// larger than that (the reason names the bound and how to raise it), the
// copy cannot be kept, or `watch` stops it (then *error is empty).
bool SpoolInput(const std::string &input, int64_t limit, SpoolWatch watch, void *context,
                SpooledInput *spooled, std::string *error);

// Closes the copy, if one was made: its space is given back.
void CloseSpooledInput(SpooledInput *spooled);
