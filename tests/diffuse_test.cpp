#include "color/diffuse.h"

#include <gtest/gtest.h>

#include "color/stable_diffusion.h"
#include <random>

#include <vector>
#include "color/palette.h"

namespace {

constexpr int kRed = 2;  // byte offset of red in a pixel

struct Frame {
  int width, height;
  std::vector<uint8_t> bytes;
  Frame(int w, int h, uint8_t red) : width(w), height(h), bytes(size_t(w) * h * 4, 0) {
    for (size_t i = 0; i < bytes.size(); i += 4) bytes[i + kRed] = red;
  }
  uint8_t *At(int x, int y) { return &bytes[(size_t(y) * width + x) * 4]; }
};

// The red share pixel (sx, sy) of red `red` hands to (sx + dx, sy + dy),
// observed from the outside: the target rounds up to 51 exactly when its red
// plus the share reaches 26. The background is 0 for negative errors and 255
// for positive ones, so the pixels in between clamp their shares away and
// pass nothing on.
int ObservedShare(int mode, int red, int width, int height, int sx, int sy, int dx, int dy) {
  const uint8_t background = red % 51 > 25 ? 0 : 255;
  for (int v = 0; v < 256; ++v) {
    Frame f(width, height, background);
    f.At(sx, sy)[kRed] = static_cast<uint8_t>(red);
    f.At(sx + dx, sy + dy)[kRed] = static_cast<uint8_t>(v);
    DiffuseError(f.bytes.data(), width, height, mode);
    if (f.At(sx + dx, sy + dy)[kRed] >= 51) return 26 - v;
  }
  return 1000;
}

TEST(DiffuseErrorTest, SharesReachTheirTargets) {
  struct Row {
    const char *what;
    int mode, red, width, height, sx, sy, dx, dy, share;
  };
  constexpr Row kRows[] = {
      // Light kernel: floor((w * e + 8) / 16).
      {"light 30 ahead (7)", 1, 30, 5, 3, 2, 0, +1, 0, -9},
      {"light 30 behind below (3)", 1, 30, 5, 3, 2, 0, -1, 1, -4},
      {"light 30 below (5)", 1, 30, 5, 3, 2, 0, 0, 1, -7},
      {"light 30 ahead below (1)", 1, 30, 5, 3, 2, 0, +1, 1, -1},
      {"light 20 ahead (7)", 1, 20, 5, 3, 2, 0, +1, 0, 9},
      {"light 20 behind below (3)", 1, 20, 5, 3, 2, 0, -1, 1, 4},
      {"light 20 below (5)", 1, 20, 5, 3, 2, 0, 0, 1, 6},
      {"light 20 ahead below (1)", 1, 20, 5, 3, 2, 0, +1, 1, 1},
      {"light 25 rounds down, e = 25", 1, 25, 5, 3, 2, 0, +1, 0, 11},
      {"light 26 rounds up, e = -25", 1, 26, 5, 3, 2, 0, +1, 0, -11},
      // Full kernel: w * e / 48, truncated.
      {"full 30 ahead (7)", 0, 30, 5, 3, 2, 0, +1, 0, -3},
      {"full 30 two ahead (5)", 0, 30, 5, 3, 2, 0, +2, 0, -2},
      {"full 30 below left 2 (3)", 0, 30, 5, 3, 2, 0, -2, 1, -1},
      {"full 30 below left 1 (5)", 0, 30, 5, 3, 2, 0, -1, 1, -2},
      {"full 30 below (7)", 0, 30, 5, 3, 2, 0, 0, 1, -3},
      {"full 30 below right 2 (3)", 0, 30, 5, 3, 2, 0, +2, 1, -1},
      {"full 30 two below (5)", 0, 30, 5, 3, 2, 0, 0, 2, -2},
      {"full 30 two below right 1 (3)", 0, 30, 5, 3, 2, 0, +1, 2, -1},
      {"full 30 two below left 2 (1)", 0, 30, 5, 3, 2, 0, -2, 2, 0},
      {"full 20 ahead (7)", 0, 20, 5, 3, 2, 0, +1, 0, 2},
      {"full 20 two ahead (5)", 0, 20, 5, 3, 2, 0, +2, 0, 2},
      {"full 20 below left 2 (3)", 0, 20, 5, 3, 2, 0, -2, 1, 1},
      {"full 20 two below right 2 (1)", 0, 20, 5, 3, 2, 0, +2, 2, 0},
      {"any mode but 1 is the full kernel", 2, 30, 5, 3, 2, 0, +1, 0, -3},
      {"mode -1 is the full kernel", -1, 30, 5, 3, 2, 0, +2, 0, -2},
      // Row 1 runs right to left: "ahead" is x - 1, and x + 1 is already done.
      {"light odd row ahead is left", 1, 30, 5, 3, 2, 1, -1, 0, -9},
      {"light odd row, right is done", 1, 30, 5, 3, 2, 1, +1, 0, 0},
      {"light odd row below-ahead is left", 1, 30, 5, 3, 2, 1, -1, 1, -1},
      {"full odd row two ahead is left", 0, 30, 5, 3, 2, 1, -2, 0, -2},
      {"full odd row, rows below symmetric", 0, 30, 5, 3, 2, 1, +2, 1, -1},
      // Narrow frames: targets outside are skipped, the rest still arrive.
      {"width 1, below", 1, 30, 1, 3, 0, 0, 0, 1, -7},
      {"width 1, full two below", 0, 30, 1, 3, 0, 0, 0, 2, -2},
      {"height 1, ahead", 1, 30, 3, 1, 0, 0, +1, 0, -9},
      {"height 1, full two ahead", 0, 30, 3, 1, 0, 0, +2, 0, -2},
  };
  for (const Row &r : kRows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(ObservedShare(r.mode, r.red, r.width, r.height, r.sx, r.sy, r.dx, r.dy), r.share);
  }
}

TEST(DiffuseErrorTest, LevelColoursStayAndPassNothingOn) {
  Frame f(4, 3, 0);
  for (size_t i = 0; i < f.bytes.size(); ++i) f.bytes[i] = static_cast<uint8_t>(51 * (i % 6));
  const std::vector<uint8_t> before = f.bytes;
  DiffuseError(f.bytes.data(), f.width, f.height, 1);
  EXPECT_EQ(f.bytes, before);
  DiffuseError(f.bytes.data(), f.width, f.height, 0);
  EXPECT_EQ(f.bytes, before);
}

TEST(DiffuseErrorTest, EveryPixelLandsOnItsCubeEntryAlphaUntouched) {
  FixedPalette palette;
  BuildPalette(&palette);
  std::mt19937 random(7);
  for (int mode : {0, 1}) {
    for (auto [w, h] : {std::pair{7, 5}, {1, 9}, {9, 1}, {1, 1}, {33, 17}}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << ", " << w << "x" << h);
      Frame f(w, h, 0);
      for (uint8_t &b : f.bytes) b = static_cast<uint8_t>(random());
      const std::vector<uint8_t> before = f.bytes;
      DiffuseError(f.bytes.data(), w, h, mode);
      for (size_t i = 0; i < f.bytes.size(); i += 4) {
        const uint8_t *p = &f.bytes[i];
        ASSERT_EQ(p[3], before[i + 3]) << "alpha changed at byte " << i;
        for (int c = 0; c < 3; ++c) ASSERT_EQ(p[c] % 51, 0) << "byte " << i + c;
        const uint32_t colour = uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
        ASSERT_EQ(FindNearestColor(colour, &palette), CubeIndex(p[2] / 51, p[1] / 51, p[0] / 51));
      }
    }
  }
}

