// Writing only what changed, the optimize box: over a fake editor that
// delivers generated clips, the export with the box on must show, frame by
// frame as a decoder composes them, exactly the pictures of the export
// written whole, with the same delays and frame count, and release
// everything it took.
#include <gtest/gtest.h>
#include <winstub.h>

#include <cstdio>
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
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using Clip = std::vector<TestFrame>;

// Header, screen descriptor and the global table of the fixed palette.
constexpr size_t kTablesEnd =
    gif::kHeaderBytes + gif::kScreenDescriptorBytes + 3 * kPaletteEntries;

enum class Dither { kNone, kLight, kFull };
const char *Name(Dither d) { return d == Dither::kNone ? "none" : d == Dither::kLight ? "light" : "full"; }

// --- Clips ------------------------------------------------------------------

uint8_t Noise(unsigned seed, int x, int y) {
  unsigned v = seed * 2654435761u ^ static_cast<unsigned>(x) * 40503u ^
               static_cast<unsigned>(y) * 9973u;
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
    {"only the last row, then the last column", LastRowAndColumn},
    {"1 x 1", OnePixel},
    {"width 13", Width13},
    {"pixels turning transparent far from the change", ClearedFarAway},
    {"random frames", RandomFrames},
};

class OptimizeTest : public testing::Test {
 protected:
  void TearDown() override { winstub::ClearFaults(); }

  // Exports `clip` with the settings, the host arranged by `arrange`, and
  // returns the export's code; the file's bytes go to *file (empty when
  // there is none). Checks that every resource taken was given back.
  int Export(const Clip &clip, Dither dither, bool optimize, std::vector<uint8_t> *file,
             const std::function<void(FakeHost &)> &arrange = {}) {
    FakeHost &host = editor_.host;
    host = FakeHost{};
    UseClip(&host, clip);
    host.output_name = (dir_ / (optimize ? "optimized.gif" : "whole.gif")).string();
    if (arrange) arrange(host);
    int *check = editor_.check;
    check[kCheckDiffuse] = dither != Dither::kNone;
    check[kCheckLightKernel] = dither == Dither::kLight;
    check[kCheckOptimize] = optimize;
    const int code = editor_.Export();
    file->clear();
    if (FILE *in = std::fopen(host.output_name.c_str(), "rb")) {
      for (int c; (c = std::fgetc(in)) != EOF;) file->push_back(static_cast<uint8_t>(c));
      std::fclose(in);
    }
    fs::remove(host.output_name);
    return code;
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

TEST_F(OptimizeTest, ShowsThePicturesOfTheWholeExport) {
  for (const ClipRow &row : kClips) {
    const Clip clip = row.make();
    for (Dither dither : {Dither::kNone, Dither::kLight, Dither::kFull}) {
      SCOPED_TRACE(testing::Message() << row.name << ", dither " << Name(dither));
      std::vector<uint8_t> whole, optimized;
      ASSERT_EQ(Export(clip, dither, false, &whole), kExportDone);
      ASSERT_EQ(Export(clip, dither, true, &optimized), kExportDone);
      const ComposedAnimation want = Compose(whole);
      const ComposedAnimation got = Compose(optimized);
      ASSERT_EQ(want.frames.size(), clip.size());
      EXPECT_EQ(FirstDifference(got, want), "");
      // The file opens as the whole export does: header, screen, global
      // table and the first frame's image.
      ASSERT_GT(optimized.size(), kTablesEnd + gif::MakeLoopBlock(0).size());
      EXPECT_TRUE(std::equal(whole.begin(), whole.begin() + kTablesEnd, optimized.begin()));
      EXPECT_EQ(got.frames.back().disposal, 2);
    }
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
    std::vector<std::pair<size_t, Frame>> frames;  // frame number, what is written of it
  };
  const Row kRows[] = {
      {"the moving part and where it was; the scene stays", MovingPart,
       {{0, {0, 0, 24, 18, 1}}, {1, {2, 3, 7, 6, 1}}, {2, {4, 4, 7, 6, 1}},
        {6, {12, 8, 7, 6, 1}}, {7, {14, 9, 7, 6, 2}}}},
      // Frame 2 changes nothing too, but frame 3 clears pixels, so it is
      // widened over them.
      {"no change: one transparent pixel", Repeats,
       {{1, {0, 0, 10, 6, 1}}, {5, {0, 0, 1, 1, 2}}}},
      {"the last row, the last column, then a corner cleared", LastRowAndColumn,
       {{0, {0, 0, 9, 7, 1}}, {1, {0, 6, 9, 1, 1}}, {2, {8, 0, 1, 7, 2}}, {3, {8, 0, 1, 6, 2}}}},
      {"a frame widened over pixels that turn transparent", ClearedFarAway,
       {{0, {0, 0, 16, 12, 1}}, {1, {0, 0, 16, 12, 2}}, {3, {0, 0, 1, 1, 2}}}},
  };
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

// A frame that cannot be had or encoded ends the file after the frames
// before it, the held one included, showing what the whole export shows.
TEST_F(OptimizeTest, AFrameFailureKeepsTheFramesBefore) {
  struct Row {
    const char *name;
    Clip (*make)();
    int missing_frame;
    int bitmap_fault;  // the n-th bitmap fails; 0: none
    size_t frames_kept;
  };
  const Row kRows[] = {
      {"frame 3 missing", MovingPart, 3, 0, 3},
      {"frame 0 missing", MovingPart, 0, 0, 0},
      // Bitmaps: frame 0, then frames 1 and 2 each both ways.
      {"encoding frame 2 fails", MovingPart, -1, 4, 2},
      // Frame 1 is encoded again when frame 2 comes: that fails here.
      {"widening frame 1 fails", ClearedFarAway, -1, 3, 2},
  };
  for (const Row &r : kRows) {
    SCOPED_TRACE(r.name);
    const Clip clip = r.make();
    std::vector<uint8_t> whole, optimized;
    ASSERT_EQ(Export(Clip(clip.begin(), clip.begin() + static_cast<long>(r.frames_kept + 1)),
                     Dither::kNone, false, &whole),
              kExportDone);
    auto arrange = [&r](FakeHost &h) {
      if (r.missing_frame >= 0) h.missing_frames = {r.missing_frame};
    };
    if (r.bitmap_fault) winstub::InjectFault(winstub::Fault::kCreateBitmap, r.bitmap_fault);
    EXPECT_EQ(Export(clip, Dither::kNone, true, &optimized, arrange), kExportFrameFailed);
    winstub::ClearFaults();
    ASSERT_EQ(editor_.host.messages.size(), 1u);
    if (r.frames_kept == 0) {
      EXPECT_TRUE(optimized.empty());
      continue;
    }
    ComposedAnimation want = Compose(whole);
    want.frames.pop_back();
    const ComposedAnimation got = Compose(optimized);
    EXPECT_EQ(FirstDifference(got, want), "");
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
