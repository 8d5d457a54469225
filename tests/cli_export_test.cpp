// The vantrel program end to end: clips in the codecs an RGBA export is made
// from go in, and the GIF that comes out is decoded with giflib and compared
// with what the plug-in's own code makes of the same frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "support/cli_harness.h"
#include "support/export_messages.h"
#include "support/gif_compose.h"

namespace {

// ClipPath turns each value into a file. kFilm holds the same raw BGRA format as kBgra but is made
// with "24" as an extra argument, and the test picks its delay cycle by this value.
enum class Clip { kBgra, kUtVideo, kPng, kFilm };

std::string ClipPath(Clip clip) {
  switch (clip) {
    case Clip::kBgra: return MakeClip("bgra.avi", "-c:v rawvideo -pix_fmt bgra");
    case Clip::kUtVideo: return MakeClip("utvideo.avi", "-c:v utvideo -pix_fmt gbrap");
    case Clip::kPng: return MakeClip("png.avi", "-c:v png -pix_fmt rgba");
    case Clip::kFilm: return MakeClip("film.avi", "-c:v rawvideo -pix_fmt bgra", "24");
  }
  return {};
}

// Delays in hundredths of a second: at 30000/1001 frames per second the
// cumulative times round down to 3, 6, 10, 13, ...; at 24 to 4, 8, 12, 16, 20, 25.
const std::vector<int> kNtscDelays = {3, 3, 4};
// The film cycle is exact, as six frames last 25 hundredths. The NTSC one is not: three frames
// last 10.01 hundredths, but the excess has grown to only 0.1 after 30 frames, too little to
// change a time rounded down.
const std::vector<int> kFilmDelays = {4, 4, 4, 4, 4, 5};

// The options go to the program as they are, while the fields after them spell out by hand what
// they should mean. An option read wrongly therefore shows up as a GIF that differs from the
// expected one.
struct ExportCase {
  const char *name;
  Clip clip;
  std::vector<std::string> options;
  // Both ends are included and count from 0, so 10 to 20 is 11 frames and 5 to 5 is one.
  int first;
  int last;
  int threshold;
  int loop_count;
  Dither dither;
  bool quiet;
};

// GoogleTest finds this overload by argument-dependent lookup and shows the row's name in failures
// instead of a dump of the struct.
void PrintTo(const ExportCase &c, std::ostream *out) { *out << c.name; }

// Each row: the clip and the options, then what the options amount to.
// clang-format off
const ExportCase kCases[] = {
    {"bgra_frames_10_to_20", Clip::kBgra, {"--frames", "10-20"},
     10, 20, 127, 0, Dither::kNone, false},
    {"utvideo_frames_10_to_20", Clip::kUtVideo, {"--frames", "10-20"},
     10, 20, 127, 0, Dither::kNone, false},
    {"png_frames_10_to_20", Clip::kPng, {"--frames", "10-20"},
     10, 20, 127, 0, Dither::kNone, false},
    {"whole_clip_at_24_fps", Clip::kFilm, {},
     0, 29, 127, 0, Dither::kNone, false},
    {"one_frame", Clip::kBgra, {"--frames", "5-5"},
     5, 5, 127, 0, Dither::kNone, false},
    {"loop_256", Clip::kUtVideo, {"--loop", "256", "--frames", "0-5"},
     0, 5, 127, 256, Dither::kNone, false},
    {"threshold_minus_1", Clip::kPng, {"--threshold", "-1", "--frames", "3-8"},
     3, 8, -1, 0, Dither::kNone, false},
    {"threshold_255", Clip::kBgra, {"-t", "255", "-f", "0-3"},
     0, 3, 255, 0, Dither::kNone, false},
    {"dither_none", Clip::kUtVideo, {"--dither", "none", "--frames", "20-29"},
     20, 29, 127, 0, Dither::kNone, false},
    {"dither_light", Clip::kPng, {"--dither", "light", "--frames", "0-9"},
     0, 9, 127, 0, Dither::kLight, false},
    {"dither_full", Clip::kBgra, {"--dither=full", "--loop=3", "--frames", "20-29"},
     20, 29, 127, 3, Dither::kFull, false},
    {"quiet", Clip::kBgra, {"--quiet", "--frames", "0-2"},
     0, 2, 127, 0, Dither::kNone, true},
};
// clang-format on

class CliExportTest : public testing::TestWithParam<ExportCase> {};

TEST_P(CliExportTest, GifHoldsTheSelectedFramesAsThePluginIndexesThem) {
  const ExportCase &c = GetParam();
  const std::string clip = ClipPath(c.clip);
  const fs::path folder = NewFolder(c.name);
  const fs::path gif = folder / "out.gif";

  std::vector<std::string> args = c.options;
  args.push_back(clip);
  args.push_back(gif.string());
  const RunResult run = RunVantrel(args);

  ASSERT_EQ(run.exit_status, 0) << Describe(run);
  EXPECT_EQ(run.err, "");
  const int count = c.last - c.first + 1;
  const std::vector<int> &cycle = c.clip == Clip::kFilm ? kFilmDelays : kNtscDelays;
  const std::string completion =
      expected::CompletedWithEnglish(c.first, c.last) + "\n" +
      WroteLine(gif.string(), RepeatDelays(cycle, count), fs::file_size(gif));
  EXPECT_EQ(WithoutTimeTaken(run.out), c.quiet ? "" : completion);
  EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"out.gif"});

  const IndexFrames want = ExpectedIndices(clip, c.first, c.last, c.threshold, c.dither);
  ASSERT_EQ(want.size(), size_t(count));
  EXPECT_TRUE(HoldsAnimation(gif, want, RepeatDelays(cycle, count), c.loop_count));

  // The expectation itself must show the setting at work, or matching it
  // would prove little.
  auto transparent = [](const std::vector<uint8_t> &f) {
    return std::count(f.begin(), f.end(), 0);
  };
  const long pixels = long{kClipWidth} * kClipHeight;
  for (const std::vector<uint8_t> &frame : want) {
    if (c.threshold == -1) {
      EXPECT_EQ(transparent(frame), 0) << "-1 makes every pixel opaque";
    } else if (c.threshold == 255) {
      EXPECT_EQ(transparent(frame), pixels) << "255 makes every pixel transparent";
    } else {
      EXPECT_GT(transparent(frame), 0);
      EXPECT_LT(transparent(frame), pixels);
    }
  }
  if (count > 1 && c.threshold != 255) {
    EXPECT_NE(want[0], want[1]) << "the clip's frames differ";
  }
  if (c.dither != Dither::kNone) {
    EXPECT_NE(want, ExpectedIndices(clip, c.first, c.last, c.threshold, Dither::kNone))
        << "diffusion changes the indices";
  }
  if (c.dither == Dither::kLight) {
    EXPECT_NE(want, ExpectedIndices(clip, c.first, c.last, c.threshold, Dither::kFull))
        << "the light and full kernels differ";
  }
}

