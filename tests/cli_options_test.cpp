#include "cli/options/options.h"

#include <gtest/gtest.h>
#include <string>

#include <vector>

namespace {

// Options and error are both kept whatever the result; a test should read the options only once
// the result is known to be kRun.
struct Parsed {
  ParseResult result;
  Options options;
  std::string error;
};

Parsed Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "vantrel");
  std::vector<char *> argv;
  argv.reserve(args.size() + 1);
  for (std::string &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  Parsed p;
  p.result = ParseOptions(static_cast<int>(args.size()), argv.data(), &p.options, &p.error);
  return p;
}

TEST(CliOptionsTest, Defaults) {
  const Parsed p = Parse({"in.avi", "out.gif"});
  // Stops here on failure, as the values below mean nothing for a line that was rejected.
  ASSERT_EQ(p.result, ParseResult::kRun);
  EXPECT_EQ(p.options.input, "in.avi");
  EXPECT_EQ(p.options.output, "out.gif");
  EXPECT_EQ(p.options.threshold, 127);
  // The export tests expect the same 0 in the GIF when --loop is not given.
  EXPECT_EQ(p.options.loop_count, 0);
  EXPECT_EQ(p.options.dither, Dither::kNone);
  EXPECT_FALSE(p.options.has_frames);
  EXPECT_EQ(p.options.rate, 0) << "the source's own rate";
  EXPECT_EQ(p.options.video_stream, 0);
  EXPECT_FALSE(p.options.quiet);
  EXPECT_FALSE(p.options.optimize);
  EXPECT_FALSE(p.options.stable_dither);
}

// Rates as N, N/D or decimals, reduced; the NTSC decimals are their exact
// fractions, other decimals exactly what they say. Terms above 65535 become
// the nearest fraction whose terms fit.
TEST(CliOptionsTest, RatesAreExactFractions) {
  // The rate is the fraction rate/scale in frames per second, so 30000 over 1001 is about 29.97.
  struct Row {
    const char *text;
    int rate;
    int scale;
  };
  // 29.9 is no NTSC rate and stays 299/10, while 29.97 becomes 30000/1001 and not 2997/100.
  // 131070/2 fits because it is reduced to 65535/1 first. 65535/65536 cannot be reduced:
  // 65534/65535 lies about 2e-10 from it, much closer than 1/1, which is off by 1.5e-5.
  const Row kRows[] = {
      {"25", 25, 1},
      {"30/1", 30, 1},
      {"60/2", 30, 1},
      {"30000/1001", 30000, 1001},
      {"29.97", 30000, 1001},
      {"23.976", 24000, 1001},
      {"59.94", 60000, 1001},
      {"119.88", 40999, 342},  // 120000/1001 within 3e-7 %
      {"14.985", 15000, 1001},
      {"12.5", 25, 2},
      {"29.9", 299, 10},
      {"30.0", 30, 1},
      {"0.5", 1, 2},
      {"65535", 65535, 1},
      {"131070/2", 65535, 1},
      {"65535/65536", 65534, 65535},  // the nearest fraction with terms that fit
  };
  for (const Row &r : kRows) {
    SCOPED_TRACE(r.text);
    const Parsed p = Parse({"--rate", r.text, "a", "b"});
    ASSERT_EQ(p.result, ParseResult::kRun) << p.error;
    EXPECT_EQ(p.options.rate, r.rate);
    EXPECT_EQ(p.options.scale, r.scale);
  }
  const Parsed p = Parse({"-r", "50", "--stream", "2", "a", "b"});
  EXPECT_EQ(p.options.rate, 50);
  EXPECT_EQ(p.options.video_stream, 2);
}

TEST(CliOptionsTest, AcceptedValues) {
  // Mixes the forms on purpose: options after the input, a value joined with =, short names, and
  // -1 as a value that must not be taken for an option.
  const Parsed p =
      Parse({"--threshold", "-1", "in.avi", "--loop=256", "-d", "light", "--frames", "10-20", "-q",
             "--optimize", "--stable-dither", "--threads", "64", "out.gif"});
  ASSERT_EQ(p.result, ParseResult::kRun) << p.error;
  EXPECT_EQ(p.options.threshold, -1);
  EXPECT_EQ(p.options.loop_count, 256);
  EXPECT_EQ(p.options.dither, Dither::kLight);
  EXPECT_TRUE(p.options.has_frames);
  EXPECT_EQ(p.options.first_frame, 10);
  EXPECT_EQ(p.options.last_frame, 20);
  EXPECT_TRUE(p.options.quiet);
  EXPECT_TRUE(p.options.optimize);
  EXPECT_TRUE(p.options.stable_dither);
  EXPECT_EQ(p.options.threads, 64);
  // 0 lies outside the range --threads accepts, 1 to 64, so it can only mean that the option was
  // not given.
  EXPECT_EQ(Parse({"a", "b"}).options.threads, 0);  // the export chooses
  EXPECT_TRUE(Parse({"-O", "a", "b"}).options.optimize);
  // 256 is the highest threshold accepted; 257 is among the errors below.
  EXPECT_EQ(Parse({"-t", "256", "-d", "full", "-f", "3-3", "a", "b"}).options.last_frame, 3);
  // Neither needs an input or an output, though without them an ordinary line is a usage error.
  EXPECT_EQ(Parse({"--help"}).result, ParseResult::kHelp);
  EXPECT_EQ(Parse({"--version"}).result, ParseResult::kVersion);
}

