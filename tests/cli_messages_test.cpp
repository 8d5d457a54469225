// What vantrel prints in the user's language: the export's own words, with
// their English rendering unless the locale is Japanese, and the host's own
// lines where it knows more.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli/texts/export_texts.h"
#include "cli/texts/report.h"
#include "support/cli_harness.h"
#include "support/cp932.h"
#include "support/export_messages.h"

namespace {

// Every text the export shows has an English rendering, the two with
// numbers included; anything else has none.
TEST(EnglishMessageTest, EveryExportTextHasOne) {
  struct Row {
    std::string text;  // UTF-8
    std::string english;
  };
  std::vector<Row> rows;
  for (const expected::Message &m :
       {expected::kInternalError1, expected::kInternalError2, expected::kOpenSourceFailed,
        expected::kNot32Bit, expected::kBadFrameRate, expected::kNoSelection,
        expected::kOpenOutputFailed, expected::kOutOfMemory, expected::kWriteFailed,
        expected::kStopped}) {
    rows.push_back({m.text, m.english});
  }
  rows.push_back({expected::FrameFailed(12), expected::FrameFailedEnglish(12)});
  rows.push_back({expected::Completed(3, 47), expected::CompletedEnglish(3, 47)});
  for (const Row &r : rows) {
    SCOPED_TRACE(r.english);
    EXPECT_EQ(EnglishMessage(Cp932(r.text).c_str()), r.english);
  }
  EXPECT_EQ(EnglishMessage(Cp932("出力しました").c_str()), "");
  EXPECT_EQ(EnglishMessage("no.12 and more"), "");
  EXPECT_EQ(EnglishMessage(nullptr), "");
}

// One choice of language for every line: the export's messages go without
// their English exactly when vantrel's own lines are Japanese, whichever of
// LANGUAGE, LC_ALL, LC_MESSAGES and LANG chose it.
TEST(CliMessagesTest, OneLanguageForEveryLine) {
  const std::string missing = (NewFolder("language") / "missing" / "out.gif").string();
  struct Row {
    std::vector<std::string> environment;
    bool japanese;
  };
  const Row kRows[] = {
      {{"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}, false},
      {{"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG=ja_JP.UTF-8"}, true},
      {{"LANGUAGE=en", "LC_ALL", "LC_MESSAGES", "LANG=ja_JP.UTF-8"}, false},
      {{"LANGUAGE=en", "LC_ALL=ja_JP.UTF-8", "LC_MESSAGES", "LANG"}, false},
      {{"LANGUAGE=ja", "LC_ALL", "LC_MESSAGES", "LANG=en_US.UTF-8"}, true},
      {{"LANGUAGE", "LC_ALL", "LC_MESSAGES=ja_JP.UTF-8", "LANG=en_US.UTF-8"}, true},
      {{"LANGUAGE=ja", "LC_ALL=C", "LC_MESSAGES", "LANG=ja_JP.UTF-8"}, false},
  };
  const expected::Message &failed = expected::kOpenOutputFailed;
  for (const Row &r : kRows) {
    std::string environment;
    for (const std::string &e : r.environment) environment += e + " ";
    SCOPED_TRACE(environment);
    const RunResult run = WaitForVantrel(StartVantrel(
        {MakeClip("language.avi", "-c:v rawvideo -pix_fmt bgra"), missing}, 0, 0, r.environment));
    const std::string told = r.japanese ? "' を作成できません: " : "cannot create '";
    const std::string message =
        r.japanese ? failed.text : failed.text + std::string(" (") + failed.english + ")";
    EXPECT_NE(run.err.find(told), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("vantrel: " + message + "\n"), std::string::npos) << run.err;
  }
}

std::string BgraClip() { return MakeClip("bgra.avi", "-c:v rawvideo -pix_fmt bgra"); }

std::string NoAlphaClip() {
  const fs::path path = ScratchFolder() / "opaque.mp4";
  if (!fs::exists(path)) {
    EXPECT_TRUE(RunFfmpeg("-f lavfi -i testsrc2=s=32x24:r=30 -frames:v 5 -pix_fmt yuv420p '" +
                          path.string() + "'"));
  }
  return path.string();
}

// The line after the completion message: the frames and their size, the
// delays as the export writes them, the size in decimal units as file
// managers show it, rounded at each unit's edge (none for a pipe), and the
// time taken.
TEST(CompletionSummaryTest, SizesLengthAndTimeTaken) {
  struct Row {
    int frames, rate, scale;
    int64_t bytes;
    double seconds;
    const char *times;
    const char *expected;
  };
  constexpr Row kRows[] = {
      {1, 30, 1, 999, -1, "", "wrote a.gif: 1 frame of 320 x 240, 0.03 s, 999 bytes"},
      {6, 30000, 1001, 1000, -1, "", "wrote a.gif: 6 frames of 320 x 240, 0.20 s, 1 kB"},
      {45, 30, 1, 46499, -1, "", "wrote a.gif: 45 frames of 320 x 240, 1.50 s, 46 kB"},
      {2, 1, 1, 999499, -1, "", "wrote a.gif: 2 frames of 320 x 240, 2.00 s, 999 kB"},
      {2, 1, 1, 999500, -1, "", "wrote a.gif: 2 frames of 320 x 240, 2.00 s, 1.0 MB"},
      {2, 1, 1, 11975488, -1, "", "wrote a.gif: 2 frames of 320 x 240, 2.00 s, 12.0 MB"},
      {2, 1, 1, 2600000000, -1, "", "wrote a.gif: 2 frames of 320 x 240, 2.00 s, 2600.0 MB"},
      {2, 1, 1, -1, -1, "", "wrote a.gif: 2 frames of 320 x 240, 2.00 s"},
      {2, 1, 1, 1000, 0.04, "", "wrote a.gif: 2 frames of 320 x 240, 2.00 s, 1 kB, in 0.04 s"},
      {1800, 30, 1, 141600000, 83.26, "1.000-61.000 s of the input",
       "wrote a.gif: 1800 frames of 320 x 240, 60.00 s (1.000-61.000 s of the input), 141.6 MB, "
       "in 83.3 s"},
      {2, 1, 1, -1, 1.25, "", "wrote a.gif: 2 frames of 320 x 240, 2.00 s, in 1.2 s"},
  };
  for (const Row &r : kRows) {
    Summary summary;
    summary.name = "a.gif";
    summary.frames = r.frames;
    summary.width = 320;
    summary.height = 240;
    summary.rate = r.rate;
    summary.scale = r.scale;
    summary.bytes = r.bytes;
    summary.times = r.times;
    summary.seconds = r.seconds;
    EXPECT_EQ(CompletionSummary(summary), r.expected);
  }
  // A large file gets a hint, from 10 MB on.
  EXPECT_EQ(DescribeLargeOutput("a.gif", 9'999'999), "");
  EXPECT_EQ(DescribeLargeOutput("a.gif", 141'600'000),
            "hint: 'a.gif' is large (141.6 MB): --optimize (-O) writes each frame after the first "
            "as only what changed, and --width W scales the frames down");
}

// The line after the completion message as vantrel writes it in Japanese.
std::string WroteLineJapanese(const std::string &name, int frames, const char *length,
                              uintmax_t bytes) {
  return name + " を書き出しました: " + std::to_string(frames) + " フレーム (" +
         std::to_string(kClipWidth) + " x " + std::to_string(kClipHeight) + ")、" + length +
         " 秒、" + std::to_string((bytes + 500) / 1000) + " kB\n";
}

// No line is in English alone: each has a word of Japanese.
testing::AssertionResult EveryLineJapanese(const std::string &text) {
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end - at);
    if (std::none_of(line.begin(), line.end(), [](char c) { return c & 0x80; })) {
      return testing::AssertionFailure() << "a line in English: [" << line << "]";
    }
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return testing::AssertionSuccess();
}

// The same runs in an English and a Japanese locale, stdout and stderr
// exactly: a success, warnings and failures. In English the export's words
// are followed by their English; in Japanese every line vantrel writes
// itself is Japanese too, down to the system's reasons.
TEST(CliMessagesTest, EnglishAndJapaneseLocales) {
  const std::string clip = BgraClip();
  const fs::path folder = NewFolder("messages");
  const std::string gif = (folder / "out.gif").string();
  const std::string png = (folder / "out.png").string();
  const std::string missing = (folder / "missing" / "out.gif").string();
  const std::string no_input = (folder / "missing.avi").string();
  const std::string opaque = NoAlphaClip();
  struct Row {
    const char *name;
    std::vector<std::string> args;
    // "{wrote}": the summary line, for the frames and length below.
    std::string out_english, err_english;
    std::string out_japanese, err_japanese;
    int frames = 0;
    const char *length = "";
  };
  // The export's words followed by their English rendering, as vantrel
  // prints them outside a Japanese locale.
  auto with_english = expected::LinesWithEnglish;
  const std::string done = expected::Completed(0, 5);
  const std::string done_english = with_english(done, expected::CompletedEnglish(0, 5));
  const std::string opaque_done = expected::Completed(0, 4);
  const std::string opaque_done_english =
      with_english(opaque_done, expected::CompletedEnglish(0, 4));
  const expected::Message &no_output = expected::kOpenOutputFailed;
  const expected::Message &no_source = expected::kOpenSourceFailed;
  // clang-format off
  const Row kRows[] = {
      {"success", {"--frames", "0-5", clip, gif}, done_english + "\n{wrote}", "", done + "\n{wrote}",
       "", 6, "0.20"},
      {"quiet success", {"-q", "--frames", "0-5", clip, gif}, "", "", "", ""},
      {"an output not named .gif", {"--frames", "0-5", clip, png}, done_english + "\n{wrote}",
       "vantrel: warning: '" + png + "' does not end in .gif; it will hold a GIF\n",
       done + "\n{wrote}",
       "vantrel: 警告: '" + png + "' の名前は .gif で終わっていませんが、中身は GIF になります\n",
       6, "0.20"},
      {"an input without alpha", {opaque, gif}, opaque_done_english + "\n{wrote}",
       "vantrel: note: '" + opaque +
           "' has no alpha channel (yuv420p): every pixel is opaque, and so is the GIF; --key "
           "COLOR makes a colour transparent\n",
       opaque_done + "\n{wrote}",
       "vantrel: 注意: '" + opaque +
           "' にはアルファチャンネルがありません (yuv420p)。すべての画素が不透明なので、GIF "
           "も不透明になります。--key COLOR で特定の色を透明にできます\n",
       5, "0.16"},
      {"a threshold on an input without alpha, as another tool's duration", {"-t", "3", opaque, gif},
       opaque_done_english + "\n{wrote}",
       "vantrel: warning: '" + opaque +
           "' has no alpha channel (yuv420p), so --threshold (-t) 3 changes nothing: every pixel "
           "is opaque; for a duration in seconds, give --duration 3\n",
       opaque_done + "\n{wrote}",
       "vantrel: 警告: '" + opaque +
           "' にはアルファチャンネルがない (yuv420p) ため、--threshold (-t) 3 は何も変えません。"
           "すべての画素が不透明です。秒数で長さを指定するには --duration 3 を使ってください\n",
       5, "0.16"},
      {"--stable-dither without --dither", {"--stable-dither", "--frames", "0-5", clip, gif},
       done_english + "\n{wrote}",
       "vantrel: warning: --stable-dither changes nothing without --dither\n", done + "\n{wrote}",
       "vantrel: 警告: --stable-dither は --dither がないと何も変えません\n", 6, "0.20"},
      {"a range past the end, quiet", {"-q", "--frames", "3-10", opaque, gif}, "",
       "vantrel: warning: frames 3-10 asked, but the input holds frames 0-4: writing frames 3-4\n",
       "",
       "vantrel: 警告: フレーム 3-10 が指定されましたが、入力にはフレーム 0-4 しかありません。"
       "フレーム 3-4 を書き出します\n"},
      {"an output folder that is not there", {clip, missing}, "",
       "vantrel: cannot create '" + missing + "': No such file or directory\nvantrel: " +
           with_english(no_output.text, no_output.english) + "\n",
       "",
       "vantrel: '" + missing + "' を作成できません: そのようなファイルやディレクトリはありません\n"
       "vantrel: " + no_output.text + "\n"},
      {"an input that is not there", {no_input, gif}, "",
       "vantrel: cannot open '" + no_input + "': No such file or directory\nvantrel: " +
           with_english(no_source.text, no_source.english) + "\n",
       "",
       "vantrel: '" + no_input + "' を開けません: そのようなファイルやディレクトリはありません\n"
       "vantrel: " + no_source.text + "\n"},
      {"a usage error", {"--threshold", "300", clip, gif}, "",
       "vantrel: --threshold wants a whole number from -1 to 256, not '300' (try --help)\n", "",
       "vantrel: --threshold の値 '300' は使えません。-1～256 の整数を指定してください "
       "(使い方は --help で表示できます)\n"},
  };
  // clang-format on
  for (const Row &r : kRows) {
    for (bool japanese : {false, true}) {
      SCOPED_TRACE(testing::Message() << r.name << (japanese ? ", Japanese" : ", English"));
      fs::remove(gif);
      fs::remove(png);
      const RunResult run =
          WaitForVantrel(StartVantrel(r.args, 0, 0, japanese ? kJapaneseLocale : kEnglishLocale));
      std::string out = japanese ? r.out_japanese : r.out_english;
      const size_t wrote = out.find("{wrote}");
      if (wrote != std::string::npos) {
        const std::string &output = r.args.back();
        const uintmax_t bytes = fs::file_size(output);
        out.replace(wrote, 7,
                    japanese ? WroteLineJapanese(output, r.frames, r.length, bytes)
                             : WroteLine(output, RepeatDelays({3, 3, 4}, r.frames), bytes));
      }
      EXPECT_EQ(WithoutTimeTaken(run.out), out) << Describe(run);
      if (!out.empty()) {
        EXPECT_NE(WithoutTimeTaken(run.out), run.out) << "the time taken ends the summary";
      }
      EXPECT_EQ(run.err, japanese ? r.err_japanese : r.err_english) << Describe(run);
      if (japanese) {
        EXPECT_TRUE(EveryLineJapanese(run.out));
        EXPECT_TRUE(EveryLineJapanese(run.err));
      }
    }
  }
}

// A large GIF written whole at the input's size gets a hint after its
// summary; with --optimize or a size asked for, or --quiet, none.
TEST(CliMessagesTest, ALargeFileGetsAHint) {
  const fs::path noise = ScratchFolder() / "noise.avi";
  if (!fs::exists(noise)) {
    ASSERT_TRUE(
        RunFfmpeg("-f lavfi -i \"nullsrc=s=1024x1024:r=10,geq=lum='random(1)*255':"
                  "cb='random(2)*255':cr='random(3)*255'\" -frames:v 12 -pix_fmt bgra "
                  "-c:v rawvideo '" +
                  noise.string() + "'"));
  }
  const std::string gif = (NewFolder("large") / "noise.gif").string();
  const std::string hint = "vantrel: hint: '" + gif + "' is large (";
  const RunResult whole = RunVantrel({noise.string(), gif});
  ASSERT_EQ(whole.exit_status, 0) << Describe(whole);
  ASSERT_GE(fs::file_size(gif), 10'000'000u);
  EXPECT_EQ(whole.err.rfind(hint, 0), 0u) << whole.err;
  for (const std::vector<std::string> &options :
       {std::vector<std::string>{"-O"}, std::vector<std::string>{"--height", "1000"},
        std::vector<std::string>{"-q"}}) {
    std::vector<std::string> args = options;
    args.insert(args.end(), {noise.string(), gif});
    const RunResult run = RunVantrel(args);
    EXPECT_EQ(run.exit_status, 0) << Describe(run);
    EXPECT_GE(fs::file_size(gif), 10'000'000u) << options[0];
    EXPECT_EQ(run.err, "") << options[0];
  }
}

// Lines come in the character set of the user's locale, the export's own
// messages and the system's reasons too: EUC-JP bytes under ja_JP.eucJP. A
// locale the system lacks (no system has Shift_JIS locales) is Japanese in
// UTF-8, as ever.
TEST(CliMessagesTest, LinesInTheLocalesCharacterSet) {
  const std::string clip = BgraClip();
  const fs::path folder = NewFolder("charset");
  const std::string gif = (folder / "out.gif").string();
  const std::string missing = (folder / "missing" / "out.gif").string();
  for (const char *lang : {"LANG=ja_JP.eucJP", "LANG=ja_JP.SJIS"}) {
    SCOPED_TRACE(lang);
    const std::vector<std::string> locale = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", lang};
    const char *charset =
        std::string(lang).find("eucJP") != std::string::npos ? "EUC-JP-MS" : "UTF-8";
    const RunResult done =
        WaitForVantrel(StartVantrel({"--frames", "0-5", clip, gif}, 0, 0, locale));
    EXPECT_EQ(done.exit_status, 0) << Describe(done);
    EXPECT_EQ(
        WithoutTimeTaken(Convert(done.out, charset, "UTF-8")),
        expected::Completed(0, 5) + "\n" + WroteLineJapanese(gif, 6, "0.20", fs::file_size(gif)));
    const RunResult failed = WaitForVantrel(StartVantrel({clip, missing}, 0, 0, locale));
    EXPECT_EQ(Convert(failed.err, charset, "UTF-8"),
              "vantrel: '" + missing +
                  "' を作成できません: そのようなファイルやディレクトリはありません\nvantrel: " +
                  expected::kOpenOutputFailed.text + "\n");
  }
}

// --help is Japanese under a Japanese locale: every option's text, and the
// paragraphs around them.
TEST(CliMessagesTest, HelpInTheUsersLanguage) {
  const RunResult english = WaitForVantrel(StartVantrel({"--help"}, 0, 0, kEnglishLocale));
  const RunResult japanese = WaitForVantrel(StartVantrel({"--help"}, 0, 0, kJapaneseLocale));
  EXPECT_EQ(english.out.rfind("Usage: vantrel [options] INPUT OUTPUT.gif\n", 0), 0u) << english.out;
  EXPECT_EQ(japanese.out.rfind("使い方: vantrel [オプション] INPUT OUTPUT.gif\n", 0), 0u)
      << japanese.out;
  // A Japanese locale the system does not have is Japanese all the same.
  const RunResult uninstalled = WaitForVantrel(
      StartVantrel({"--help"}, 0, 0, {"LANG", "LC_MESSAGES", "LC_ALL=ja_XX.UTF-8", "LANGUAGE"}));
  EXPECT_EQ(uninstalled.out, japanese.out);
  // The option lines, and the lines of prose: all but the examples'
  // command lines and the names of an option too long for its column.
  std::string prose;
  for (size_t at = 0; at < japanese.out.size();) {
    const size_t end = japanese.out.find('\n', at);
    const std::string line = japanese.out.substr(at, end - at);
    at = end + 1;
    const bool command = line.rfind("  vantrel ", 0) == 0;
    const bool names_alone =
        line.rfind("      --", 0) == 0 && line.find("  ", 8) == std::string::npos;
    if (!line.empty() && !command && !names_alone) prose += line + "\n";
  }
  EXPECT_TRUE(EveryLineJapanese(prose));
  for (size_t at = english.out.find(" --"); at != std::string::npos;
       at = english.out.find(" --", at + 1)) {
    const size_t end = english.out.find_first_not_of("abcdefghijklmnopqrstuvwxyz-", at + 3);
    const std::string name = english.out.substr(at + 1, end - at - 1);
    EXPECT_NE(japanese.out.find(name), std::string::npos) << name << " is not in the Japanese help";
  }
}

// Bytes of a name that steer a terminal are shown escaped, as ls shows
// them, in every line that names it; a name in UTF-8 stays as it is.
TEST(ShownTextTest, ControlBytesAreEscaped) {
  struct Row {
    std::string text;
    std::string shown;
  };
  const Row kRows[] = {
      {"clip.avi", "clip.avi"},
      {"クリップ.avi", "クリップ.avi"},
      {"a\033]0;owned\007b", "a\\033]0;owned\\007b"},
      {"line\nbreak\ttab\rreturn", "line\\nbreak\\ttab\\rreturn"},
      {"del\x7f", "del\\177"},
      {"c1 \xc2\x9b"
       "31m",
       "c1 \\302\\23331m"},
      {"raw \x9b"
       "31m",
       "raw \\23331m"},
      {"cut \xe3\x82", "cut \\343\\202"},
  };
  for (const Row &r : kRows) {
    SCOPED_TRACE(r.shown);
    EXPECT_EQ(ShownText(r.text), r.shown);
  }
}

TEST(CliMessagesTest, NamesThatSteerATerminalAreShownEscaped) {
  const fs::path folder = NewFolder("control_names");
  const std::string name = "a\033]0;owned\007b";
  const fs::path missing = folder / (name + ".avi");
  const RunResult refused = RunVantrel({missing.string(), (folder / "o.gif").string()});
  EXPECT_EQ(refused.exit_status, 1) << Describe(refused);
  EXPECT_NE(refused.err.find("a\\033]0;owned\\007b.avi"), std::string::npos) << refused.err;
  const fs::path gif = folder / (name + ".gif");
  const RunResult written =
      RunVantrel({"-f", "0-1", MakeClip("bgra.avi", "-c:v rawvideo -pix_fmt bgra"), gif.string()});
  EXPECT_EQ(written.exit_status, 0) << Describe(written);
  EXPECT_NE(written.out.find("wrote " + (folder / "a\\033]0;owned\\007b.gif").string()),
            std::string::npos)
      << written.out;
  for (const std::string &out : {refused.err, written.out, written.err}) {
    EXPECT_EQ(out.find('\033'), std::string::npos) << out;
    EXPECT_EQ(out.find('\007'), std::string::npos) << out;
  }
}

// A VANTREL_THREADS that is not a number of workers, or a VANTREL_MEMORY
// that is not a number of mebibytes, gets one warning line naming it, and
// the export goes on on the default.
TEST(CliMessagesTest, ABadThreadsOrMemoryVariableIsNamed) {
  const std::string clip = MakeClip("bgra.avi", "-c:v rawvideo -pix_fmt bgra");
  const std::string gif = (NewFolder("threads_variable") / "o.gif").string();
  struct Variable {
    const char *name;
    const char *says;
  };
  for (const Variable &variable : {Variable{"VANTREL_THREADS", "a number of workers from 1 to 64"},
                                   Variable{"VANTREL_MEMORY", "a number of mebibytes from 1"}}) {
    for (const char *value : {"x", "0", "-1", " 4", "4x"}) {
      SCOPED_TRACE(std::string(variable.name) + "=" + value);
      ChildSetup setup;
      setup.environment.push_back(std::string(variable.name) + "=" + value);
      const RunResult run = RunVantrel({"-q", "-f", "0-1", clip, gif}, setup);
      EXPECT_EQ(run.exit_status, 0) << Describe(run);
      EXPECT_EQ(run.err, std::string("vantrel: warning: ") + variable.name + "='" + value +
                             "' is not " + variable.says + "; ignored\n");
    }
    ChildSetup good;
    good.environment.push_back(std::string(variable.name) + "=300");
    EXPECT_EQ(RunVantrel({"-q", "-f", "0-1", clip, gif}, good).err, "");
  }
}

}  // namespace
