// The output named on the command line, and how its GIF is written, decided
// before anything is read.
#pragma once

#include <string>

#include "cli/options/options.h"

enum class WriteWay {
  kBeside,      // the export writes a file beside the output and puts it in place
  kStraight,    // a device, pipe or socket named as the output: the export writes it
  kDescriptor,  // an open descriptor: the GIF is copied to it as the export writes
  kInPlace,     // the output cannot be replaced but may be written: the export
                // writes in the temporary folder, and the GIF is copied in at the end
};

struct OutputPlan {
  WriteWay way = WriteWay::kBeside;
  std::string path;        // the output, links followed; empty for a descriptor
  int descriptor = -1;     // for kDescriptor
  bool is_stdout = false;  // messages then go to stderr, away from the GIF
  bool exists = false;     // a file is in the output's place: an interrupt keeps it
  bool fifo = false;       // for kStraight: a named pipe, opened by the host
};

enum class PlanResult {
  kWrite,
  kRefused,     // the output must not or cannot be written: exit status 1
  kUsageError,  // a terminal as the output: exit status 2
};

// How to write `options.output`. "-", /dev/stdout, /dev/stderr, /dev/fd/N and
// /proc/self/fd/N are the open descriptor, written through whatever it is,
// never by name; a terminal is refused. A symbolic link is followed to the
// file it names, so that file is replaced and the link stays; a loop of links
// is refused. An existing file is replaced by one written beside it, or,
// where its folder cannot take a new file, where a sticky folder keeps
// another's file or the file is a mount point, written in place at the end.
// Refused, with one line in *error: a folder, the input file, a file the user
// may not write, an existing file that is not a GIF (an empty one is) unless
// `options.force`, and a new name the folder does not take (found by making
// it and removing it at once).
PlanResult PlanOutput(const Options &options, OutputPlan *plan, std::string *error);

// The line that refuses the input file named as the output `name`.
std::string InputAsOutput(const std::string &name);
