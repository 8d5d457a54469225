// vantrel: the plug-in's GIF export as a command-line program.
#include <cstdio>
#include <string>

#include "cli/host.h"
#include "cli/options.h"

int main(int argc, char **argv) {
  Options options;
  std::string error;
  switch (ParseOptions(argc, argv, &options, &error)) {
    case ParseResult::kHelp:
      std::fputs(UsageText(), stdout);
      return 0;
    case ParseResult::kVersion:
      std::printf("vantrel %s\n", VANTREL_VERSION);
      return 0;
    case ParseResult::kUsageError:
      std::fprintf(stderr, "vantrel: %s (try --help)\n", error.c_str());
      return 2;
    case ParseResult::kRun:
      break;
  }
  return RunExport(options);
}
