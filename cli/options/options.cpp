#include "cli/options/options.h"

#include <getopt.h>

#include <climits>
#include <cstring>
#include <vector>

#include "cli/options/option_table.h"
#include "cli/options/suggestion.h"
#include "export/export_workers.h"
#include "host/settings.h"
#include "language/translation.h"
#include "reader/timeline_rate.h"

// What parsing holds beside the options until every option is read.
struct Parsing {
  Options *options;
  std::string *error;
  bool has_loop = false;  // --loop or --no-loop, which exclude each other
  bool has_duration = false;
  int64_t duration_us = 0;
  bool has_size = false;  // --size given
  bool has_side = false;  // --width or --height given
  bool fixed_palette = false;            // --palette fixed given
  bool has_colors = false;               // --colors given
  ParseResult stop = ParseResult::kRun;  // --help or --version: nothing more is read
};

namespace {

// "--NAME", as messages name an option.
std::string Dashed(const OptionRow &row) { return std::string("--") + row.name; }

bool Refuse(Parsing *p, std::string reason) {
  *p->error = std::move(reason);
  return false;
}

// A whole number from the row's lowest to its highest value.
template <int Options::*field>
bool ReadWhole(const char *value, const OptionRow &row, Parsing *p) {
  if (ParseInt(value, row.limits[0], row.limits[1], &(p->options->*field))) return true;
  return Refuse(p, Format(_("%s wants a whole number from %d to %d, not '%s'"),
                          Dashed(row).c_str(), row.limits[0], row.limits[1], value));
}

template <bool Options::*field>
bool ReadFlag(const char *, const OptionRow &, Parsing *p) {
  p->options->*field = true;
  return true;
}

template <ParseResult result>
bool ReadStop(const char *, const OptionRow &, Parsing *p) {
  p->stop = result;
  return true;
}

bool ReadThreshold(const char *value, const OptionRow &row, Parsing *p) {
  p->options->threshold_given = true;
  return ReadWhole<&Options::threshold>(value, row, p);
}

bool ReadLoop(const char *value, const OptionRow &row, Parsing *p) {
  if (p->has_loop) return Refuse(p, _("--loop and --no-loop exclude each other"));
  p->has_loop = true;
  if (value) return ReadWhole<&Options::loop_count>(value, row, p);
  p->options->loop_count = kNoLoopBlock;
  return true;
}

bool ReadDither(const char *value, const OptionRow &, Parsing *p) {
  if (ParseDither(value, &p->options->dither)) return true;
  return Refuse(p, Format(_("--dither wants none, light (fs) or full (jjn), not '%s'"), value));
}

bool ReadPalette(const char *value, const OptionRow &, Parsing *p) {
  const bool clip = std::strcmp(value, "clip") == 0;
  if (!clip && std::strcmp(value, "fixed") != 0) {
    return Refuse(p, Format(_("--palette wants fixed or clip, not '%s'"), value));
  }
  p->options->clip_palette = clip;
  p->fixed_palette = !clip;
  return true;
}

// --colors alone chooses the colours for the clip, as it does in other
// tools.
bool ReadColors(const char *value, const OptionRow &row, Parsing *p) {
  p->has_colors = true;
  p->options->clip_palette = true;
  return ReadWhole<&Options::colors>(value, row, p);
}

bool ReadFrames(const char *value, const OptionRow &, Parsing *p) {
  Options *o = p->options;
  if (!ParseFrames(value, &o->first_frame, &o->last_frame)) {
    return Refuse(p, Format(_("--frames wants S-E with 0 <= S <= E, S, S- or -E, not '%s'"), value));
  }
  o->has_frames = true;
  return true;
}

// --start and --end: a time of the input.
template <int64_t Options::*field>
bool ReadTime(const char *value, const OptionRow &row, Parsing *p) {
  if (!ParseTime(value, &(p->options->*field))) {
    return Refuse(p, Format(_("%s wants a time as seconds (1.5) or [HH:]MM:SS[.frac], not '%s'"),
                            Dashed(row).c_str(), value));
  }
  p->options->has_times = true;
  return true;
}

bool ReadDuration(const char *value, const OptionRow &, Parsing *p) {
  if (!ParseTime(value, &p->duration_us) || p->duration_us == 0) {
    return Refuse(p, Format(_("--duration wants a time above 0 as seconds (1.5) or "
                              "[HH:]MM:SS[.frac], not '%s'"),
                            value));
  }
  p->has_duration = true;
  p->options->has_times = true;
  return true;
}

// A rate whose terms the export would bring down only roughly is handed to
// it as the nearest fraction whose terms fit.
bool ReadRate(const char *value, const OptionRow &row, Parsing *p) {
  Options *o = p->options;
  if (!ParseRate(value, &o->rate, &o->scale)) {
    return Refuse(p, Format(_("--rate wants a positive rate as N, N/D or a decimal such as 29.97, "
                              "not '%s'"),
                            value));
  }
  FrameRate fitted;
  if (!FitRate({o->rate, o->scale}, &fitted)) {
    return Refuse(p, Format(_("--rate wants at most %d frames per second, not '%s'"),
                            row.limits[0], value));
  }
  o->rate = static_cast<int>(fitted.rate);
  o->scale = static_cast<int>(fitted.scale);
  return true;
}

bool ReadStream(const char *value, const OptionRow &, Parsing *p) {
  if (ParseInt(value, 0, INT_MAX, &p->options->video_stream)) return true;
  return Refuse(p, Format(_("--stream wants a whole number from 0, not '%s'"), value));
}

bool ReadKey(const char *value, const OptionRow &, Parsing *p) {
  if (ParseKey(value, &p->options->key)) return true;
  return Refuse(p, Format(_("--key wants COLOR[:SIMILARITY[:BLEND]]: COLOR as #RRGGBB, 0xRRGGBB "
                            "or RRGGBB, SIMILARITY from 0.01 to 1, BLEND from 0 to 1, not '%s'"),
                          value));
}

bool ReadSize(const char *value, const OptionRow &row, Parsing *p) {
  p->has_size = true;
  if (ParseSize(value, row.limits[0], &p->options->width, &p->options->height)) return true;
  return Refuse(p, Format(_("--size wants WxH, each a whole number from 1 to %d, not '%s'"),
                          row.limits[0], value));
}

// --width and --height: one side, the other in proportion unless given.
template <int Options::*field>
bool ReadSide(const char *value, const OptionRow &row, Parsing *p) {
  p->has_side = true;
  return ReadWhole<field>(value, row, p);
}

bool ReadCopyLimit(const char *value, const OptionRow &, Parsing *p) {
  if (ParseBytes(value, &p->options->copy_limit)) return true;
  return Refuse(p, Format(_("--copy-limit wants a size such as 500M, 8G or 2000000000, not '%s'"),
                          value));
}

constexpr OptionRow kRows[] = {
    {"threshold", 't', "N", N_("alpha above N is opaque, %d..%d (default %d)"),
     {kThresholdRange.low, kThresholdRange.high, kThresholdRange.initial},
     ReadThreshold},
    {"loop", 'l', "N",
     N_("repeat N times after the first play, %d..%d, so the\n"
        "animation plays N + 1 times; 0 = endlessly (default %d)"),
     {kLoopCountRange.low, kLoopCountRange.high, kLoopCountRange.initial},
     ReadLoop},
    {"no-loop", 0, nullptr, N_("write no loop block: the animation plays once"), {}, ReadLoop},
    {"dither", 'd', "MODE",
     N_("error diffusion before matching, onto the colour cube\n"
        "or the colours --palette clip chooses: none (default);\n"
        "light (fs), Floyd-Steinberg, the error\n"
        "shared among 4 neighbours; full (jjn),\n"
        "Jarvis-Judice-Ninke, among 12, smoother and slower"),
     {}, ReadDither},
    {"palette", 0, "MODE",
     N_("the colours: fixed (default), the one 256-colour\n"
        "palette; clip, at most 255 colours chosen for the\n"
        "selected frames, which are then read twice"),
     {}, ReadPalette},
    {"colors", 0, "N",
     N_("at most N entries in the colour table, from %d to %d,\n"
        "the transparent one counted (default %d); chooses the\n"
        "colours for the clip, as --palette clip"),
     {kFewestChosenEntries, kMostChosenEntries, kMostChosenEntries}, ReadColors},
    {"frames", 'f', "RANGE",
     N_("S-E: frames S to E, both included, from 0; S: that\n"
        "frame; S-: from S to the end; -E: from 0 to E\n"
        "(default: every frame)"),
     {}, ReadFrames},
    {"start", 0, "T",
     N_("from the first frame that starts at or after T:\n"
        "seconds with a fraction (1.5) or [HH:]MM:SS[.frac]\n"
        "(1:05.5), as the ffmpeg tool writes times"),
     {}, ReadTime<&Options::start_us>},
    {"duration", 0, "D",
     N_("the frames that start within D seconds of --start\n"
        "(or of 0)"),
     {}, ReadDuration},
    {"end", 0, "T",
     N_("the frames that start before T; --duration and --end\n"
        "exclude each other, and these three --frames"),
     {}, ReadTime<&Options::end_us>},
    {"rate", 'r', "R",
     N_("show the input at R frames per second, at most %d:\n"
        "N, N/D or a decimal (29.97 is 30000/1001); for an image\n"
        "sequence, the rate of its pictures (default: the\n"
        "input's own, 25 for an image sequence; see below)"),
     {kMaxRateTerm}, ReadRate},
    {"stream", 0, "N",
     N_("video stream N of the input, counting video streams\n"
        "only, from 0 (default 0: the first)"),
     {}, ReadStream},
    {"key", 0, "COLOR[:SIMILARITY[:BLEND]]",
     N_("make the pixels near COLOR (#RRGGBB, 0xRRGGBB or RRGGBB)\n"
        "transparent: those within SIMILARITY (0.01..1, default\n"
        "0.15) wholly, those up to BLEND further (0..1, default\n"
        "0.1) partly, for a soft edge; elsewhere a pixel keeps\n"
        "the alpha it has"),
     {}, ReadKey},
    {"width", 0, "W",
     N_("scale the frames to W pixels wide, from %d to %d;\n"
        "without --height, the height keeps the aspect"),
     {1, kMaxScaledSide}, ReadSide<&Options::width>},
    {"height", 0, "H",
     N_("scale the frames to H pixels high, from %d to %d;\n"
        "without --width, the width keeps the aspect"),
     {1, kMaxScaledSide}, ReadSide<&Options::height>},
    {"size", 0, "WxH",
     N_("scale the frames to W x H pixels (not with --width or\n"
        "--height)"),
     {kMaxScaledSide}, ReadSize},
    {"no-rotate", 0, nullptr,
     N_("keep the pictures as they are stored, not turned\n"
        "upright as the file's display matrix says"),
     {}, ReadFlag<&Options::no_rotate>},
    {"optimize", 'O', nullptr,
     N_("write each frame after the first as only what\n"
        "changed: the same pictures, a smaller file"),
     {}, ReadFlag<&Options::optimize>},
    {"stable-dither", 0, nullptr,
     N_("with --dither, a pixel whose colour and alpha are\n"
        "those of the frame before keeps its dithered colour:\n"
        "still areas do not shimmer, and --optimize writes\n"
        "far less of them"),
     {}, ReadFlag<&Options::stable_dither>},
    {"threads", 0, "N",
     N_("work on N frames at once, from %d to %d; 1 works on\n"
        "one frame after another (default: the processor's\n"
        "cores less one); fewer where the frames in flight\n"
        "would take more than the memory budget"),
     {1, kMaxWorkers}, ReadWhole<&Options::threads>},
    {"allow-network", 0, nullptr,
     N_("read INPUT over the network too (http://, tcp://,\n"
        "rtsp://...): without it INPUT is a file"),
     {}, ReadFlag<&Options::allow_network>},
    {"copy-limit", 0, "SIZE",
     N_("copy at most SIZE of an INPUT that can be read only\n"
        "once (standard input, a pipe) to the temporary folder,\n"
        "as 500M or 8G (default %2$dG), and never more than its\n"
        "free space less %1$d%% of its size"),
     {kSpoolMarginPercent, static_cast<int>(kDefaultSpoolLimit / 1'000'000'000)}, ReadCopyLimit},
    {"force", 'y', nullptr, N_("replace an existing OUTPUT.gif that is not a GIF"), {},
     ReadFlag<&Options::force>},
    {"quiet", 'q', nullptr,
     N_("no progress line and no completion message; warnings\n"
        "still show"),
     {}, ReadFlag<&Options::quiet>},
    {"help", 'h', nullptr, N_("show this help"), {}, ReadStop<ParseResult::kHelp>},
    {"version", 'V', nullptr, N_("show the version"), {}, ReadStop<ParseResult::kVersion>},
};

// The value getopt gives a row: its letter, or past every letter for a row
// without one.
constexpr int kFirstLongOnly = 0x100;
int OptionCode(size_t index) {
  return kRows[index].letter ? kRows[index].letter : kFirstLongOnly + static_cast<int>(index);
}

// The rows as getopt reads them: the long options, ended by a zero row, and
// the letters, each followed by ':' when it takes a value.
struct GetoptTable {
  std::vector<option> longs;
  std::string letters = ":";  // a missing value is ':', not '?'
};

GetoptTable MakeGetoptTable() {
  GetoptTable table;
  for (size_t i = 0; i < std::size(kRows); ++i) {
    const OptionRow &row = kRows[i];
    table.longs.push_back({row.name, row.value ? required_argument : no_argument, nullptr,
                           OptionCode(i)});
    if (row.letter) {
      table.letters += row.letter;
      if (row.value) table.letters += ':';
    }
  }
  table.longs.push_back({nullptr, 0, nullptr, 0});
  return table;
}

const OptionRow *FindRow(int code) {
  for (size_t i = 0; i < std::size(kRows); ++i) {
    if (OptionCode(i) == code) return &kRows[i];
  }
  return nullptr;
}

// The seconds options, once all are read: the range they make, or false
// with the reason.
bool SettleTimes(Parsing *p) {
  Options *o = p->options;
  if (!o->has_times) return true;
  if (o->has_frames) return Refuse(p, _("--frames and --start, --duration or --end exclude each other"));
  if (p->has_duration && o->end_us != kToTheEndUs) {
    return Refuse(p, _("--duration and --end exclude each other"));
  }
  if (p->has_duration) o->end_us = o->start_us + p->duration_us;
  if (o->end_us != kToTheEndUs && o->end_us <= o->start_us) {
    return Refuse(p, _("--end must come after --start"));
  }
  return true;
}

// The size given one way only.
bool SettleSize(Parsing *p) {
  if (p->has_size && p->has_side) {
    return Refuse(p, _("--size and --width or --height exclude each other: give the size one way"));
  }
  return true;
}

// The colours chosen one way.
bool SettlePalette(Parsing *p) {
  if (p->has_colors && p->fixed_palette) {
    return Refuse(p, _("--colors chooses the colours for the clip; not with --palette fixed"));
  }
  return true;
}

// INPUT and OUTPUT.gif, the two words left after the options.
bool ReadNames(int argc, char **argv, Parsing *p) {
  const int left = argc - optind;
  if (left != 2) {
    return Refuse(p, left < 2 ? _("expected INPUT and OUTPUT.gif")
                              : _("too many arguments: expected INPUT and OUTPUT.gif"));
  }
  Options *o = p->options;
  o->input = argv[optind];
  o->output = argv[optind + 1];
  if (o->input.empty() || o->output.empty()) {
    return Refuse(p, _("INPUT and OUTPUT.gif must not be empty"));
  }
  if (o->output.size() >= kSaveNameBytes) {
    return Refuse(p, Format(_("the output path is longer than %zu bytes"), kSaveNameBytes - 1));
  }
  return true;
}

// The unknown option getopt stopped at, with what may have been meant.
std::string UnknownOption(int argc, char **argv) {
  // GNU getopt leaves the offending word just before optind, or at optind
  // while letters of a word of letters are still to be read.
  const char *word = argv[optind - 1];
  const char *at = optind < argc ? argv[optind] : nullptr;
  if (optopt && at && at[0] == '-' && at[1] != '-' && std::strchr(at + 1, optopt)) word = at;
  const std::string suggestion = SuggestOption(word);
  if (!suggestion.empty()) {
    return Format(_("unknown option %s; did you mean %s?"), word, suggestion.c_str());
  }
  return optopt ? Format(_("unknown option -%c"), static_cast<char>(optopt))
                : Format(_("unknown option %s"), word);
}

}  // namespace

std::span<const OptionRow> OptionRows() { return kRows; }

ParseResult ParseOptions(int argc, char **argv, Options *options, std::string *error) {
  static const GetoptTable table = MakeGetoptTable();
  *options = Options();
  Parsing parsing{options, error};
  optind = 0;  // restart getopt, so the parser can run more than once
  opterr = 0;  // messages are ours
  for (;;) {
    const int code = getopt_long(argc, argv, table.letters.c_str(), table.longs.data(), nullptr);
    if (code == -1) break;
    if (code == ':') {
      if (const OptionRow *row = FindRow(optopt)) {
        *error = Format(_("--%s needs a value"), row->name);
      }
      return ParseResult::kUsageError;
    }
    const OptionRow *row = code == '?' ? nullptr : FindRow(code);
    if (!row) {
      *error = UnknownOption(argc, argv);
      return ParseResult::kUsageError;
    }
    if (!row->read(optarg, *row, &parsing)) return ParseResult::kUsageError;
    if (parsing.stop != ParseResult::kRun) return parsing.stop;
  }
  if (!SettleTimes(&parsing) || !SettleSize(&parsing) || !SettlePalette(&parsing) ||
      !ReadNames(argc, argv, &parsing)) {
    return ParseResult::kUsageError;
  }
  return ParseResult::kRun;
}