// The algorithm step by step, one share at a time through AddErrorShare, as
// the plain reference for the loops that take shortcuts.
void PlainDiffuse(uint8_t *pixels, int w, int h, int mode) {
  struct Tap {
    int dx, dy, weight;
    bool mirrored;
  };
  const std::vector<Tap> light = {
      {1, 0, 7, true}, {-1, 1, 3, true}, {0, 1, 5, true}, {1, 1, 1, true}};
  const std::vector<Tap> full = {{1, 0, 7, true},   {2, 0, 5, true},   {-2, 1, 3, false},
                                 {-1, 1, 5, false}, {0, 1, 7, false},  {1, 1, 5, false},
                                 {2, 1, 3, false},  {-2, 2, 1, false}, {-1, 2, 3, false},
                                 {0, 2, 5, false},  {1, 2, 3, false},  {2, 2, 1, false}};
  for (int y = 0; y < h; ++y) {
    const int s = y % 2 == 0 ? 1 : -1;
    for (int n = 0; n < w; ++n) {
      const int x = s > 0 ? n : w - 1 - n;
      uint8_t *p = &pixels[(size_t(y) * w + x) * 4];
      int e[3];
      for (int c = 0; c < 3; ++c) {
        const int q = (p[c] + 25) / 51 * 51;
        e[c] = p[c] - q;
        p[c] = static_cast<uint8_t>(q);
      }
      for (const Tap &t : mode == 1 ? light : full) {
        auto share = [&](int err) {
          return mode == 1 ? (t.weight * err + 8) >> 4 : t.weight * err / 48;
        };
        AddErrorShare(pixels, w, h, x + (t.mirrored ? t.dx * s : t.dx), y + t.dy, share(e[2]),
                      share(e[1]), share(e[0]));
      }
    }
  }
}

