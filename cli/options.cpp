#include "cli/options.h"

#include <getopt.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <strings.h>

extern "C" {
#include <libavutil/rational.h>
}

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

// "S-E" with 0 <= S <= E, "S" (that frame alone), "S-" (from S to the last
// frame, *last = kToTheEnd) or "-E" (from the first frame to E).
bool ParseFrames(const char *text, int *first, int *last) {
  const char *dash = std::strchr(text, '-');
  if (!dash) return ParseInt(text, 0, INT_MAX, first) && (*last = *first, true);
  const std::string head(text, dash - text);
  const char *tail = dash + 1;
  if (head.empty() && !*tail) return false;
  if (head.empty()) {
    *first = 0;
  } else if (!ParseInt(head.c_str(), 0, INT_MAX, first)) {
    return false;
  }
  if (!*tail) {
    *last = kToTheEnd;
    return true;
  }
  return ParseInt(tail, 0, INT_MAX, last) && *first <= *last;
}

// The --dither modes, with the kernels' own names, in any case.
bool ParseDither(const char *text, Dither *dither) {
  struct Name {
    const char *name;
    Dither dither;
  };
  constexpr Name kNames[] = {{"none", Dither::kNone},
                             {"light", Dither::kLight},
                             {"fs", Dither::kLight},
                             {"full", Dither::kFull},
                             {"jjn", Dither::kFull}};
  for (const Name &n : kNames) {
    if (strcasecmp(text, n.name) == 0) {
      *dither = n.dither;
      return true;
    }
  }
  return false;
}

// The long option without a short one.
constexpr int kStreamOption = 0x100;
constexpr int kStableDitherOption = 0x101;

// Digits only, at least one, as a whole number up to `limit`.
bool ParseDigits(const char *begin, const char *end, uint64_t limit, uint64_t *value) {
  if (begin == end) return false;
  uint64_t v = 0;
  for (const char *c = begin; c < end; ++c) {
    if (*c < '0' || *c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(*c - '0');
    if (v > limit) return false;
  }
  *value = v;
  return true;
}

// *rate / *scale = num / den, reduced, or the nearest fraction that fits in
// an int when none equal to it does.
bool ReduceRate(uint64_t num, uint64_t den, int *rate, int *scale) {
  if (num == 0 || den == 0) return false;
  int r = 0;
  int s = 0;
  av_reduce(&r, &s, static_cast<int64_t>(num), static_cast<int64_t>(den), INT_MAX);
  if (r <= 0 || s <= 0) return false;
  *rate = r;
  *scale = s;
  return true;
}

}  // namespace

bool ParseRate(const char *text, int *rate, int *scale) {
  if (!text) return false;
  const char *end = text + std::strlen(text);
  const char *slash = std::strchr(text, '/');
  uint64_t num = 0;
  uint64_t den = 0;
  if (slash) {
    return ParseDigits(text, slash, INT_MAX, &num) && ParseDigits(slash + 1, end, INT_MAX, &den) &&
           ReduceRate(num, den, rate, scale);
  }
  const char *point = std::strchr(text, '.');
  if (!point) return ParseDigits(text, end, INT_MAX, &num) && ReduceRate(num, 1, rate, scale);

  // A decimal: at most nine places, which any rate needs.
  uint64_t whole = 0;
  uint64_t part = 0;
  const int places = static_cast<int>(end - point - 1);
  if (places < 1 || places > 9 || !ParseDigits(text, point, INT_MAX, &whole) ||
      !ParseDigits(point + 1, end, UINT64_MAX / 10, &part)) {
    return false;
  }
  den = 1;
  for (int i = 0; i < places; ++i) den *= 10;
  num = whole * den + part;
  // N x 1000/1001 written to these places, for a whole N: the NTSC rate.
  if (part != 0) {
    const __int128 n = (__int128{num} * 1001 * 2 + den * 1000) / (__int128{den} * 1000 * 2);
    const __int128 written = (n * 1000 * den * 2 + 1001) / (1001 * 2);
    if (n >= 1 && n <= INT_MAX / 1000 && written == num) {
      return ReduceRate(static_cast<uint64_t>(n) * 1000, 1001, rate, scale);
    }
  }
  return ReduceRate(num, den, rate, scale);
}

