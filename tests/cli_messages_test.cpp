// What vantrel prints in the user's language: the export's own words, with
// their English rendering unless the locale is Japanese, and the host's own
// lines where it knows more.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "cli/message_text.h"
#include "cli/report.h"
#include "export/messages.h"
#include "support/cli_harness.h"
#include "support/cp932.h"

namespace {

// Every text the export shows has an English rendering, the two with
// numbers included; anything else has none.
TEST(EnglishMessageTest, EveryExportTextHasOne) {
  char frame[128];
  std::snprintf(frame, sizeof frame, messages::kFrameFailedFormat, 12);
  char completed[128];
  std::snprintf(completed, sizeof completed, messages::kCompletedFormat, 3, 47);
  struct Row {
    std::string text;
    const char *english;
  };
  const Row kRows[] = {
      {messages::kInternalError1, "internal error -1"},
      {messages::kInternalError2, "internal error -2"},
      {messages::kOpenSourceFailed, "the input file could not be opened"},
      {messages::kNot32Bit, "use RGBA (32-bit) video"},
      {messages::kBadFrameRate, "frame rate is not valid"},
      {messages::kNoSelection, "first and last frames"},
      {messages::kOpenOutputFailed, "the output file could not be opened"},
      {messages::kOutOfMemory, "out of memory"},
      {messages::kWriteFailed, "writing the output file failed"},
      {frame, "frame 12 could not be written"},
      {completed, "exported frames 3 to 47"},
  };
  for (const Row &r : kRows) {
    SCOPED_TRACE(r.english);
    EXPECT_NE(EnglishMessage(r.text.c_str()).find(r.english), std::string::npos)
        << EnglishMessage(r.text.c_str());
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
  const Row kRows[] = {
      {"success", {"--frames", "0-5", clip, gif},
       "出力しました\nno.0～no.5 (exported frames 0 to 5)\n{wrote}", "",
       "出力しました\nno.0～no.5\n{wrote}", ""},
      {"quiet success", {"-q", "--frames", "0-5", clip, gif}, "", "", "", ""},
      {"an output not named .gif", {"--frames", "0-5", clip, png},
       "出力しました\nno.0～no.5 (exported frames 0 to 5)\n{wrote}",
       "vantrel: warning: '" + png + "' does not end in .gif; it will hold a GIF\n",
       "出力しました\nno.0～no.5\n{wrote}",
       "vantrel: warning: '" + png + "' does not end in .gif; it will hold a GIF\n"},
      {"an output folder that is not there", {clip, missing}, "",
       "vantrel: cannot create '" + missing + "': No such file or directory\n"
       "vantrel: 書き出しファイルのオープンに失敗しました (the output file could not be opened)\n",
       "",
       "vantrel: cannot create '" + missing + "': No such file or directory\n"
       "vantrel: 書き出しファイルのオープンに失敗しました\n"},
      {"an input without alpha", {opaque, gif}, "",
       "vantrel: '" + opaque + "' has no alpha channel (yuv420p); Vantrel needs RGBA video\n"
       "vantrel: 対象AVIが32bitではありません\nRGBA(32bit)AVIを使用してください (the input does "
       "not decode to 32 bits per pixel: use RGBA (32-bit) video)\n",
       "",
       "vantrel: '" + opaque + "' has no alpha channel (yuv420p); Vantrel needs RGBA video\n"
       "vantrel: 対象AVIが32bitではありません\nRGBA(32bit)AVIを使用してください\n"},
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