TEST(DiffuseErrorTest, EqualsThePlainAlgorithmStepByStep) {
  std::mt19937 random(11);
  for (int mode : {0, 1, 2}) {
    for (auto [w, h] : {std::pair{6, 3}, {7, 4}, {16, 9}, {33, 17}, {64, 5}, {3, 40}}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << ", " << w << "x" << h);
      Frame f(w, h, 0);
      // Extremes as well as mid values, so clamping happens on the way.
      for (uint8_t &b : f.bytes) b = random() % 3 == 0 ? (random() % 2 ? 0 : 255) : random();
      Frame reference = f;
      DiffuseError(f.bytes.data(), w, h, mode);
      PlainDiffuse(reference.bytes.data(), w, h, mode);
      ASSERT_EQ(f.bytes, reference.bytes);
    }
  }
}

TEST(AddErrorShareTest, ClampsEachChannelAndKeepsAlpha) {
  struct Row {
    uint8_t start;
    int share;
    uint8_t result;
  };
  constexpr Row kRows[] = {{250, 9, 255}, {3, -9, 0}, {100, -11, 89}, {0, 0, 0}, {255, 11, 255}};
  for (const Row &r : kRows) {
    SCOPED_TRACE(testing::Message() << int(r.start) << " + " << r.share);
    uint8_t pixel[4] = {r.start, r.start, r.start, 0x42};
    AddErrorShare(pixel, 1, 1, 0, 0, r.share, r.share, r.share);
    EXPECT_EQ(pixel[0], r.result);
    EXPECT_EQ(pixel[1], r.result);
    EXPECT_EQ(pixel[2], r.result);
    EXPECT_EQ(pixel[3], 0x42);
  }
}

TEST(AddErrorShareTest, OutsideTheFrameChangesNothing) {
  Frame f(2, 2, 100);
  const std::vector<uint8_t> before = f.bytes;
  for (auto [x, y] : {std::pair{-1, 0}, {2, 0}, {0, -1}, {0, 2}, {-5, 7}}) {
    AddErrorShare(f.bytes.data(), 2, 2, x, y, 9, 9, 9);
  }
  EXPECT_EQ(f.bytes, before);
}