// --frames takes a range, one frame, an open end or an open start; --dither
// takes its modes in any case, and the kernels' own names.
TEST(CliOptionsTest, FrameRangesAndDitherNames) {
  // A single number sets both ends, so 5 means frame 5 alone, while -5 is an open start and means
  // frames 0 to 5, not a negative number.
  struct FramesRow {
    const char *text;
    int first, last;  // last kToTheEnd: the file's last frame
  };
  // clang-format off
  constexpr FramesRow kFrames[] = {
      {"10-20", 10, 20}, {"5", 5, 5}, {"5-", 5, kToTheEnd}, {"-5", 0, 5}, {"0-", 0, kToTheEnd},
      {"7-7", 7, 7},
  };
  // clang-format on
  for (const FramesRow &r : kFrames) {
    SCOPED_TRACE(r.text);
    const Parsed p = Parse({"--frames", r.text, "a", "b"});
    ASSERT_EQ(p.result, ParseResult::kRun) << p.error;
    // Needed beside the two ends, as "0-" gives a range that covers the whole file yet still
    // counts as asked for.
    EXPECT_TRUE(p.options.has_frames);
    EXPECT_EQ(p.options.first_frame, r.first);
    EXPECT_EQ(p.options.last_frame, r.last);
  }
  struct DitherRow {
    const char *text;
    Dither dither;
  };
  constexpr DitherRow kDither[] = {
      {"none", Dither::kNone}, {"NONE", Dither::kNone}, {"Light", Dither::kLight},
      {"fs", Dither::kLight},  {"FS", Dither::kLight},  {"full", Dither::kFull},
      {"Full", Dither::kFull}, {"jjn", Dither::kFull},  {"JJN", Dither::kFull},
  };
  for (const DitherRow &r : kDither) {
    SCOPED_TRACE(r.text);
    const Parsed p = Parse({"--dither", r.text, "a", "b"});
    ASSERT_EQ(p.result, ParseResult::kRun) << p.error;
    EXPECT_EQ(p.options.dither, r.dither);
  }
}

