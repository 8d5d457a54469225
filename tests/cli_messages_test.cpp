// What vantrel prints in the user's language: the export's own words, with
// their English rendering unless the locale is Japanese, and the host's own
// lines where it knows more.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "cli/message_text.h"
#include "cli/report.h"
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
        expected::kOpenOutputFailed, expected::kOutOfMemory, expected::kWriteFailed}) {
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

// The first of LC_ALL, LC_MESSAGES and LANG that is set and not empty decides.
TEST(JapaneseLocaleTest, TheFirstVariableSetDecides) {
  struct Row {
    const char *lc_all, *lc_messages, *lang;
    bool japanese;
  };
  constexpr Row kRows[] = {
      {nullptr, nullptr, nullptr, false},
      {nullptr, nullptr, "ja_JP.UTF-8", true},
      {nullptr, nullptr, "en_US.UTF-8", false},
      {nullptr, "ja_JP.UTF-8", "en_US.UTF-8", true},
      {"C", "ja_JP.UTF-8", "ja_JP.UTF-8", false},
      {"", "", "ja", true},
      {"ja_JP.eucJP", nullptr, nullptr, true},
  };
  for (const Row &r : kRows) {
    SCOPED_TRACE(testing::Message() << (r.lc_all ? r.lc_all : "-") << " "
                                    << (r.lc_messages ? r.lc_messages : "-") << " "
                                    << (r.lang ? r.lang : "-"));
    auto set = [](const char *name, const char *value) {
      if (value) {
        setenv(name, value, 1);
      } else {
        unsetenv(name);
      }
    };
    set("LC_ALL", r.lc_all);
    set("LC_MESSAGES", r.lc_messages);
    set("LANG", r.lang);
    EXPECT_EQ(JapaneseLocale(), r.japanese);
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

// The line after the completion message: the delays as the export writes
// them, and the size in decimal units as file managers show it, rounded at
// each unit's edge; no size for a pipe.
TEST(CompletionSummaryTest, LengthAndDecimalSize) {
  struct Row {
    int frames, rate, scale;
    int64_t bytes;
    const char *expected;
  };
  constexpr Row kRows[] = {
      {1, 30, 1, 999, "wrote a.gif: 1 frame, 0.03 s, 999 bytes"},
      {6, 30000, 1001, 1000, "wrote a.gif: 6 frames, 0.20 s, 1 kB"},
      {45, 30, 1, 46499, "wrote a.gif: 45 frames, 1.50 s, 46 kB"},
      {2, 1, 1, 999499, "wrote a.gif: 2 frames, 2.00 s, 999 kB"},
      {2, 1, 1, 999500, "wrote a.gif: 2 frames, 2.00 s, 1.0 MB"},
      {2, 1, 1, 11975488, "wrote a.gif: 2 frames, 2.00 s, 12.0 MB"},
      {2, 1, 1, 2600000000, "wrote a.gif: 2 frames, 2.00 s, 2600.0 MB"},
      {2, 1, 1, -1, "wrote a.gif: 2 frames, 2.00 s"},
  };
  for (const Row &r : kRows) {
    EXPECT_EQ(CompletionSummary("a.gif", r.frames, r.rate, r.scale, r.bytes), r.expected);
  }
}

const std::vector<std::string> kEnglish = {"LANG=en_US.UTF-8", "LC_MESSAGES", "LC_ALL"};

// The same runs in an English and a Japanese locale: stdout and stderr
// exactly, the host's lines in English either way.
TEST(CliMessagesTest, EnglishAndJapaneseLocales) {
  const std::string clip = BgraClip();
  const fs::path folder = NewFolder("messages");
  const std::string gif = (folder / "out.gif").string();
  const std::string png = (folder / "out.png").string();
  const std::string missing = (folder / "missing" / "out.gif").string();
  const std::string opaque = NoAlphaClip();
  struct Row {
    const char *name;
    std::vector<std::string> args;
    std::string out_english, err_english;  // "{wrote}": the summary line
    std::string out_japanese, err_japanese;
  };
  // The export's words followed by their English rendering, as vantrel
  // prints them outside a Japanese locale.
  auto with_english = [](const std::string &text, const std::string &english) {
    return text + " (" + english + ")";
  };
  const std::string done = expected::Completed(0, 5);
  const std::string done_english = expected::CompletedEnglish(0, 5);
  const expected::Message &no_output = expected::kOpenOutputFailed;
  const expected::Message &no_alpha = expected::kNot32Bit;
  const std::string not_gif =
      "vantrel: warning: '" + png + "' does not end in .gif; it will hold a GIF\n";
  const std::string no_folder =
      "vantrel: cannot create '" + missing + "': No such file or directory\n";
  const std::string alpha_line =
      "vantrel: '" + opaque + "' has no alpha channel (yuv420p); Vantrel needs RGBA video\n";
  const Row kRows[] = {
      {"success", {"--frames", "0-5", clip, gif}, with_english(done, done_english) + "\n{wrote}",
       "", done + "\n{wrote}", ""},
      {"quiet success", {"-q", "--frames", "0-5", clip, gif}, "", "", "", ""},
      {"an output not named .gif", {"--frames", "0-5", clip, png},
       with_english(done, done_english) + "\n{wrote}", not_gif, done + "\n{wrote}", not_gif},
      {"an output folder that is not there", {clip, missing}, "",
       no_folder + "vantrel: " + with_english(no_output.text, no_output.english) + "\n", "",
       no_folder + "vantrel: " + no_output.text + "\n"},
      {"an input without alpha", {opaque, gif}, "",
       alpha_line + "vantrel: " + with_english(no_alpha.text, no_alpha.english) + "\n", "",
       alpha_line + "vantrel: " + no_alpha.text + "\n"},
  };
  for (const Row &r : kRows) {
    for (bool japanese : {false, true}) {
      SCOPED_TRACE(testing::Message() << r.name << (japanese ? ", Japanese" : ", English"));
      fs::remove(gif);
      fs::remove(png);
      const RunResult run =
          WaitForVantrel(StartVantrel(r.args, 0, 0, japanese ? kJapaneseLocale : kEnglish));
      std::string out = japanese ? r.out_japanese : r.out_english;
      const size_t wrote = out.find("{wrote}");
      if (wrote != std::string::npos) {
        const std::string &output = r.args.back();
        out.replace(wrote, 7, WroteLine(output, {3, 3, 4, 3, 3, 4}, fs::file_size(output)));
      }
      EXPECT_EQ(run.out, out) << Describe(run);
      EXPECT_EQ(run.err, japanese ? r.err_japanese : r.err_english) << Describe(run);
    }
  }
}

}  // namespace
