// Writing only what changed, the optimize box: over a fake editor that
// delivers generated clips, the export with the box on must show, at every
// hundredth of a second as a decoder composes it, exactly the picture of the
// export written whole with the same settings, and release everything it
// took; frames showing one picture are one frame, and each frame's colour
// table and code size are the smallest that hold it.
#include <gtest/gtest.h>
#include <winstub.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "color/palette.h"
#include "export/export_gif.h"
#include "gif/gif_format.h"
#include "host/settings.h"
#include "support/fake_editor.h"
#include "support/frames.h"
#include "support/gif_compose.h"
#include "support/image_blocks.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using Clip = std::vector<TestFrame>;

enum class Dither { kNone, kLight, kFull };
const char *Name(Dither d) {
  return d == Dither::kNone ? "none" : d == Dither::kLight ? "light" : "full";
}

// The settings an export runs with, the optimize box apart.
struct Settings {
  Dither dither = Dither::kNone;
  bool stable = false;  // still areas keep their dither
};

// --- Clips ------------------------------------------------------------------

uint8_t Noise(unsigned seed, int x, int y) {
  unsigned v =
      seed * 2654435761u ^ static_cast<unsigned>(x) * 40503u ^ static_cast<unsigned>(y) * 9973u;
  v ^= v >> 13;
  v *= 0x5bd1e995u;
  return static_cast<uint8_t>(v >> 24);
}

// (x, y) with y from the top, as a decoder shows it.
void Put(TestFrame *f, int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  f->Set(x, f->height - 1 - y, r, g, b, a);
}

// An opaque picture with gradients and some noise, the same in every frame.
TestFrame Scene(int w, int h) {
  TestFrame f(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      Put(&f, x, y, static_cast<uint8_t>(x * 255 / w), static_cast<uint8_t>(y * 255 / h),
          static_cast<uint8_t>(Noise(1, x, y) / 4 + 90), 255);
    }
  }
  return f;
}

void Block(TestFrame *f, int left, int top, int size, unsigned seed, uint8_t alpha) {
  for (int y = top; y < top + size && y < f->height; ++y) {
    for (int x = left; x < left + size && x < f->width; ++x) {
      Put(f, x, y, Noise(seed, x - left, y - top), 40, static_cast<uint8_t>(200 - 9 * (x - left)),
          alpha);
    }
  }
}

Clip MovingPart() {
  Clip clip;
  for (int k = 0; k < 8; ++k) {
    clip.push_back(Scene(24, 18));
    Block(&clip.back(), 2 + 2 * k, 3 + k, 5, 7, 255);
  }
  return clip;
}

// Every pixel the sprite leaves turns transparent.
Clip Sprite() {
  Clip clip;
  for (int k = 0; k < 8; ++k) {
    clip.push_back(TestFrame(24, 18));
    Block(&clip.back(), 1 + 3 * k % 19, 2 * k % 13, 6, 3, 255);
  }
  return clip;
}

// Frames 2 and 5 repeat the frame before them.
Clip Repeats() {
  Clip clip;
  for (int k : {0, 1, 1, 3, 4, 4}) clip.push_back(TestFrame::Random(10, 6, 50 + k));
  return clip;
}

// Pictures held for several frames: the scene, the scene with a part, all
// transparent, the scene again.
Clip Holds() {
  Clip clip;
  TestFrame part = Scene(12, 9);
  Block(&part, 3, 2, 4, 11, 255);
  for (int k = 0; k < 3; ++k) clip.push_back(Scene(12, 9));
  for (int k = 0; k < 4; ++k) clip.push_back(part);
  for (int k = 0; k < 2; ++k) clip.push_back(TestFrame(12, 9));
  for (int k = 0; k < 3; ++k) clip.push_back(Scene(12, 9));
  return clip;
}