// Times as the ffmpeg tool writes them, to the microsecond; the colour key
// in its three spellings, with or without its two numbers; sizes.
TEST(CliOptionsTest, TimesKeysAndSizes) {
  struct TimeRow {
    const char *text;
    int64_t us;
  };
  // clang-format off
  constexpr TimeRow kTimes[] = {
      {"0", 0},           {"1.5", 1500000},     {"90", 90000000},
      {"1:05", 65000000}, {"01:02.5", 62500000}, {"1:00:00.000001", 3600000001},
  };
  // clang-format on
  for (const TimeRow &r : kTimes) {
    SCOPED_TRACE(r.text);
    const Parsed p = Parse({"--start", r.text, "a", "b"});
    ASSERT_EQ(p.result, ParseResult::kRun) << p.error;
    EXPECT_TRUE(p.options.has_times);
    EXPECT_EQ(p.options.start_us, r.us);
    EXPECT_EQ(p.options.end_us, kToTheEndUs);
  }
  const Parsed duration = Parse({"--duration", "2", "--start", "1.5", "a", "b"});
  ASSERT_EQ(duration.result, ParseResult::kRun) << duration.error;
  EXPECT_EQ(duration.options.start_us, 1500000);
  EXPECT_EQ(duration.options.end_us, 3500000) << "counted from --start, wherever given";
  EXPECT_EQ(Parse({"--end", "0:03", "a", "b"}).options.end_us, 3000000);

  struct KeyRow {
    const char *text;
    uint32_t rgb;
    double similarity, blend;
  };
  const ColorKey defaults;
  const KeyRow kKeys[] = {
      {"00ff00", 0x00FF00, defaults.similarity, defaults.blend},
      {"#00B140", 0x00B140, defaults.similarity, defaults.blend},
      {"0x102030:0.3", 0x102030, 0.3, defaults.blend},
      {"0X102030:0.3:0", 0x102030, 0.3, 0},
      {"ffffff:1:1", 0xFFFFFF, 1, 1},
  };
  for (const KeyRow &r : kKeys) {
    SCOPED_TRACE(r.text);
    const Parsed p = Parse({"--key", r.text, "a", "b"});
    ASSERT_EQ(p.result, ParseResult::kRun) << p.error;
    EXPECT_TRUE(p.options.key.on);
    EXPECT_EQ(p.options.key.rgb, r.rgb);
    EXPECT_DOUBLE_EQ(p.options.key.similarity, r.similarity);
    EXPECT_DOUBLE_EQ(p.options.key.blend, r.blend);
  }
  EXPECT_FALSE(Parse({"a", "b"}).options.key.on);

  const Parsed width = Parse({"--width", "480", "a", "b"});
  EXPECT_EQ(width.options.width, 480);
  EXPECT_EQ(width.options.height, 0) << "from the aspect";
  const Parsed size = Parse({"--size", "320x65535", "a", "b"});
  EXPECT_EQ(size.options.width, 320);
  EXPECT_EQ(size.options.height, 65535);
  EXPECT_EQ(Parse({"--height", "1", "a", "b"}).options.height, 1);
  const Parsed sides = Parse({"--width", "20", "--height", "10", "a", "b"});
  EXPECT_EQ(sides.result, ParseResult::kRun) << "two sides are one way";
  EXPECT_EQ(Parse({"--threshold", "-1", "a", "b"}).options.threshold, -1);

  struct BytesRow {
    const char *text;
    int64_t bytes;
  };
  // clang-format off
  constexpr BytesRow kBytes[] = {
      {"1", 1},             {"500M", 500'000'000}, {"8G", 8'000'000'000},
      {"8gb", 8'000'000'000}, {"64k", 64'000},     {"2T", 2'000'000'000'000},
  };
  // clang-format on
  for (const BytesRow &r : kBytes) {
    SCOPED_TRACE(r.text);
    const Parsed p = Parse({"--copy-limit", r.text, "a", "b"});
    ASSERT_EQ(p.result, ParseResult::kRun) << p.error;
    EXPECT_EQ(p.options.copy_limit, r.bytes);
  }
  EXPECT_EQ(Parse({"a", "b"}).options.copy_limit, kDefaultSpoolLimit);
}

TEST(CliOptionsTest, UsageErrorsSayWhatIsWrong) {
  const std::string long_name(1024, 'x');
  struct Row {
    std::vector<std::string> args;
    const char *error_part;
  };
  const Row kRows[] = {
      {{"--threshold", "257", "a", "b"}, "--threshold"},
      {{"--threshold", "-2", "a", "b"}, "--threshold"},
      {{"--threshold", "12x", "a", "b"}, "'12x'"},
      {{"--threshold", "", "a", "b"}, "--threshold"},
      {{"--loop", "-1", "a", "b"}, "--loop"},
      {{"--loop", "99999999999999999999", "a", "b"}, "--loop"},
      {{"--dither", "heavy", "a", "b"}, "none, light (fs) or full (jjn)"},
      {{"--dither", "", "a", "b"}, "--dither"},
      {{"--frames", "20-10", "a", "b"}, "--frames"},
      {{"--frames", "-", "a", "b"}, "--frames"},
      {{"--frames", "", "a", "b"}, "--frames"},
      {{"--frames", "x-", "a", "b"}, "--frames"},
      {{"--frames", "-x", "a", "b"}, "--frames"},
      {{"--frames", "1--2", "a", "b"}, "--frames"},
      {{"--rate", "0", "a", "b"}, "--rate wants a positive rate"},
      {{"--rate", "-25", "a", "b"}, "--rate"},
      {{"--rate", "0/5", "a", "b"}, "--rate"},
      {{"--rate", "25/0", "a", "b"}, "--rate"},
      {{"--rate", "0.0", "a", "b"}, "--rate"},
      {{"--rate", "25fps", "a", "b"}, "'25fps'"},
      {{"--rate", "2.", "a", "b"}, "--rate"},
      {{"--rate", "1/2/3", "a", "b"}, "--rate"},
      {{"--rate", "3000000000", "a", "b"}, "--rate"},
      {{"--rate", "65536", "a", "b"}, "--rate wants at most 65535 frames per second, not '65536'"},
      {{"--rate", "65535.5", "a", "b"}, "at most 65535 frames per second"},
      {{"--rate", "2147483647", "a", "b"}, "at most 65535 frames per second"},
      {{"a", "b", "--rate"}, "--rate needs a value"},
      {{"--stream", "-1", "a", "b"}, "--stream"},
      {{"--stream", "one", "a", "b"}, "--stream"},
      {{"a", "b", "--stream"}, "--stream needs a value"},
      {{"--threads", "0", "a", "b"}, "--threads wants a whole number from 1 to 64, not '0'"},
      {{"--threads", "65", "a", "b"}, "--threads"},
      {{"a", "b", "--loop"}, "--loop needs a value"},
      {{"--start", "-1", "a", "b"}, "--start wants a time"},
      {{"--start", "1s", "a", "b"}, "'1s'"},
      {{"--start", "", "a", "b"}, "--start"},
      {{"--start", "1:2:3:4", "a", "b"}, "--start"},
      {{"--end", "x", "a", "b"}, "--end wants a time"},
      {{"--duration", "0", "a", "b"}, "--duration wants a time above 0"},
      {{"--start", "2", "--end", "2", "a", "b"}, "--end must come after --start"},
      {{"--duration", "1", "--end", "2", "a", "b"}, "--duration and --end exclude each other"},
      {{"--frames", "1-2", "--start", "1", "a", "b"}, "--frames and --start"},
      {{"--key", "green", "a", "b"}, "--key wants COLOR[:SIMILARITY[:BLEND]]"},
      {{"--key", "00ff0", "a", "b"}, "--key"},
      {{"--key", "00ff00:0", "a", "b"}, "--key"},
      {{"--key", "00ff00:0.2:1.5", "a", "b"}, "--key"},
      {{"--key", "00ff00:0.2:", "a", "b"}, "--key"},
      {{"--key", "00ff00:-0.2", "a", "b"}, "--key"},
      {{"--width", "0", "a", "b"}, "--width wants a whole number from 1 to 65535"},
      {{"--width", "65536", "a", "b"}, "--width"},
      {{"--height", "x", "a", "b"}, "--height wants a whole number from 1 to 65535"},
      {{"--size", "320", "a", "b"}, "--size wants WxH"},
      {{"--size", "320x0", "a", "b"}, "--size"},
      {{"--size", "x240", "a", "b"}, "--size"},
      // Digits alone: no sign or space a C library would pass over.
      {{"--size", " 5x5", "a", "b"}, "--size wants WxH"},
      {{"--size", "+5x+5", "a", "b"}, "--size wants WxH"},
      {{"--size", "5x 5", "a", "b"}, "--size wants WxH"},
      {{"--threshold", "+5", "a", "b"}, "'+5'"},
      {{"--threads", " 3", "a", "b"}, "--threads"},
      {{"--width", "0x10", "a", "b"}, "--width"},
      {{"--loop", "3 ", "a", "b"}, "--loop"},
      // One way of giving the size, in either order.
      {{"--width", "320", "--size", "10x10", "a", "b"}, "--size and --width or --height"},
      {{"--size", "10x10", "--width", "320", "a", "b"}, "give the size one way"},
      {{"--size", "10x10", "--height", "3", "a", "b"}, "give the size one way"},
      {{"--copy-limit", "0", "a", "b"}, "--copy-limit wants a size"},
      {{"--copy-limit", "-1G", "a", "b"}, "--copy-limit"},
      {{"--copy-limit", "1.5G", "a", "b"}, "--copy-limit"},
      {{"--copy-limit", "8P", "a", "b"}, "--copy-limit"},
      {{"--copy-limit", "G", "a", "b"}, "--copy-limit"},
      {{"--copy-limit", "99999999999T", "a", "b"}, "--copy-limit"},
      {{"--palette", "adaptive", "a", "b"}, "--palette wants fixed or clip, not 'adaptive'"},
      {{"--colors", "1", "a", "b"}, "--colors wants a whole number from 2 to 256, not '1'"},
      {{"--colors", "257", "a", "b"}, "--colors wants a whole number from 2 to 256"},
      {{"--palette", "fixed", "--colors", "8", "a", "b"}, "not with --palette fixed"},
      {{"--colors", "8", "--palette=fixed", "a", "b"}, "not with --palette fixed"},
      {{"--bogus", "a", "b"}, "unknown option --bogus"},
      {{"-x", "a", "b"}, "unknown option -x"},
      {{"a"}, "expected INPUT and OUTPUT.gif"},
      {{}, "expected INPUT and OUTPUT.gif"},
      {{"a", "b", "c"}, "too many arguments"},
      {{"a", long_name}, "longer than 1023 bytes"},
  };
  for (const Row &row : kRows) {
    const Parsed p = Parse(row.args);
    SCOPED_TRACE(row.error_part);
    EXPECT_EQ(p.result, ParseResult::kUsageError);
    EXPECT_NE(p.error.find(row.error_part), std::string::npos) << p.error;
    EXPECT_EQ(p.error.find('\n'), std::string::npos);
  }
  EXPECT_EQ(Parse({"a", std::string(1023, 'x')}).result, ParseResult::kRun);
}

// The palette: fixed by default; clip chooses the colours, at most 256
// entries unless --colors says fewer, which alone means clip too.
TEST(CliOptionsTest, PaletteAndColours) {
  struct Row {
    std::vector<std::string> args;
    bool clip;
    int colors;
  };
  const Row kRows[] = {
      {{}, false, 256},
      {{"--palette", "fixed"}, false, 256},
      {{"--palette", "clip"}, true, 256},
      {{"--palette=clip", "--colors", "2"}, true, 2},
      {{"--colors", "64"}, true, 64},
      {{"--colors=256", "--palette", "clip"}, true, 256},
  };
  for (const Row &r : kRows) {
    std::vector<std::string> args = r.args;
    args.insert(args.end(), {"a", "b"});
    const Parsed p = Parse(args);
    ASSERT_EQ(p.result, ParseResult::kRun) << p.error;
    EXPECT_EQ(p.options.clip_palette, r.clip);
    EXPECT_EQ(p.options.colors, r.colors);
  }
}

// --no-loop asks for no loop block, with a count the editor's trackbar
// never gives; it and --loop exclude each other. -t given is told apart from
// the default threshold.
TEST(CliOptionsTest, LoopsAndTheThresholdGiven) {
  EXPECT_EQ(Parse({"--no-loop", "a", "b"}).options.loop_count, kNoLoopBlock);
  EXPECT_LT(kNoLoopBlock, kLoopCountRange.low);
  EXPECT_EQ(Parse({"-l", "3", "a", "b"}).options.loop_count, 3);
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{"--no-loop", "--loop", "3", "a", "b"},
        std::vector<std::string>{"-l", "0", "--no-loop", "a", "b"}}) {
    const Parsed p = Parse(args);
    EXPECT_EQ(p.result, ParseResult::kUsageError);
    EXPECT_EQ(p.error, "--loop and --no-loop exclude each other");
  }
  EXPECT_FALSE(Parse({"a", "b"}).options.threshold_given);
  const Parsed given = Parse({"-t", "127", "a", "b"});
  EXPECT_TRUE(given.options.threshold_given);
  EXPECT_EQ(given.options.threshold, 127);
}

