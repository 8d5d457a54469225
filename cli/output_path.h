// The output named on the command line, as the export is handed it.
#pragma once

#include <string>

struct OutputPath {
  std::string path;      // what the export writes to
  bool is_stdout;        // messages then go to stderr, away from the GIF
};

// "-" is standard output. A symbolic link is followed to the file it names,
// so that file is replaced and the link stays; a link to something that is
// not a file (a pipe, a terminal, a device) is written through as it is.
// The output is standard output when it is "-", the very file standard
// output is, or a pipe or a character device.
OutputPath ResolveOutputPath(const std::string &output);
