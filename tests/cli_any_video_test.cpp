// vantrel on any video: one without alpha, a green-screen clip keyed, a
// clip scaled, frames chosen by their times, and ranges that run past the
// end. The GIFs are decoded with giflib.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "color/palette.h"
#include "encode/frame_encoder.h"
#include "support/cli_harness.h"
#include "support/display_matrix.h"
#include "support/export_messages.h"

namespace {

// 32 x 24 at 29.97 frames per second, as H.264 in MP4 (no alpha).
std::string H264Clip() { return MakeClip("clip.mp4", "-c:v libx264 -pix_fmt yuv420p"); }
std::string BgraClip() { return MakeClip("bgra.avi", "-c:v rawvideo -pix_fmt bgra"); }

// Runs ffmpeg's sources into `file` in the scratch folder, once.
std::string Made(const std::string &file, const std::string &arguments) {
  const fs::path path = ScratchFolder() / file;
  if (!fs::exists(path)) RunFfmpeg(arguments + " '" + path.string() + "'");
  return path.string();
}

// The subject of the green-screen clip: a 16 x 12 block at (8, 6).
constexpr int kSubjectLeft = 8, kSubjectTop = 6, kSubjectWidth = 16, kSubjectHeight = 12;

// Ten frames of a studio's green with noise around a still subject, as a
// camera's H.264 gives them.
std::string GreenScreenClip() {
  return Made("green.mp4",
              "-f lavfi -i color=c=0x00b140:s=32x24:r=25,noise=alls=12:allf=t -f lavfi -i "
              "color=c=0xe0a080:s=16x12:r=25 -filter_complex '[0][1]overlay=8:6,format=yuv420p' "
              "-frames:v 10 -c:v libx264 -crf 18");
}

// Three stripes of 32 x 24: transparent red, opaque pure green, opaque blue.
std::string StripesClip() {
  return Made("stripes.avi",
              "-f lavfi -i \"color=c=black:s=32x24:r=25,format=rgba,geq=r='255*lt(X,11)':"
              "g='255*between(X,11,21)':b='255*gt(X,21)':a='255*gte(X,11)'\" -frames:v 2 "
              "-c:v rawvideo -pix_fmt bgra");
}

// A red disc on 64 x 48 whose transparent surroundings hide pure green.
constexpr char kDiscPicture[] =
    "-f lavfi -i \"color=c=black:s=64x48:r=25,format=rgba,geq=r='255*lt(hypot(X-32,Y-24),15)':"
    "g='255*gte(hypot(X-32,Y-24),15)':b=0:a='255*lt(hypot(X-32,Y-24),15)'\" -frames:v 2";
std::string DiscClip() {
  return Made("disc.avi", std::string(kDiscPicture) + " -c:v rawvideo -pix_fmt bgra");
}

// The disc at 32 x 24 as premultiplied scaling makes it, by the ffmpeg
// tool, and indexed as the export indexes.
std::vector<uint8_t> PremultipliedDiscIndices() {
  const std::string raw =
      Made("disc_32x24.bgra",
           "-i '" + DiscClip() +
               "' -frames:v 1 -vf format=gbrap,premultiply=inplace=1,scale=32:24:flags=area+"
               "full_chroma_int+full_chroma_inp,unpremultiply=inplace=1 -f rawvideo -pix_fmt bgra");
  const std::string top_down = ReadBytes(raw);
  std::string bottom_up;
  for (int y = kClipHeight - 1; y >= 0; --y)
    bottom_up += top_down.substr(size_t(y) * kClipWidth * 4, size_t(kClipWidth) * 4);
  FixedPalette palette;
  BuildPalette(&palette);
  std::vector<uint8_t> indices(size_t(kClipWidth) * kClipHeight);
  IndexFrame(&palette, reinterpret_cast<const uint8_t *>(bottom_up.data()), kClipWidth, kClipHeight,
             127, indices.data(), kClipWidth);
  return indices;
}

// Every frame of `gif` is transparent where `clear` says and opaque
// elsewhere; `clear` takes (x, y) and says true, false, or -1 for "either".
testing::AssertionResult TransparentWhere(const fs::path &gif, int (*clear)(int x, int y)) {
  const DecodedAnimation animation = DecodeGifFile(gif);
  if (animation.frames.empty()) return testing::AssertionFailure() << "no frames";
  for (size_t k = 0; k < animation.frames.size(); ++k) {
    const DecodedFrame &f = animation.frames[k];
    for (int y = 0; y < f.height; ++y) {
      for (int x = 0; x < f.width; ++x) {
        const int want = clear(x, y);
        const bool transparent = f.indices[size_t(y) * f.width + x] == 0;
        if (want >= 0 && transparent != (want == 1)) {
          return testing::AssertionFailure()
                 << "frame " << k << " pixel (" << x << ", " << y << ") is "
                 << (transparent ? "" : "not ") << "transparent";
        }
      }
    }
  }
  return testing::AssertionSuccess();
}

struct AnyVideoRow {
  const char *name;
  std::string (*source)();
  std::vector<std::string> options;
  int exit_status;
  const char *err;  // part of stderr, which is one line; null: nothing on stderr
  // What the GIF must be; null: no GIF.
  testing::AssertionResult (*check)(const std::string &source, const fs::path &gif);
};

void PrintTo(const AnyVideoRow &row, std::ostream *out) { *out << row.name; }

// clang-format off
const AnyVideoRow kRows[] = {
    // Every pixel opaque, the frames the reader gives.
    {"h264_mp4", H264Clip, {}, 0,
     "' has no alpha channel (yuv420p): every pixel is opaque, and so is the GIF; --key COLOR",
     [](const std::string &source, const fs::path &gif) {
       return HoldsAnimation(gif, ExpectedIndices(source, 0, 29, 127, Dither::kNone),
                             RepeatDelays({3, 3, 4}, 30), 0);
     }},
    {"h264_mp4_all_opaque", H264Clip, {"--frames", "0-1"}, 0, "has no alpha channel",
     [](const std::string &, const fs::path &gif) {
       return TransparentWhere(gif, [](int, int) { return 0; });
     }},
    // The green goes; the subject stays, give or take the pixels at its
    // edge that H.264 blends with the green.
    {"green_screen_keyed", GreenScreenClip, {"--key", "00b140"}, 0, nullptr,
     [](const std::string &, const fs::path &gif) {
       return TransparentWhere(gif, [](int x, int y) {
         const bool near = x >= kSubjectLeft - 2 && x < kSubjectLeft + kSubjectWidth + 2 &&
                           y >= kSubjectTop - 2 && y < kSubjectTop + kSubjectHeight + 2;
         const bool inside = x >= kSubjectLeft + 2 && x < kSubjectLeft + kSubjectWidth - 2 &&
                             y >= kSubjectTop + 2 && y < kSubjectTop + kSubjectHeight - 2;
         return inside ? 0 : near ? -1 : 1;
       });
     }},
    // The key's colour goes, and so do the pixels transparent of their own.
    {"keyed_with_alpha_of_its_own", StripesClip, {"--key", "#00ff00"}, 0, nullptr,
     [](const std::string &, const fs::path &gif) {
       return TransparentWhere(gif, [](int x, int) { return x <= 21 ? 1 : 0; });
     }},
    // Scaled in premultiplied alpha: what premultiply, scale and
    // unpremultiply make of it, with no green at the disc's edge.
    {"scaled_like_premultiplied", DiscClip, {"--width", "32"}, 0, nullptr,
     [](const std::string &, const fs::path &gif) {
       return HoldsAnimation(gif, {PremultipliedDiscIndices(), PremultipliedDiscIndices()},
                             {4, 4}, 0);
     }},
    {"scaled_by_height", DiscClip, {"--height", "12"}, 0, nullptr,
     [](const std::string &, const fs::path &gif) {
       const DecodedAnimation animation = DecodeGifFile(gif);
       if (animation.width == 16 && animation.height == 12) return testing::AssertionSuccess();
       return testing::AssertionFailure() << animation.width << "x" << animation.height;
     }},
    {"scaled_to_a_size", DiscClip, {"--size", "20x10"}, 0, nullptr,
     [](const std::string &, const fs::path &gif) {
       const DecodedAnimation animation = DecodeGifFile(gif);
       if (animation.width == 20 && animation.height == 10) return testing::AssertionSuccess();
       return testing::AssertionFailure() << animation.width << "x" << animation.height;
     }},
    // Seconds are frames ceil(T x 29.97) up to the last that starts before
    // the end: 0.2 s to 0.7 s is frames 6 to 20.
    {"start_and_duration", BgraClip, {"--start", "0.2", "--duration", "0.5"}, 0, nullptr,
     [](const std::string &source, const fs::path &gif) {
       return HoldsAnimation(gif, ExpectedIndices(source, 6, 20, 127, Dither::kNone),
                             RepeatDelays({3, 3, 4}, 15), 0);
     }},
    {"start_and_end_as_minutes", BgraClip, {"--start", "0:00.2", "--end", "00:00:00.7"}, 0,
     nullptr,
     [](const std::string &source, const fs::path &gif) {
       return HoldsAnimation(gif, ExpectedIndices(source, 6, 20, 127, Dither::kNone),
                             RepeatDelays({3, 3, 4}, 15), 0);
     }},
    // Past the end: cut at the last frame, one warning, --quiet or not.
    {"duration_past_the_end", BgraClip, {"--start", "0.5", "--duration", "5"}, 0,
     "warning: 0.5 s to 5.5 s asked, but the input ends at 1.001 s: writing frames 15-29",
     [](const std::string &source, const fs::path &gif) {
       return HoldsAnimation(gif, ExpectedIndices(source, 15, 29, 127, Dither::kNone),
                             RepeatDelays({3, 3, 4}, 15), 0);
     }},
    {"start_past_the_end", BgraClip, {"--start", "2"}, 1,
     "--start 2 is past the end of the input, at 1.001 s", nullptr},
};
// clang-format on

class CliAnyVideoTest : public testing::TestWithParam<AnyVideoRow> {};

TEST_P(CliAnyVideoTest, WritesTheGifThatTheOptionsAskFor) {
  const AnyVideoRow &row = GetParam();
  const std::string source = row.source();
  const fs::path gif = NewFolder(row.name) / "out.gif";
  std::vector<std::string> args = row.options;
  args.insert(args.end(), {source, gif.string()});
  const RunResult run = RunVantrel(args);
  EXPECT_EQ(run.exit_status, row.exit_status) << Describe(run);
  if (!row.err) {
    EXPECT_EQ(run.err, "");
  } else {
    EXPECT_EQ(run.err.rfind("vantrel: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(row.err), std::string::npos) << run.err;
    const size_t lines = std::count(run.err.begin(), run.err.end(), '\n');
    EXPECT_EQ(lines, row.exit_status == 0 ? 1u : 2u)
        << "the line, and the export's own: " << run.err;
  }
  if (row.check) {
    EXPECT_TRUE(row.check(source, gif));
  } else {
    EXPECT_FALSE(fs::exists(gif));
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, CliAnyVideoTest, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<AnyVideoRow> &info) {
                           return std::string(info.param.name);
                         });

// The same frames by their times and by their numbers make the same GIF,
// and the completion line says which times they are; a warning of a range
// cut short shows with --quiet too.
TEST(CliAnyVideoTest, TimesAndFramesAgree) {
  const std::string clip = BgraClip();
  const fs::path folder = NewFolder("times_and_frames");
  const fs::path by_frames = folder / "frames.gif";
  const fs::path by_times = folder / "times.gif";
  const RunResult frames = RunVantrel({"--frames", "6-20", clip, by_frames.string()});
  const RunResult times =
      RunVantrel({"--start", "0.2", "--duration", "0.5", clip, by_times.string()});
  ASSERT_EQ(frames.exit_status, 0) << Describe(frames);
  ASSERT_EQ(times.exit_status, 0) << Describe(times);
  EXPECT_TRUE(ReadBytes(by_frames) == ReadBytes(by_times));
  EXPECT_EQ(
      WithoutTimeTaken(frames.out),
      expected::CompletedWithEnglish(6, 20) + "\n" +
          WroteLine(by_frames.string(), RepeatDelays({3, 3, 4}, 15), fs::file_size(by_frames)));
  EXPECT_NE(times.out.find(": 15 frames of 32 x 24, 0.50 s (0.200-0.701 s of the input), "),
            std::string::npos)
      << times.out;

  const RunResult quiet =
      RunVantrel({"--quiet", "--frames", "25-40", clip, (folder / "cut.gif").string()});
  EXPECT_EQ(quiet.exit_status, 0);
  EXPECT_EQ(quiet.out, "");
  EXPECT_EQ(quiet.err,
            "vantrel: warning: frames 25-40 asked, but the input holds frames 0-29: writing "
            "frames 25-29\n");
}

// A phone's video that its display matrix turns a quarter, a DVD's pixels
// of 32:27 and a recording cut mid-stream are written as players show them,
// and one line says what was done: a note (none with --quiet, or when the
// options ask for what is done), or a warning for pictures left out.
TEST(CliAnyVideoTest, VideosAreWrittenAsTheyAreShown) {
  const std::string turned = (ScratchFolder() / "turned.mov").string();
  std::ofstream(turned, std::ios::binary)
      << WithDisplayMatrix(ReadBytes(MakeClip("upright.mov", "-c:v qtrle -pix_fmt argb")), 0, 1,
                           -1, 0, kClipWidth, kClipHeight);
  const std::string dvd =
      Made("dvd.nut", "-f lavfi -i testsrc2=s=72x48:r=25 -frames:v 3 -vf setsar=32/27 "
                      "-c:v rawvideo -pix_fmt bgra");
  const std::string whole =
      Made("recording.ts", "-f lavfi -i testsrc2=s=64x48:r=25 -frames:v 100 -pix_fmt yuv420p "
                           "-c:v libx264 -x264-params open_gop=1:keyint=25:min-keyint=25:"
                           "scenecut=0:bframes=3 -f mpegts");
  const std::string recording = (ScratchFolder() / "recording_cut.ts").string();
  const std::string bytes = ReadBytes(whole);
  std::ofstream(recording, std::ios::binary) << bytes.substr(bytes.size() * 37 / 100 / 188 * 188);

  struct Row {
    const char *name;
    std::string input;
    std::vector<std::string> options;
    int width, height;
    std::string err;  // the one line on stderr, from its start; empty: none
  };
  const std::string turned_note = "vantrel: note: '" + turned +
                                  "' is shown turned 90° clockwise, as its display matrix says: "
                                  "written upright, ";
  const Row rows[] = {
      {"turned", turned, {}, 24, 32, turned_note + "24 x 32; --no-rotate keeps it as stored"},
      {"turned_and_scaled", turned, {"--width", "12"}, 12, 16,
       turned_note + "12 x 16; --no-rotate keeps it as stored"},
      {"turned_quietly", turned, {"--quiet"}, 24, 32, ""},
      {"kept_as_stored", turned, {"--no-rotate"}, 32, 24, ""},
      {"dvd", dvd, {}, 85, 48,
       "vantrel: note: '" + dvd + "' has pixels of 32:27, not square: written 85 x 48, the shape "
       "it is shown at; --size 72x48 keeps one pixel for each"},
      {"dvd_narrowed", dvd, {"--width", "40"}, 40, 23, ""},
      {"dvd_sized", dvd, {"--size", "72x48"}, 72, 48, ""},
      {"recording", recording, {"--quiet"}, 64, 48,
       "vantrel: warning: '" + recording + "' starts mid-stream: its first "},
      {"recording_from_frame_20", recording, {"--quiet", "--frames", "20-"}, 64, 48,
       "vantrel: warning: '" + recording + "' starts mid-stream: its first "},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    const fs::path gif = NewFolder(r.name) / "out.gif";
    std::vector<std::string> args = r.options;
    args.insert(args.end(), {r.input, gif.string()});
    const RunResult run = RunVantrel(args);
    ASSERT_EQ(run.exit_status, 0) << Describe(run);
    if (r.err.empty()) {
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_EQ(run.err.rfind(r.err, 0), 0u) << run.err;
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    const DecodedAnimation animation = DecodeGifFile(gif);
    EXPECT_EQ(animation.width, r.width);
    EXPECT_EQ(animation.height, r.height);
  }
}

}  // namespace
