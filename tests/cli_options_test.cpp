#include "cli/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Parsed {
  ParseResult result;
  Options options;
  std::string error;
};

Parsed Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "vantrel");
  std::vector<char *> argv;
  for (std::string &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  Parsed p;
  p.result = ParseOptions(static_cast<int>(args.size()), argv.data(), &p.options, &p.error);
  return p;
}

TEST(CliOptionsTest, Defaults) {
  const Parsed p = Parse({"in.avi", "out.gif"});
  ASSERT_EQ(p.result, ParseResult::kRun);
  EXPECT_EQ(p.options.input, "in.avi");
  EXPECT_EQ(p.options.output, "out.gif");
  EXPECT_EQ(p.options.threshold, 127);
  EXPECT_EQ(p.options.loop_count, 0);
  EXPECT_EQ(p.options.dither, Dither::kNone);
  EXPECT_FALSE(p.options.has_frames);
  EXPECT_FALSE(p.options.quiet);
  EXPECT_FALSE(p.options.optimize);
}

TEST(CliOptionsTest, AcceptedValues) {
  const Parsed p = Parse({"--threshold", "-1", "in.avi", "--loop=256", "-d", "light",
                          "--frames", "10-20", "-q", "--optimize", "out.gif"});
  ASSERT_EQ(p.result, ParseResult::kRun) << p.error;
  EXPECT_EQ(p.options.threshold, -1);
  EXPECT_EQ(p.options.loop_count, 256);
  EXPECT_EQ(p.options.dither, Dither::kLight);
  EXPECT_TRUE(p.options.has_frames);
  EXPECT_EQ(p.options.first_frame, 10);
  EXPECT_EQ(p.options.last_frame, 20);
  EXPECT_TRUE(p.options.quiet);
  EXPECT_TRUE(p.options.optimize);
  EXPECT_TRUE(Parse({"-O", "a", "b"}).options.optimize);
  EXPECT_EQ(Parse({"-t", "256", "-d", "full", "-f", "3-3", "a", "b"}).options.last_frame, 3);
  EXPECT_EQ(Parse({"--help"}).result, ParseResult::kHelp);
  EXPECT_EQ(Parse({"--version"}).result, ParseResult::kVersion);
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
      {{"--dither", "heavy", "a", "b"}, "none, light or full"},
      {{"--frames", "20-10", "a", "b"}, "--frames"},
      {{"--frames", "5", "a", "b"}, "--frames"},
      {{"--frames", "-5", "a", "b"}, "--frames"},
      {{"--frames", "1-", "a", "b"}, "--frames"},
      {{"a", "b", "--loop"}, "--loop needs a value"},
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

}  // namespace
