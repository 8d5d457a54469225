#include "cli/options.h"

#include <getopt.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "host/settings.h"

namespace {

bool ParseInt(const char *text, long low, long high, int *value) {
  if (!text || !*text) return false;
  errno = 0;
  char *end = nullptr;
  const long parsed = std::strtol(text, &end, 10);
  if (errno != 0 || *end != '\0' || parsed < low || parsed > high) return false;
  *value = static_cast<int>(parsed);
  return true;
}

// "S-E" with 0 <= S <= E.
bool ParseFrames(const char *text, int *first, int *last) {
  const char *dash = std::strchr(text, '-');
  if (!dash || dash == text) return false;
  const std::string head(text, dash - text);
  return ParseInt(head.c_str(), 0, INT_MAX, first) && ParseInt(dash + 1, 0, INT_MAX, last) &&
         *first <= *last;
}

}  // namespace

const char *UsageText() {
  return "Usage: vantrel [options] INPUT OUTPUT.gif\n"
         "Writes the frames of an RGBA video as one looping, transparent animated GIF.\n"
         "\n"
         "  -t, --threshold N   alpha above N is opaque, -1..256 (default 127)\n"
         "  -l, --loop N        times to repeat, 0..256, 0 = endlessly (default 0)\n"
         "  -d, --dither MODE   none, light or full error diffusion (default none)\n"
         "  -f, --frames S-E    export frames S to E, both included, from 0\n"
         "                      (default: every frame)\n"
         "  -O, --optimize      write each frame after the first as only what\n"
         "                      changed: the same pictures, a smaller file\n"
         "  -q, --quiet         no progress line and no completion message\n"
         "  -h, --help          show this help\n"
         "  -V, --version       show the version\n"
         "\n"
         "Exit status: 0 when the GIF was written, 1 when the export failed,\n"
         "2 for a usage error.\n";
}

ParseResult ParseOptions(int argc, char **argv, Options *options, std::string *error) {
  static const option kLongOptions[] = {
      {"threshold", required_argument, nullptr, 't'},
      {"loop", required_argument, nullptr, 'l'},
      {"dither", required_argument, nullptr, 'd'},
      {"frames", required_argument, nullptr, 'f'},
      {"optimize", no_argument, nullptr, 'O'},
      {"quiet", no_argument, nullptr, 'q'},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  *options = Options();
  optind = 0;  // restart getopt, so the parser can run more than once
  opterr = 0;  // messages are ours
  for (;;) {
    const int c = getopt_long(argc, argv, ":t:l:d:f:OqhV", kLongOptions, nullptr);
    if (c == -1) break;
    switch (c) {
      case 't':
        if (!ParseInt(optarg, -1, 256, &options->threshold)) {
          *error = "--threshold wants a whole number from -1 to 256, not '" + std::string(optarg) + "'";
          return ParseResult::kUsageError;
        }
        break;
      case 'l':
        if (!ParseInt(optarg, 0, 256, &options->loop_count)) {
          *error = "--loop wants a whole number from 0 to 256, not '" + std::string(optarg) + "'";
          return ParseResult::kUsageError;
        }
        break;
      case 'd':
        if (std::strcmp(optarg, "none") == 0) {
          options->dither = Dither::kNone;
        } else if (std::strcmp(optarg, "light") == 0) {
          options->dither = Dither::kLight;
        } else if (std::strcmp(optarg, "full") == 0) {
          options->dither = Dither::kFull;
        } else {
          *error = "--dither wants none, light or full, not '" + std::string(optarg) + "'";
          return ParseResult::kUsageError;
        }
        break;
      case 'f':
        if (!ParseFrames(optarg, &options->first_frame, &options->last_frame)) {
          *error = "--frames wants S-E with 0 <= S <= E, not '" + std::string(optarg) + "'";
          return ParseResult::kUsageError;
        }
        options->has_frames = true;
        break;
      case 'O':
        options->optimize = true;
        break;
      case 'q':
        options->quiet = true;
        break;
      case 'h':
        return ParseResult::kHelp;
      case 'V':
        return ParseResult::kVersion;
      case ':':
        for (const option &o : kLongOptions) {
          if (o.name && o.val == optopt) *error = "--" + std::string(o.name) + " needs a value";
        }
        return ParseResult::kUsageError;
      default:
        // GNU getopt leaves the offending word just before optind.
        if (optopt) {
          *error = std::string("unknown option -") + static_cast<char>(optopt);
        } else {
          *error = "unknown option " + std::string(argv[optind - 1]);
        }
        return ParseResult::kUsageError;
    }
  }
  const int left = argc - optind;
  if (left != 2) {
    *error = left < 2 ? "expected INPUT and OUTPUT.gif" : "too many arguments: expected INPUT and OUTPUT.gif";
    return ParseResult::kUsageError;
  }
  options->input = argv[optind];
  options->output = argv[optind + 1];
  if (options->input.empty() || options->output.empty()) {
    *error = "INPUT and OUTPUT.gif must not be empty";
    return ParseResult::kUsageError;
  }
  if (options->output.size() >= kSaveNameBytes) {
    *error = "the output path is longer than " + std::to_string(kSaveNameBytes - 1) + " bytes";
    return ParseResult::kUsageError;
  }
  return ParseResult::kRun;
}