// Stripes of these opaque colours on a transparent background, moving.
Clip Stripes(const std::vector<std::array<uint8_t, 3>> &colours) {
  const int bands = static_cast<int>(colours.size()) + 1;
  Clip clip;
  for (int k = 0; k < 6; ++k) {
    clip.push_back(TestFrame(40, 30));
    for (int y = 0; y < 30; ++y) {
      for (int x = 0; x < 40; ++x) {
        const int band = (x + 2 * k) / 5 % bands;
        if (band == 0) continue;
        const std::array<uint8_t, 3> &c = colours[band - 1];
        Put(&clip.back(), x, y, c[0], c[1], c[2], 255);
      }
    }
  }
  return clip;
}

Clip FewColours() { return Stripes({{255, 0, 0}, {0, 255, 0}, {0, 0, 0}}); }

Clip FourColoursWithBlack() { return Stripes({{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 0, 0}}); }

// A first frame of every colour, then frames drawing large areas in two.
Clip ManyColoursThenTwo() {
  Clip clip{TestFrame(64, 48)};
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 64; ++x) {
      const int i = y * 64 + x;
      Put(&clip.back(), x, y, static_cast<uint8_t>(i * 37), static_cast<uint8_t>(i * 11),
          static_cast<uint8_t>(i * 3), 255);
    }
  }
  for (int k = 0; k < 3; ++k) {
    clip.push_back(TestFrame(64, 48));
    for (int y = 0; y < 48; ++y) {
      for (int x = 0; x < 64; ++x) {
        const bool light = ((x / 8) + (y / 8) + k) % 2 == 0;
        Put(&clip.back(), x, y, light ? 255 : 0, light ? 255 : 0, light ? 255 : 0, 255);
      }
    }
  }
  return clip;
}

// Two opaque colours over a whole frame, then everything transparent: the
// two-colour frame is disposed to the background.
Clip TwoColoursThenCleared() {
  Clip clip = ManyColoursThenTwo();
  clip.pop_back();
  clip.push_back(TestFrame(64, 48));
  Put(&clip.back(), 5, 5, 200, 30, 30, 255);
  return clip;
}

// After the first frame, only the last row changes, then only the last
// column.
Clip LastRowAndColumn() {
  Clip clip{Scene(9, 7)};
  clip.push_back(clip.back());
  for (int x = 0; x < 9; ++x) Put(&clip.back(), x, 6, 250, 10, 10, 255);
  clip.push_back(clip.back());
  for (int y = 0; y < 7; ++y) Put(&clip.back(), 8, y, 10, 250, 10, 255);
  clip.push_back(clip.back());
  Put(&clip.back(), 8, 6, 0, 0, 0, 0);  // the corner turns transparent
  return clip;
}

Clip OnePixel() {
  Clip clip;
  const uint8_t alphas[] = {255, 255, 0, 255, 0, 0, 255};
  for (int k = 0; k < 7; ++k) {
    clip.push_back(TestFrame(1, 1));
    Put(&clip.back(), 0, 0, static_cast<uint8_t>(k < 3 ? 200 : 30), 90, 90, alphas[k]);
  }
  return clip;
}

// Width 13: noise whose opaque and transparent parts move about.
Clip Width13() {
  Clip clip;
  for (int k = 0; k < 6; ++k) {
    clip.push_back(TestFrame(13, 5));
    for (int y = 0; y < 5; ++y) {
      for (int x = 0; x < 13; ++x) {
        const bool opaque = (x + y + k) % 5 != 0 && x < 10 + k % 3;
        Put(&clip.back(), x, y, Noise(k % 2, x, y), Noise(9, x, y), 128, opaque ? 255 : 0);
      }
    }
  }
  return clip;
}

// Frame 1 changes one corner; frame 2 makes the far corner transparent, so
// frame 1 must be disposed over more than it changes.
Clip ClearedFarAway() {
  Clip clip{Scene(16, 12)};
  clip.push_back(clip.back());
  Block(&clip.back(), 0, 0, 3, 5, 255);
  clip.push_back(clip.back());
  for (int y = 8; y < 12; ++y) {
    for (int x = 11; x < 16; ++x) Put(&clip.back(), x, y, 0, 0, 0, 0);
  }
  clip.push_back(clip.back());
  return clip;
}