const char *UsageText() {
  return "Usage: vantrel [options] INPUT OUTPUT.gif\n"
         "Writes the frames of an RGBA video as one looping, transparent animated GIF,\n"
         "drawn with one fixed 256-colour palette.\n"
         "\n"
         "INPUT must carry alpha (RGBA): uncompressed BGRA AVI, UtVideo with alpha, PNG\n"
         "in AVI, QuickTime Animation, WebM with alpha, or any other file FFmpeg reads\n"
         "that decodes with alpha. OUTPUT.gif may be - for standard output (not a\n"
         "terminal), or /dev/fd/N: the open descriptor is written, appending where it\n"
         "appends. A file is replaced only by a whole GIF, put in its place in one\n"
         "step; a link is followed and stays. An existing file that is not a GIF is\n"
         "kept unless --force is given; a read-only one is kept.\n"
         "\n"
         "  -t, --threshold N   alpha above N is opaque, -1..256 (default 127)\n"
         "  -l, --loop N        repeat N times after the first play, 0..256, so the\n"
         "                      animation plays N + 1 times; 0 = endlessly (default 0)\n"
         "  -d, --dither MODE   error diffusion onto the colour cube before matching:\n"
         "                      none (default); light (fs), Floyd-Steinberg, the error\n"
         "                      shared among 4 neighbours; full (jjn),\n"
         "                      Jarvis-Judice-Ninke, among 12, smoother and slower\n"
         "  -f, --frames RANGE  S-E: frames S to E, both included, from 0; S: that\n"
         "                      frame; S-: from S to the end; -E: from 0 to E\n"
         "                      (default: every frame)\n"
         "  -r, --rate R        show the input at R frames per second: N, N/D or a\n"
         "                      decimal (29.97 is 30000/1001); for an image sequence,\n"
         "                      the rate of its pictures (default: the input's own,\n"
         "                      25 for an image sequence)\n"
         "      --stream N      video stream N of the input, counting video streams\n"
         "                      only, from 0 (default 0: the first)\n"
         "  -O, --optimize      write each frame after the first as only what\n"
         "                      changed: the same pictures, a smaller file\n"
         "      --stable-dither with --dither, a pixel whose colour and alpha are\n"
         "                      those of the frame before keeps its dithered colour:\n"
         "                      still areas do not shimmer, and --optimize writes\n"
         "                      far less of them\n"
         "  -y, --force         replace an existing OUTPUT.gif that is not a GIF\n"
         "  -q, --quiet         no progress line and no completion message\n"
         "  -h, --help          show this help\n"
         "  -V, --version       show the version\n"
         "\n"
         "Timing comes from the input: it is shown as the editor shows it, at a\n"
         "constant rate R (its nominal rate unless --rate is given): frame n is the\n"
         "picture on screen n/R seconds after the first, so a picture shown for 0.4 s\n"
         "fills 4 frames at 10 per second; --frames counts these frames. Each delay is\n"
         "the difference of the frames' start times rounded down to hundredths of a\n"
         "second, so the delays never drift (3, 3, 4, ... at 29.97). Above 50 frames\n"
         "per second some delays are under 2 hundredths, which browsers stretch to\n"
         "about 0.1 s; vantrel warns and names a --rate.\n"
         "\n"
         "Messages are the plug-in's own, in Japanese, followed by English unless the\n"
         "locale is Japanese (LC_ALL, LC_MESSAGES or LANG starting with ja).\n"
         "\n"
         "Exit status: 0 when the GIF was written, 1 when the export failed,\n"
         "2 for a usage error, 128 + the signal when interrupted.\n";
}

ParseResult ParseOptions(int argc, char **argv, Options *options, std::string *error) {
  static const option kLongOptions[] = {
      {"threshold", required_argument, nullptr, 't'},
      {"loop", required_argument, nullptr, 'l'},
      {"dither", required_argument, nullptr, 'd'},
      {"frames", required_argument, nullptr, 'f'},
      {"rate", required_argument, nullptr, 'r'},
      {"stream", required_argument, nullptr, kStreamOption},
      {"optimize", no_argument, nullptr, 'O'},
      {"stable-dither", no_argument, nullptr, kStableDitherOption},
      {"force", no_argument, nullptr, 'y'},
      {"quiet", no_argument, nullptr, 'q'},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  *options = Options();
  optind = 0;  // restart getopt, so the parser can run more than once
  opterr = 0;  // messages are ours
  for (;;) {
    const int c = getopt_long(argc, argv, ":t:l:d:f:r:OyqhV", kLongOptions, nullptr);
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
        if (!ParseDither(optarg, &options->dither)) {
          *error = "--dither wants none, light (fs) or full (jjn), not '" + std::string(optarg) + "'";
          return ParseResult::kUsageError;
        }
        break;
      case 'f':
        if (!ParseFrames(optarg, &options->first_frame, &options->last_frame)) {
          *error = "--frames wants S-E with 0 <= S <= E, S, S- or -E, not '" + std::string(optarg) +
                   "'";
          return ParseResult::kUsageError;
        }
        options->has_frames = true;
        break;
      case 'r':
        if (!ParseRate(optarg, &options->rate, &options->scale)) {
          *error = "--rate wants a positive rate as N, N/D or a decimal such as 29.97, not '" +
                   std::string(optarg) + "'";
          return ParseResult::kUsageError;
        }
        break;
      case kStreamOption:
        if (!ParseInt(optarg, 0, INT_MAX, &options->video_stream)) {
          *error = "--stream wants a whole number from 0, not '" + std::string(optarg) + "'";
          return ParseResult::kUsageError;
        }
        break;
      case 'O':
        options->optimize = true;
        break;
      case kStableDitherOption:
        options->stable_dither = true;
        break;
      case 'y':
        options->force = true;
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