// --optimize (and -O) turn on writing only what changed: a smaller file
// that composes to the pictures of the file written whole.
TEST(CliOptimizeTest, ASmallerFileWithThePicturesOfTheWholeOne) {
  const std::string clip = ClipPath(Clip::kBgra);
  const fs::path folder = NewFolder("optimize");
  for (const char *dither : {"none", "light"}) {
    SCOPED_TRACE(dither);
    const fs::path whole = folder / "whole.gif", optimized = folder / "optimized.gif";
    ASSERT_EQ(RunVantrel({"-q", "-d", dither, clip, whole.string()}).exit_status, 0);
    for (const char *option : {"--optimize", "-O"}) {
      const RunResult run = RunVantrel({"-q", option, "-d", dither, clip, optimized.string()});
      ASSERT_EQ(run.exit_status, 0) << Describe(run);
      EXPECT_LT(fs::file_size(optimized), fs::file_size(whole)) << option;
      EXPECT_EQ(TimelineDifference(ComposeGifFile(optimized), ComposeGifFile(whole)), "") << option;
    }
  }
}

// --no-loop writes no loop block, so the animation plays once: the file is
// the looping one without its 19 bytes of application extension, written
// whole and as only what changed alike.
TEST(CliNoLoopTest, NoLoopBlockAtAll) {
  const std::string clip = ClipPath(Clip::kBgra);
  const fs::path folder = NewFolder("no_loop");
  const std::string loop_block = std::string("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
  for (const std::vector<std::string> &options :
       {std::vector<std::string>{}, std::vector<std::string>{"-O"}}) {
    SCOPED_TRACE(options.empty() ? "whole frames" : "-O");
    const fs::path looping = folder / "looping.gif", once = folder / "once.gif";
    std::vector<std::string> args = options;
    args.insert(args.end(), {"-q", "--frames", "0-9", clip});
    std::vector<std::string> with_loop = args, without = args;
    with_loop.push_back(looping.string());
    without.insert(without.begin(), "--no-loop");
    without.push_back(once.string());
    ASSERT_EQ(RunVantrel(with_loop).exit_status, 0);
    const RunResult run = RunVantrel(without);
    ASSERT_EQ(run.exit_status, 0) << Describe(run);
    std::string expected = ReadBytes(looping);
    const size_t at = expected.find(loop_block);
    ASSERT_NE(at, std::string::npos) << "the looping file has its loop block";
    expected.erase(at, loop_block.size());
    const std::string got = ReadBytes(once);
    EXPECT_EQ(got.find("NETSCAPE"), std::string::npos);
    EXPECT_TRUE(got == expected)
        << "the file differs from the looping one in more than its loop block";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CliExportTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ExportCase> &info) {
                           // GoogleTest accepts only letters, digits and underscores here and
                           // wants each name to be unique, which binds the names in kCases. They
                           // also name the output folders.
                           return std::string(info.param.name);
                         });

}  // namespace