Clip RandomFrames() {
  Clip clip;
  for (int k = 0; k < 5; ++k) clip.push_back(TestFrame::Random(11, 9, 300 + k));
  return clip;
}

struct ClipRow {
  const char *name;
  Clip (*make)();
};
const ClipRow kClips[] = {
    {"a moving part over a still scene", MovingPart},
    {"a sprite on a transparent background", Sprite},
    {"frames identical to the one before", Repeats},
    {"pictures held for several frames", Holds},
    {"only the last row, then the last column", LastRowAndColumn},
    {"1 x 1", OnePixel},
    {"width 13", Width13},
    {"pixels turning transparent far from the change", ClearedFarAway},
    {"random frames", RandomFrames},
    {"three colours", FewColours},
    {"every colour, then two", ManyColoursThenTwo},
    {"two colours, then cleared", TwoColoursThenCleared},
};

class OptimizeTest : public testing::Test {
 protected:
  void TearDown() override { winstub::ClearFaults(); }

  // Exports `clip` with the settings, the host arranged by `arrange`, and
  // returns the export's code; the file's bytes go to *file (empty when
  // there is none). Checks that every resource taken was given back.
  int Export(const Clip &clip, Settings settings, bool optimize, std::vector<uint8_t> *file,
             const std::function<void(FakeHost &)> &arrange = {}) {
    FakeHost &host = editor_.host;
    host = FakeHost{};
    UseClip(&host, clip);
    host.output_name = (dir_ / (optimize ? "optimized.gif" : "whole.gif")).string();
    if (arrange) arrange(host);
    int *check = editor_.check;
    check[kCheckDiffuse] = settings.dither != Dither::kNone;
    check[kCheckLightKernel] = settings.dither == Dither::kLight;
    check[kCheckOptimize] = optimize;
    check[kCheckStableDither] = settings.stable;
    const int code = editor_.Export();
    file->clear();
    if (FILE *in = std::fopen(host.output_name.c_str(), "rb")) {
      for (int c; (c = std::fgetc(in)) != EOF;) file->push_back(static_cast<uint8_t>(c));
      std::fclose(in);
    }
    fs::remove(host.output_name);
    return code;
  }
  int Export(const Clip &clip, Dither dither, bool optimize, std::vector<uint8_t> *file,
             const std::function<void(FakeHost &)> &arrange = {}) {
    return Export(clip, Settings{dither, false}, optimize, file, arrange);
  }

  static ComposedAnimation Compose(const std::vector<uint8_t> &file) {
    ComposedAnimation animation;
    std::string error;
    EXPECT_TRUE(ComposeAnimation(file.data(), file.size(), &animation, &error)) << error;
    return animation;
  }

  TempFolder temp_{"vantrel_optimize"};
  const fs::path dir_ = temp_.path();
  FakeEditor editor_;
};