// Keeping still areas: over a sequence of frames, a pixel whose B, G, R, A
// are the frame before's comes out as it came out there, and every other
// pixel exactly as DiffuseError makes it of the frame, whatever is kept
// around it; with every pixel changed, it is DiffuseError.
TEST(DiffuseStableTest, StillPixelsKeepTheirResultAndTheRestIsTodaysDiffusion) {
  struct Row {
    const char *name;
    int mode;
    int changed_one_in;  // each pixel changes from frame to frame with this chance
  };
  // clang-format off
  const Row kRows[] = {
      {"light, a few pixels change", 1, 9},   {"full, a few pixels change", 0, 9},
      {"light, most pixels change", 1, 2},    {"full, most pixels change", 0, 2},
      {"light, every pixel changes", 1, 1},   {"full, every pixel changes", 0, 1},
  };
  // clang-format on
  std::mt19937 random(5);
  for (const Row &r : kRows) {
    for (auto [w, h] : {std::pair{33, 17}, {7, 5}, {1, 6}}) {
      SCOPED_TRACE(testing::Message() << r.name << ", " << w << "x" << h);
      StableDiffusion state;
      Frame source(w, h, 0);
      for (uint8_t &b : source.bytes) b = static_cast<uint8_t>(random());
      std::vector<uint8_t> last_source, last_result;
      for (int k = 0; k < 4; ++k) {
        if (k > 0) {
          for (size_t i = 0; i < source.bytes.size(); i += 4) {
            const bool change = r.changed_one_in == 1 || random() % r.changed_one_in == 0;
            // A change in any channel, alpha included, is a change.
            if (change) source.bytes[i + random() % 4] ^= static_cast<uint8_t>(1 + random() % 255);
          }
        }
        Frame today = source, stable = source;
        DiffuseError(today.bytes.data(), w, h, r.mode);
        ASSERT_TRUE(DiffuseStable(&state, stable.bytes.data(), w, h, r.mode));
        for (size_t i = 0; i < source.bytes.size(); i += 4) {
          const bool still =
              k > 0 && std::equal(source.bytes.begin() + i, source.bytes.begin() + i + 4,
                                  last_source.begin() + i);
          const std::vector<uint8_t> &want = still ? last_result : today.bytes;
          ASSERT_TRUE(std::equal(want.begin() + i, want.begin() + i + 4, stable.bytes.begin() + i))
              << "frame " << k << ", pixel " << i / 4 << (still ? " (still)" : " (changed)");
        }
        if (r.changed_one_in == 1) {
          EXPECT_EQ(stable.bytes, today.bytes);
        }
        last_source = source.bytes;
        last_result = stable.bytes;
      }
    }
  }
}

// The frame before counts only when it was diffused this way, with the same
// kernel and size: otherwise the frame is DiffuseError's.
TEST(DiffuseStableTest, StartsAgainAfterAnotherKernelASizeOrAForget) {
  std::mt19937 random(8);
  Frame frame(9, 6, 0);
  for (uint8_t &b : frame.bytes) b = static_cast<uint8_t>(random());
  struct Row {
    const char *name;
    int first_mode, second_mode, second_width;
    bool forget;
  };
  const Row kRows[] = {{"light, then full", 1, 0, 9, false},
                       {"full, then light", 0, 1, 9, false},
                       {"another size", 1, 1, 6, false},
                       {"forgotten", 1, 1, 9, true}};
  for (const Row &r : kRows) {
    SCOPED_TRACE(r.name);
    StableDiffusion state;
    Frame first = frame;
    ASSERT_TRUE(DiffuseStable(&state, first.bytes.data(), 9, 6, r.first_mode));
    if (r.forget) ForgetStable(&state);
    const int h = static_cast<int>(frame.bytes.size() / 4) / r.second_width;
    Frame second = frame, today = frame;
    ASSERT_TRUE(DiffuseStable(&state, second.bytes.data(), r.second_width, h, r.second_mode));
    DiffuseError(today.bytes.data(), r.second_width, h, r.second_mode);
    EXPECT_EQ(second.bytes, today.bytes);
  }
  // Modes other than 1 are the full kernel alike, so the frame before
  // counts: a change in the first pixel leaves every other one as it was,
  // although its error, of the other sign now, moves its neighbours over
  // the rounding point of 25.
  StableDiffusion state;
  Frame first(9, 6, 25), second(9, 6, 25);
  first.At(0, 0)[kRed] = 20;
  second.At(0, 0)[kRed] = 40;
  Frame today = second;
  ASSERT_TRUE(DiffuseStable(&state, first.bytes.data(), 9, 6, 0));
  ASSERT_TRUE(DiffuseStable(&state, second.bytes.data(), 9, 6, 2));
  DiffuseError(today.bytes.data(), 9, 6, 2);
  EXPECT_TRUE(std::equal(first.bytes.begin() + 4, first.bytes.end(), second.bytes.begin() + 4));
  EXPECT_NE(second.bytes, today.bytes) << "the change should reach other pixels without keeping";
}

}  // namespace