// An unknown option names the nearest of ours, or ours for another tool's
// usual spelling; nothing when none is near.
TEST(CliOptionsTest, UnknownOptionsNameWhatWasMeant) {
  struct Row {
    std::vector<std::string> args;
    const char *error;
  };
  const Row kRows[] = {
      {{"--widht", "480"}, "unknown option --widht; did you mean --width?"},
      {{"--hieght", "480"}, "unknown option --hieght; did you mean --height?"},
      {{"--treshold", "3"}, "unknown option --treshold; did you mean --threshold?"},
      {{"--dihter", "fs"}, "unknown option --dihter; did you mean --dither?"},
      {{"--fraems", "2"}, "unknown option --fraems; did you mean --frames?"},
      {{"-widht", "480"}, "unknown option -widht; did you mean --width?"},
      {{"--loopcount", "3"}, "unknown option --loopcount; did you mean --loop?"},
      {{"--loopcount=3"}, "unknown option --loopcount=3; did you mean --loop?"},
      {{"--no-loopcount"}, "unknown option --no-loopcount; did you mean --no-loop?"},
      {{"--resize", "480x270"}, "unknown option --resize; did you mean --size?"},
      {{"--resize-width", "480"}, "unknown option --resize-width; did you mean --width?"},
      {{"-ss", "2"}, "unknown option -ss; did you mean --start?"},
      {{"-s", "480x270"}, "unknown option -s; did you mean --size?"},
      {{"-qss", "2"}, "unknown option -s"},
      {{"-O3"}, "unknown option -O3; did you mean -O?"},
      {{"--colours", "8"}, "unknown option --colours; did you mean --colors?"},
      {{"--interlace"}, "unknown option --interlace"},
      {{"--xyz"}, "unknown option --xyz"},
      {{"-x"}, "unknown option -x"},
  };
  for (const Row &row : kRows) {
    std::vector<std::string> args = {"a"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    args.push_back("b");
    const Parsed p = Parse(args);
    EXPECT_EQ(p.result, ParseResult::kUsageError);
    EXPECT_EQ(p.error, row.error);
  }
}

}  // namespace