void WriteFileBytes(const fs::path &path, const std::vector<uint8_t> &bytes) {
  if (FILE *out = std::fopen(path.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
  }
}

// Every pair of files, the whole export's and the optimized one's, as
// Pillow shows them (tests/pillow_timeline.py): empty when each pair shows
// the same pictures at every hundredth, else a line for each that does not.
std::string PillowDifferences(const std::vector<fs::path> &pairs, const fs::path &report) {
  std::string command = VANTREL_PYTHON " " VANTREL_PILLOW_TIMELINE;
  for (const fs::path &file : pairs) command += " '" + file.string() + "'";
  command += " >'" + report.string() + "' 2>&1";
  const int status = std::system(command.c_str());
  const std::vector<uint8_t> output = ReadFileBytes(report.string());
  std::string text(output.begin(), output.end());
  if (status != 0 && text.empty()) text = "pillow_timeline.py failed: " + std::to_string(status);
  return text;
}

// In the compositor and in Pillow; and every frame disposed to the
// background names a transparent index, without which some decoders clear
// its rectangle to an opaque colour of its table, and so does the first,
// without which some show nothing transparent after it.
TEST_F(OptimizeTest, ShowsThePicturesOfTheWholeExport) {
  const Settings kSettings[] = {{Dither::kNone, false},
                                {Dither::kLight, false},
                                {Dither::kFull, false},
                                {Dither::kLight, true},
                                {Dither::kFull, true}};
  std::vector<fs::path> pairs;
  for (const ClipRow &row : kClips) {
    const Clip clip = row.make();
    for (const Settings &settings : kSettings) {
      SCOPED_TRACE(testing::Message() << row.name << ", dither " << Name(settings.dither)
                                      << (settings.stable ? ", stable" : ""));
      std::vector<uint8_t> whole, optimized;
      ASSERT_EQ(Export(clip, settings, false, &whole), kExportDone);
      ASSERT_EQ(Export(clip, settings, true, &optimized), kExportDone);
      const ComposedAnimation want = Compose(whole);
      const ComposedAnimation got = Compose(optimized);
      ASSERT_EQ(want.frames.size(), clip.size());
      EXPECT_EQ(TimelineDifference(got, want), "");
      ASSERT_FALSE(got.frames.empty());
      EXPECT_EQ(got.frames.back().disposal, 2);
      EXPECT_EQ(got.frames.front().width, want.width);  // the first frame is whole
      EXPECT_EQ(got.frames.front().height, want.height);
      EXPECT_GE(got.frames.front().transparent, 0);
      for (size_t k = 0; k < got.frames.size(); ++k) {
        if (got.frames[k].disposal == 2) {
          EXPECT_GE(got.frames[k].transparent, 0) << "frame " << k;
        }
      }
      const std::string name = std::to_string(pairs.size() / 2);
      pairs.push_back(dir_ / ("whole-" + name + ".gif"));
      pairs.push_back(dir_ / ("optimized-" + name + ".gif"));
      WriteFileBytes(pairs[pairs.size() - 2], whole);
      WriteFileBytes(pairs.back(), optimized);
    }
  }
  EXPECT_EQ(PillowDifferences(pairs, dir_ / "pillow.txt"), "");
}

// Frames showing the picture of the frame before add their delays to it; a
// frame holds at most 65535 hundredths, and frames changing nothing (one
// transparent pixel) carry the rest, so the total stays that of the frames.
TEST_F(OptimizeTest, HeldPicturesAreOneFrameWithTheirDelaysSummed) {
  struct Row {
    const char *name;
    Clip (*make)();
    int rate, scale;
    std::vector<int> delays;     // of the file's frames
    std::vector<int> no_change;  // the file's frames that are one transparent pixel
  };
  // clang-format off
  const Row kRows[] = {
      {"repeats at 29.97", Repeats, 30000, 1001, {3, 7, 3, 7}, {}},
      {"holds at 29.97", Holds, 30000, 1001, {10, 13, 7, 10}, {2}},
      // 400 s a frame: 40000 hundredths.
      {"a picture held past the longest delay", [] { return Clip(4, Scene(5, 4)); }, 1, 400,
       {65535, 65535, 28930}, {1, 2}},
      // The frame carrying the rest is widened over what the next picture
      // clears, to be disposed.
      {"held past it, then another picture",
       [] {
         Clip clip(2, Scene(5, 4));
         clip.push_back(TestFrame::Random(5, 4, 9));
         return clip;
       },
       1, 400, {65535, 14465, 40000}, {}},
  };
  // clang-format on
  for (const Row &r : kRows) {
    SCOPED_TRACE(r.name);
    auto rate = [&r](FakeHost &h) {
      h.file_info.video_rate = r.rate;
      h.file_info.video_scale = r.scale;
    };
    std::vector<uint8_t> whole, optimized;
    const Clip clip = r.make();
    ASSERT_EQ(Export(clip, Dither::kNone, false, &whole, rate), kExportDone);
    ASSERT_EQ(Export(clip, Dither::kNone, true, &optimized, rate), kExportDone);
    const ComposedAnimation got = Compose(optimized);
    EXPECT_EQ(TimelineDifference(got, Compose(whole)), "");
    std::vector<int> delays, no_change;
    for (size_t k = 0; k < got.frames.size(); ++k) {
      const ComposedFrame &f = got.frames[k];
      delays.push_back(f.delay_cs);
      if (k > 0 && f.width == 1 && f.height == 1) no_change.push_back(static_cast<int>(k));
    }
    EXPECT_EQ(delays, r.delays);
    EXPECT_EQ(no_change, r.no_change);
  }
}

// What is written, frame by frame, where the pictures say exactly what
// changes.
TEST_F(OptimizeTest, WritesTheChangedRectangleWithTheDisposalTheNextFrameNeeds) {
  struct Frame {
    int left, top, width, height, disposal;
  };
  struct Row {
    const char *name;
    Clip (*make)();
    std::vector<std::pair<size_t, Frame>> frames;  // frame of the file, what is written of it
  };
  // clang-format off
  const Row kRows[] = {
      {"the moving part and where it was; the scene stays", MovingPart,
       {{0, {0, 0, 24, 18, 1}}, {1, {2, 3, 7, 6, 1}}, {2, {4, 4, 7, 6, 1}},
        {6, {12, 8, 7, 6, 1}}, {7, {14, 9, 7, 6, 2}}}},
      // The part stays for four frames, then everything turns transparent:
      // the part's frame is widened over the screen and disposed, and the
      // frame after it changes nothing.
      {"held pictures, one cleared", Holds,
       {{0, {0, 0, 12, 9, 1}}, {1, {0, 0, 12, 9, 2}}, {2, {0, 0, 1, 1, 1}}, {3, {0, 0, 12, 9, 2}}}},
      {"the last row, the last column, then a corner cleared", LastRowAndColumn,
       {{0, {0, 0, 9, 7, 1}}, {1, {0, 6, 9, 1, 1}}, {2, {8, 0, 1, 7, 2}}, {3, {8, 0, 1, 6, 2}}}},
      // Frame 2 draws again what the disposal cleared; frame 3 repeats it,
      // so they are one frame, the last.
      {"a frame widened over pixels that turn transparent", ClearedFarAway,
       {{0, {0, 0, 16, 12, 1}}, {1, {0, 0, 16, 12, 2}}, {2, {0, 0, 16, 12, 2}}}},
  };
  // clang-format on
  for (const Row &r : kRows) {
    SCOPED_TRACE(r.name);
    std::vector<uint8_t> file;
    ASSERT_EQ(Export(r.make(), Dither::kNone, true, &file), kExportDone);
    const ComposedAnimation got = Compose(file);
    for (const auto &[k, want] : r.frames) {
      SCOPED_TRACE(testing::Message() << "frame " << k);
      ASSERT_LT(k, got.frames.size());
      const ComposedFrame &f = got.frames[k];
      EXPECT_EQ((std::vector<int>{f.left, f.top, f.width, f.height, f.disposal}),
                (std::vector<int>{want.left, want.top, want.width, want.height, want.disposal}));
    }
  }
}

// The file's table holds the colours its frames use, and each frame has as
// few code bits as its colours need: from the global table where that holds
// them near its start, from a local table of its own colours where that
// saves more than it costs; neither has an entry for transparency.
TEST_F(OptimizeTest, EachFrameTakesTheSmallestTableThatHoldsIt) {
  struct Row {
    const char *name;
    Clip (*make)();
    int global_entries;
    std::vector<std::pair<int, int>> tables;  // by frame: local entries (0: none), code size
  };
  const Row kRows[] = {
      // Transparent and three colours: four entries and 2-bit codes for all.
      {"three colours", FewColours, 4, {{0, 2}, {0, 2}, {0, 2}, {0, 2}, {0, 2}, {0, 2}}},
      // Frames disposed to the background need a black place to name
      // transparent: the one past the four colours, which 3-bit codes
      // reach, serves, and the table holds no black of its own for it.
      {"four colours, black among them",
       FourColoursWithBlack,
       4,
       {{0, 3}, {0, 3}, {0, 3}, {0, 3}, {0, 3}, {0, 3}}},
      // The first frame needs every entry; the opaque frames of two colours
      // are large enough for a table of just those two to pay. The last is
      // disposed to the background and names transparent a value its codes
      // cannot write, with no entry for it.
      {"every colour, then two", ManyColoursThenTwo, 256, {{0, 8}, {2, 2}, {2, 2}, {2, 2}}},
  };
  for (const Row &r : kRows) {
    SCOPED_TRACE(r.name);
    std::vector<uint8_t> file;
    ASSERT_EQ(Export(r.make(), Dither::kNone, true, &file), kExportDone);
    int global_entries = -1;
    std::vector<std::pair<int, int>> tables;
    for (const ImageBlock &image : ImageBlocks(file, &global_entries)) {
      tables.emplace_back(image.local_entries, image.min_code_size);
    }
    EXPECT_EQ(global_entries, r.global_entries);
    EXPECT_EQ(tables, r.tables);
  }
}

// A frame that cannot be had ends the file after the frames before it, the
// held one included, showing what the whole export shows.
TEST_F(OptimizeTest, AFrameFailureKeepsTheFramesBefore) {
  struct Row {
    const char *name;
    Clip (*make)();
    int missing_frame;
  };
  const Row kRows[] = {
      {"frame 3 missing", MovingPart, 3},
      {"frame 0 missing", MovingPart, 0},
      {"frame 3 missing after a held picture", Repeats, 3},
      {"frame 7 missing in a held picture", Holds, 7},
  };
  for (const Row &r : kRows) {
    SCOPED_TRACE(r.name);
    const Clip clip = r.make();
    std::vector<uint8_t> whole, optimized;
    auto arrange = [&r](FakeHost &h) { h.missing_frames = {r.missing_frame}; };
    EXPECT_EQ(Export(clip, Dither::kNone, true, &optimized, arrange), kExportFrameFailed);
    ASSERT_EQ(editor_.host.messages.size(), 1u);
    if (r.missing_frame == 0) {
      EXPECT_TRUE(optimized.empty());
      continue;
    }
    ASSERT_EQ(
        Export(Clip(clip.begin(), clip.begin() + r.missing_frame), Dither::kNone, false, &whole),
        kExportDone);
    const ComposedAnimation got = Compose(optimized);
    EXPECT_EQ(TimelineDifference(got, Compose(whole)), "");
    EXPECT_EQ(got.frames.back().disposal, 2);
  }
}

// The box is read once, before the first frame: changing it during the
// export changes nothing in the file.
TEST_F(OptimizeTest, TheBoxIsReadOnceBeforeTheFirstFrame) {
  const Clip clip = MovingPart();
  std::vector<uint8_t> whole, optimized, file;
  ASSERT_EQ(Export(clip, Dither::kNone, false, &whole), kExportDone);
  ASSERT_EQ(Export(clip, Dither::kNone, true, &optimized), kExportDone);
  for (bool start_on : {false, true}) {
    SCOPED_TRACE(start_on ? "turned off after the first frame" : "turned on after it");
    auto arrange = [this, start_on](FakeHost &h) {
      h.on_frame = [this, start_on](int n) {
        if (n == 1) editor_.check[kCheckOptimize] = !start_on;
      };
    };
    ASSERT_EQ(Export(clip, Dither::kNone, start_on, &file, arrange), kExportDone);
    EXPECT_EQ(file, start_on ? optimized : whole);
  }
}

}  // namespace
