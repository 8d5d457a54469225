#include "cli/options/options.h"

#include <getopt.h>

#include <climits>

#include "reader/timeline_rate.h"
#include "language/translation.h"
#include "export/export_workers.h"
#include "host/settings.h"

namespace {

// The long options without a short one.
enum : int {
  kStreamOption = 0x100,
  kKeyOption,
  kWidthOption,
  kHeightOption,
  kSizeOption,
  kStartOption,
  kDurationOption,
  kEndOption,
  kStableDitherOption,
  kThreadsOption,
};

const option kLongOptions[] = {
    {"threshold", required_argument, nullptr, 't'},
    {"loop", required_argument, nullptr, 'l'},
    {"dither", required_argument, nullptr, 'd'},
    {"frames", required_argument, nullptr, 'f'},
    {"start", required_argument, nullptr, kStartOption},
    {"duration", required_argument, nullptr, kDurationOption},
    {"end", required_argument, nullptr, kEndOption},
    {"rate", required_argument, nullptr, 'r'},
    {"stream", required_argument, nullptr, kStreamOption},
    {"key", required_argument, nullptr, kKeyOption},
    {"width", required_argument, nullptr, kWidthOption},
    {"height", required_argument, nullptr, kHeightOption},
    {"size", required_argument, nullptr, kSizeOption},
    {"optimize", no_argument, nullptr, 'O'},
    {"stable-dither", no_argument, nullptr, kStableDitherOption},
    {"threads", required_argument, nullptr, kThreadsOption},
    {"force", no_argument, nullptr, 'y'},
    {"quiet", no_argument, nullptr, 'q'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// The seconds options, once all are read: the range they make, or false
// with the reason.
bool SettleTimes(bool has_duration, int64_t duration_us, Options *options, std::string *error) {
  if (!options->has_times) return true;
  if (options->has_frames) {
    *error = _("--frames and --start, --duration or --end exclude each other");
    return false;
  }
  if (has_duration && options->end_us != kToTheEndUs) {
    *error = _("--duration and --end exclude each other");
    return false;
  }
  if (has_duration) options->end_us = options->start_us + duration_us;
  if (options->end_us != kToTheEndUs && options->end_us <= options->start_us) {
    *error = _("--end must come after --start");
    return false;
  }
  return true;
}

}  // namespace

ParseResult ParseOptions(int argc, char **argv, Options *options, std::string *error) {
  *options = Options();
  optind = 0;  // restart getopt, so the parser can run more than once
  opterr = 0;  // messages are ours
  bool has_duration = false;
  int64_t duration_us = 0;
  for (;;) {
    const int c = getopt_long(argc, argv, ":t:l:d:f:r:OyqhV", kLongOptions, nullptr);
    if (c == -1) break;
    switch (c) {
      case 't':
        if (!ParseInt(optarg, -1, 256, &options->threshold)) {
          *error = Format(_("--threshold wants a whole number from -1 to 256, not '%s'"), optarg);
          return ParseResult::kUsageError;
        }
        break;
      case 'l':
        if (!ParseInt(optarg, 0, 256, &options->loop_count)) {
          *error = Format(_("--loop wants a whole number from 0 to 256, not '%s'"), optarg);
          return ParseResult::kUsageError;
        }
        break;
      case 'd':
        if (!ParseDither(optarg, &options->dither)) {
          *error = Format(_("--dither wants none, light (fs) or full (jjn), not '%s'"), optarg);
          return ParseResult::kUsageError;
        }
        break;
      case 'f':
        if (!ParseFrames(optarg, &options->first_frame, &options->last_frame)) {
          *error = Format(_("--frames wants S-E with 0 <= S <= E, S, S- or -E, not '%s'"), optarg);
          return ParseResult::kUsageError;
        }
        options->has_frames = true;
        break;
      case kStartOption:
      case kEndOption:
        if (!ParseTime(optarg, c == kStartOption ? &options->start_us : &options->end_us)) {
          *error = Format(c == kStartOption
                              ? _("--start wants a time as seconds (1.5) or [HH:]MM:SS[.frac], "
                                  "not '%s'")
                              : _("--end wants a time as seconds (1.5) or [HH:]MM:SS[.frac], "
                                  "not '%s'"),
                          optarg);
          return ParseResult::kUsageError;
        }
        options->has_times = true;
        break;
      case kDurationOption:
        if (!ParseTime(optarg, &duration_us) || duration_us == 0) {
          *error = Format(_("--duration wants a time above 0 as seconds (1.5) or "
                            "[HH:]MM:SS[.frac], not '%s'"),
                          optarg);
          return ParseResult::kUsageError;
        }
        has_duration = true;
        options->has_times = true;
        break;
      case 'r':
        if (!ParseRate(optarg, &options->rate, &options->scale)) {
          *error = Format(_("--rate wants a positive rate as N, N/D or a decimal such as 29.97, "
                            "not '%s'"),
                          optarg);
          return ParseResult::kUsageError;
        }
        if (FrameRate fitted; FitRate({options->rate, options->scale}, &fitted)) {
          options->rate = static_cast<int>(fitted.rate);
          options->scale = static_cast<int>(fitted.scale);
        } else {
          *error = Format(_("--rate wants at most %d frames per second, not '%s'"),
                          static_cast<int>(kMaxRateTerm), optarg);
          return ParseResult::kUsageError;
        }
        break;
      case kStreamOption:
        if (!ParseInt(optarg, 0, INT_MAX, &options->video_stream)) {
          *error = Format(_("--stream wants a whole number from 0, not '%s'"), optarg);
          return ParseResult::kUsageError;
        }
        break;
      case kKeyOption:
        if (!ParseKey(optarg, &options->key)) {
          *error = Format(_("--key wants COLOR[:SIMILARITY[:BLEND]]: COLOR as #RRGGBB, 0xRRGGBB "
                            "or RRGGBB, SIMILARITY from 0.01 to 1, BLEND from 0 to 1, not '%s'"),
                          optarg);
          return ParseResult::kUsageError;
        }
        break;
      case kWidthOption:
      case kHeightOption:
        if (!ParseInt(optarg, 1, kMaxScaledSide,
                      c == kWidthOption ? &options->width : &options->height)) {
          *error =
              Format(c == kWidthOption ? _("--width wants a whole number from 1 to %d, not '%s'")
                                       : _("--height wants a whole number from 1 to %d, not '%s'"),
                     kMaxScaledSide, optarg);
          return ParseResult::kUsageError;
        }
        break;
      case kSizeOption:
        if (!ParseSize(optarg, kMaxScaledSide, &options->width, &options->height)) {
          *error = Format(_("--size wants WxH, each a whole number from 1 to %d, not '%s'"),
                          kMaxScaledSide, optarg);
          return ParseResult::kUsageError;
        }
        break;
      case 'O': options->optimize = true; break;
      case kStableDitherOption: options->stable_dither = true; break;
      case kThreadsOption:
        if (!ParseInt(optarg, 1, kMaxWorkers, &options->threads)) {
          *error = Format(_("--threads wants a whole number from 1 to %d, not '%s'"), kMaxWorkers,
                          optarg);
          return ParseResult::kUsageError;
        }
        break;
      case 'y': options->force = true; break;
      case 'q': options->quiet = true; break;
      case 'h': return ParseResult::kHelp;
      case 'V': return ParseResult::kVersion;
      case ':':
        for (const option &o : kLongOptions) {
          if (o.name && o.val == optopt) *error = Format(_("--%s needs a value"), o.name);
        }
        return ParseResult::kUsageError;
      default:
        // GNU getopt leaves the offending word just before optind.
        if (optopt) {
          *error = Format(_("unknown option -%c"), static_cast<char>(optopt));
        } else {
          *error = Format(_("unknown option %s"), argv[optind - 1]);
        }
        return ParseResult::kUsageError;
    }
  }
  if (!SettleTimes(has_duration, duration_us, options, error)) return ParseResult::kUsageError;
  const int left = argc - optind;
  if (left != 2) {
    *error = left < 2 ? _("expected INPUT and OUTPUT.gif")
                      : _("too many arguments: expected INPUT and OUTPUT.gif");
    return ParseResult::kUsageError;
  }
  options->input = argv[optind];
  options->output = argv[optind + 1];
  if (options->input.empty() || options->output.empty()) {
    *error = _("INPUT and OUTPUT.gif must not be empty");
    return ParseResult::kUsageError;
  }
  if (options->output.size() >= kSaveNameBytes) {
    *error = Format(_("the output path is longer than %zu bytes"), kSaveNameBytes - 1);
    return ParseResult::kUsageError;
  }
  return ParseResult::kRun;
}
