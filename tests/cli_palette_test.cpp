// vantrel --palette clip end to end: the GIF's table is the colours chosen
// for the selected frames, every pixel the nearest of them, the same bytes
// on any number of workers, the same pictures with -O; --palette fixed is
// the default to the byte.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "color/palette.h"
#include "support/cli_harness.h"
#include "support/gif_animation.h"

namespace {

int Squares(uint32_t a, uint32_t b) {
  const int dr = int(a >> 16 & 0xFF) - int(b >> 16 & 0xFF);
  const int dg = int(a >> 8 & 0xFF) - int(b >> 8 & 0xFF);
  const int db = int(a & 0xFF) - int(b & 0xFF);
  return dr * dr + dg * dg + db * db;
}

std::string Export(const fs::path &folder, const std::string &name, std::vector<std::string> args,
                   const std::string &clip) {
  const fs::path gif = folder / name;
  args.insert(args.begin(), "-q");
  args.push_back(clip);
  args.push_back(gif.string());
  const RunResult run = RunVantrel(args);
  EXPECT_EQ(run.exit_status, 0) << Describe(run);
  return gif.string();
}

struct PaletteCase {
  const char *name;
  std::vector<std::string> options;
  int colors;
};

// clang-format off
const PaletteCase kCases[] = {
    {"no_dither", {"--palette", "clip"}, 256},
    {"light_stable", {"--palette", "clip", "-d", "light", "--stable-dither"}, 256},
    {"full", {"--palette=clip", "-d", "full"}, 256},
    {"sixteen_colours", {"--colors", "16"}, 16},
    {"two_colours_light", {"--colors", "2", "-d", "light"}, 2},
};
// clang-format on

class CliPaletteTest : public testing::TestWithParam<PaletteCase> {};

// The table holds at most the entries asked for, the transparent one first;
// one worker and eight write the same bytes, whole and with -O, and -O shows
// the pictures of the file written whole at every hundredth.
TEST_P(CliPaletteTest, TheChosenTableOnAnyWorkersAndWithOptimize) {
  const PaletteCase &c = GetParam();
  const std::string clip = MakeClip("bgra.avi", "-c:v rawvideo -pix_fmt bgra");
  const fs::path folder = NewFolder(std::string("palette_") + c.name);
  auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> args = c.options;
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  const std::string whole = Export(folder, "whole.gif", with({"--threads", "1"}), clip);
  const std::string whole8 = Export(folder, "whole8.gif", with({"--threads", "8"}), clip);
  const std::string optimized = Export(folder, "O.gif", with({"-O", "--threads", "1"}), clip);
  const std::string optimized8 = Export(folder, "O8.gif", with({"-O", "--threads", "8"}), clip);
  EXPECT_TRUE(ReadBytes(whole) == ReadBytes(whole8)) << "one worker and eight, written whole";
  EXPECT_TRUE(ReadBytes(optimized) == ReadBytes(optimized8)) << "one worker and eight, -O";
  EXPECT_EQ(TimelineDifference(ComposeGifFile(optimized), ComposeGifFile(whole)), "");

  const DecodedAnimation decoded = DecodeGifFile(whole);
  ASSERT_FALSE(decoded.colours.empty());
  EXPECT_LE(decoded.colours.size(), static_cast<size_t>(c.colors));
  EXPECT_EQ(decoded.colours[0], 0u) << "entry 0 is the transparent one";
  // Most chosen colours are none of the fixed palette's.
  FixedPalette fixed;
  BuildPalette(&fixed);
  const std::set<uint32_t> fixed_colours(fixed.entries, fixed.entries + kPaletteEntries);
  size_t others = 0;
  for (size_t i = 1; i < decoded.colours.size(); ++i) {
    others += !fixed_colours.count(0xFF000000u | decoded.colours[i]);
  }
  EXPECT_GT(2 * others, decoded.colours.size() - 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, CliPaletteTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<PaletteCase> &info) {
                           return std::string(info.param.name);
                         });

// Without dither each opaque pixel shows the chosen colour nearest to its
// source by the squared distance, and each transparent one nothing.
TEST(CliPaletteMatchTest, EveryPixelTheNearestChosenColour) {
  const std::string clip = MakeClip("bgra.avi", "-c:v rawvideo -pix_fmt bgra");
  const fs::path folder = NewFolder("palette_nearest");
  const ComposedAnimation shown =
      ComposeGifFile(Export(folder, "out.gif", {"--palette", "clip", "--colors", "32"}, clip));
  ASSERT_EQ(shown.frames.size(), size_t(kClipFrames));
  std::set<uint32_t> used;
  for (const ComposedFrame &f : shown.frames) {
    for (uint32_t p : f.pixels) {
      if (p != 0) used.insert(p & 0xFFFFFF);
    }
  }
  EXPECT_LE(used.size(), 31u);
  EXPECT_GT(used.size(), 16u) << "the clip's gradients take many of the colours";
  for (int k = 0; k < kClipFrames; ++k) {
    const std::vector<uint8_t> source = ClipFrame(kClipWidth, kClipHeight, k);
    const std::vector<uint32_t> &pixels = shown.frames[k].pixels;
    for (size_t i = 0; i < pixels.size(); ++i) {
      const uint8_t *s = &source[4 * i];
      if (s[3] <= 127) {
        ASSERT_EQ(pixels[i], 0u) << "frame " << k << " pixel " << i;
        continue;
      }
      const uint32_t colour = uint32_t{s[2]} << 16 | uint32_t{s[1]} << 8 | s[0];
      int nearest = INT32_MAX;
      for (uint32_t u : used) nearest = std::min(nearest, Squares(colour, u));
      ASSERT_NE(pixels[i], 0u) << "frame " << k << " pixel " << i;
      ASSERT_EQ(Squares(colour, pixels[i] & 0xFFFFFF), nearest) << "frame " << k << " pixel " << i;
    }
  }
}

// Frames held for three frames each come out as the first of the three,
// whatever the dither, the same on one worker and eight; without dither,
// the same bytes as a clip whose held frames differ only where they are
// transparent, and so are never the same bytes as the frame before.
TEST(CliPaletteMatchTest, HeldFramesAsTheFrameTheyHold) {
  const fs::path folder = NewFolder("palette_held");
  std::vector<std::vector<uint8_t>> held, twin;
  for (int k = 0; k < 8; ++k) {
    for (int copy = 0; copy < 3; ++copy) {
      held.push_back(ClipFrame(kClipWidth, kClipHeight, k));
      twin.push_back(held.back());
      twin.back()[size_t{4} * 4] = static_cast<uint8_t>(copy);  // x 4, y 0: alpha 6k, transparent
    }
  }
  ASSERT_LE(held[0][4 * 4 + 3], 127);
  const std::string bgra = "-c:v rawvideo -pix_fmt bgra";
  const std::string held_clip = WriteClip(folder / "held.avi", held, bgra, "30");
  const std::string twin_clip = WriteClip(folder / "twin.avi", twin, bgra, "30");
  for (const std::vector<std::string> &options :
       {std::vector<std::string>{"--palette", "clip"},
        std::vector<std::string>{"--palette", "clip", "-d", "full"},
        std::vector<std::string>{"--palette", "clip", "-d", "light", "--stable-dither"}}) {
    ComposedAnimation whole;
    std::string one_worker;
    for (const char *optimize : {"", "-O"}) {
      for (const char *threads : {"1", "8"}) {
        std::vector<std::string> args = options;
        if (*optimize) args.push_back(optimize);
        args.insert(args.end(), {"--threads", threads});
        SCOPED_TRACE(testing::PrintToString(args));
        const std::string a = Export(folder, "held.gif", args, held_clip);
        if (*threads == '1') {
          one_worker = ReadBytes(a);
        } else {
          EXPECT_TRUE(ReadBytes(a) == one_worker) << "one worker and eight";
        }
        // Diffusion reads the colours of transparent pixels too.
        if (options.size() == 2) {
          EXPECT_TRUE(ReadBytes(a) == ReadBytes(Export(folder, "twin.gif", args, twin_clip)));
        }
        const ComposedAnimation shown = ComposeGifFile(a);
        if (*optimize) {
          EXPECT_EQ(TimelineDifference(shown, whole), "");
          continue;
        }
        ASSERT_EQ(shown.frames.size(), held.size());
        for (size_t f = 1; f < held.size(); ++f) {
          if (f % 3) {
            EXPECT_EQ(shown.frames[f].pixels, shown.frames[f - 1].pixels) << f;
          }
        }
        whole = shown;
      }
    }
  }
}

// A clip of few flat colours comes out exactly, dithered or not; with two
// entries, one colour; --palette fixed is the default to the byte.
TEST(CliPaletteMatchTest, FewColoursExactlyAndTheFixedPaletteAsBefore) {
  const fs::path folder = NewFolder("palette_flat");
  const std::string clip = (folder / "flat.avi").string();
  ASSERT_TRUE(
      RunFfmpeg("-f lavfi -i \"color=c=black:s=24x16:r=10,format=rgba,geq=r='if(lt(X,8),24,200)':"
                "g='if(lt(Y,6),26,100+N)':b=33:a=255\" -frames:v 5 -c:v rawvideo -pix_fmt bgra " +
                clip));
  auto expected = [](int x, int y, int n) {
    return 0xFF000000u | uint32_t(x < 8 ? 24 : 200) << 16 | uint32_t(y < 6 ? 26 : 100 + n) << 8 |
           33u;
  };
  for (const char *dither : {"none", "light", "full"}) {
    SCOPED_TRACE(dither);
    const ComposedAnimation shown =
        ComposeGifFile(Export(folder, "exact.gif", {"--palette", "clip", "-d", dither}, clip));
    ASSERT_EQ(shown.frames.size(), 5u);
    for (int n = 0; n < 5; ++n) {
      for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 24; ++x) {
          ASSERT_EQ(shown.frames[n].pixels[y * 24 + x], expected(x, y, n)) << x << "," << y;
        }
      }
    }
  }
  const ComposedAnimation one = ComposeGifFile(Export(folder, "one.gif", {"--colors", "2"}, clip));
  const std::set<uint32_t> colours(one.frames[0].pixels.begin(), one.frames[0].pixels.end());
  EXPECT_EQ(colours.size(), 1u);
  EXPECT_EQ(DecodeGifFile(folder / "one.gif").colours.size(), 2u);

  const std::string by_default = Export(folder, "default.gif", {"-d", "light"}, clip);
  const std::string fixed =
      Export(folder, "fixed.gif", {"--palette", "fixed", "-d", "light"}, clip);
  EXPECT_TRUE(ReadBytes(by_default) == ReadBytes(fixed));
}

}  // namespace
