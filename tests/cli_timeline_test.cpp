// The vantrel program on sources whose pictures come at times of their own:
// each is shown on a constant-rate timeline, as the editor shows it, so the
// GIF's delays add up to the source's duration and every picture stays on
// screen for its own time. The GIFs are decoded with giflib.
#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "color/palette.h"
#include "encode/frame_encoder.h"
#include "support/cli_harness.h"
#include "support/export_messages.h"
#include "support/gif_animation.h"

namespace {

// Sources made from the clip frames of the harness (ClipFrame k is picture k).

// 20 pictures shown alternately for 0.1 s and 0.4 s; the last for 0.1 s: 4.7 s.
const char kAlternating[] = "-vf 'setpts=N+3*floor(N/2)' -frames:v 20 -fps_mode passthrough";
std::string VfrMkv() {
  return MakeClip("vfr.mkv", std::string(kAlternating) + " -c:v ffv1 -pix_fmt bgra", "10");
}
std::string VfrMov() {
  return MakeClip("vfr.mov", std::string(kAlternating) + " -c:v qtrle -pix_fmt argb", "10");
}
// Delays 0.1, 0.1, 0.1 and 1.0 s.
std::string IrregularGif() {
  return MakeClip("irregular.gif", "-frames:v 4 -final_delay 100", "10");
}
// 10 pictures 3 ticks apart at 30 per second: the muxer fills each gap with
// two empty chunks, 28 chunks in all.
std::string EmptyChunksAvi() {
  return MakeClip("empty_chunks.avi",
                  "-vf setpts=N*3 -frames:v 10 -fps_mode passthrough -r 30 -c:v rawvideo "
                  "-pix_fmt bgra",
                  "30");
}
// img001.png to img005.png, named by their pattern.
std::string PngSequence() {
  return MakeClip("img%03d.png", "-frames:v 5 -c:v png -pix_fmt rgba", "25");
}
// A slideshow of img001.png to img004.png shown for 0.2, 0.01, 0.2 and 0.2 s
// through a concat list: its times are rounded to 25ths, and the third
// picture comes at the second one's.
std::string ConcatWithARepeatedTime() {
  PngSequence();
  const fs::path list = ScratchFolder() / "slides.ffconcat";
  std::ofstream(list) << "ffconcat version 1.0\n"
                         "file img001.png\nduration 0.2\nfile img002.png\nduration 0.01\n"
                         "file img003.png\nduration 0.2\nfile img004.png\nduration 0.2\n";
  return list.string();
}
// Constant rates; the Matroska file's times are rounded to milliseconds.
std::string Ntsc2997Mkv() { return MakeClip("ntsc.mkv", "-c:v ffv1 -pix_fmt bgra", "30000/1001"); }
std::string Ntsc5994Avi() {
  return MakeClip("ntsc5994.avi", "-c:v rawvideo -pix_fmt bgra", "60000/1001");
}
// Its times rounded to milliseconds, from which FFmpeg guesses 19001/317.
std::string Ntsc5994Mkv() {
  return MakeClip("ntsc5994.mkv", "-c:v ffv1 -pix_fmt bgra", "60000/1001");
}
// A screen recording: pictures at 0, 33, 40, 200, 233 and 1000 ms, the last
// lasting 100 ms. FFmpeg guesses its rate as 31/6.
std::string ScreenRecordingMov() {
  return MakeClip("recording.mov",
                  "-frames:v 6 -vf \"settb=1/1000,setpts='33*eq(N,1)+40*eq(N,2)+200*eq(N,3)+"
                  "233*eq(N,4)+1000*eq(N,5)'\" -fps_mode passthrough -enc_time_base 1/1000 "
                  "-c:v qtrle -pix_fmt argb -video_track_timescale 1000",
                  "10");
}
std::string Fps50Avi() { return MakeClip("fps50.avi", "-c:v rawvideo -pix_fmt bgra", "50"); }
std::string Fps10Avi() {
  return MakeClip("fps10.avi", "-frames:v 6 -c:v rawvideo -pix_fmt bgra", "10");
}
// Stream 0 is the clip in B, G, R, A; stream 1 a larger picture without alpha.
std::string TwoStreamsAvi() {
  return MakeClip("two_streams.avi",
                  "-f lavfi -i testsrc2=s=320x240:r=30:d=0.4 -map 0:v -map 1:v -frames:v 12 "
                  "-c:v rawvideo -pix_fmt:v:0 bgra -pix_fmt:v:1 bgr24",
                  "30");
}

// Picture r shown for runs[r] frames.
std::vector<int> Held(const std::vector<int> &runs) {
  std::vector<int> pictures;
  for (size_t r = 0; r < runs.size(); ++r) pictures.insert(pictures.end(), runs[r], int(r));
  return pictures;
}

// Pictures 0, step, 2 x step, ..., `count` of them.
std::vector<int> Every(int step, int count) {
  std::vector<int> pictures;
  pictures.reserve(static_cast<size_t>(count));
  for (int k = 0; k < count; ++k) pictures.push_back(k * step);
  return pictures;
}

std::vector<int> Alternating() {
  std::vector<int> runs;
  for (int k = 0; k < 9; ++k) runs.insert(runs.end(), {1, 4});
  runs.insert(runs.end(), {1, 1});
  return Held(runs);
}

struct TimelineRow {
  const char *name;
  std::string (*source)();
  std::vector<std::string> options;
  std::vector<int> pictures;  // the picture each frame of the GIF shows
  int duration_cs;            // how long the source plays
  bool lossless;              // the frames are the clip's pictures exactly
  const char *warning;        // part of the one line printed before the export, or null
};

void PrintTo(const TimelineRow &row, std::ostream *out) { *out << row.name; }

// clang-format off
const TimelineRow kRows[] = {
    {"vfr_mkv", VfrMkv, {}, Alternating(), 470, true, nullptr},
    {"vfr_mov", VfrMov, {}, Alternating(), 470, true, nullptr},
    {"irregular_gif", IrregularGif, {}, Held({1, 1, 1, 10}), 130, false, nullptr},
    {"empty_avi_chunks_repeat_the_picture", EmptyChunksAvi, {"--frames", "0-27"},
     Held({3, 3, 3, 3, 3, 3, 3, 3, 3, 1}), 93, true, nullptr},
    {"png_sequence_at_25", PngSequence, {}, Every(1, 5), 20, true, nullptr},
    // One instant for the two pictures that share it, the later showing.
    {"concat_list_with_a_repeated_time", ConcatWithARepeatedTime, {}, {0, 0, 0, 0, 0, 2, 2, 2, 2,
     2, 3}, 44, true, nullptr},
    {"png_sequence_at_a_chosen_rate", PngSequence, {"--rate", "10"}, Every(1, 5), 50, true,
     nullptr},
    // The constant-rate timeline is the pictures themselves.
    {"constant_rate_mkv", Ntsc2997Mkv, {}, Every(1, 30), 100, true, nullptr},
    {"fps_5994_warns", Ntsc5994Avi, {}, Every(1, 30), 50, true, "--rate 30000/1001"},
    {"fps_5994_at_half_its_rate", Ntsc5994Avi, {"--rate", "29.97"}, Every(2, 15), 50, true,
     nullptr},
    // The advice names the standard rate, not Matroska's rounded one.
    {"fps_5994_mkv_warns_with_the_standard_rate", Ntsc5994Mkv, {}, Every(1, 30), 50, true,
     "--rate 30000/1001 gives"},
    // A sequence's pictures are one frame each: the advice says which must go.
    {"png_sequence_at_60_warns", PngSequence, {"--rate", "60"}, Every(1, 5), 8, true,
     "every other picture of the image sequence must go"},
    // The default rate, 10, loses none of the pictures shown for 20 ms or more.
    {"screen_recording_at_its_default_rate", ScreenRecordingMov, {},
     {0, 2, 3, 4, 4, 4, 4, 4, 4, 4, 5}, 110, true, nullptr},
    {"rate_25_on_50_takes_every_other", Fps50Avi, {"-r", "25"}, Every(2, 15), 60, true, nullptr},
    {"rate_30_on_10_holds_each_for_3", Fps10Avi, {"--rate", "30/1"}, Held({3, 3, 3, 3, 3, 3}), 60,
     true, nullptr},
    {"first_video_stream", TwoStreamsAvi, {}, Every(1, 12), 40, true, nullptr},
};
// clang-format on

// Index image of clip picture k as the export makes it, rows top-down.
std::vector<uint8_t> IndexedPicture(int k) {
  const std::vector<uint8_t> top_down = ClipFrame(kClipWidth, kClipHeight, k);
  const size_t row = size_t(kClipWidth) * 4;
  std::vector<uint8_t> bottom_up;
  for (int y = kClipHeight - 1; y >= 0; --y)
    bottom_up.insert(bottom_up.end(), top_down.begin() + y * row, top_down.begin() + (y + 1) * row);
  FixedPalette palette;
  BuildPalette(&palette);
  std::vector<uint8_t> indices(size_t(kClipWidth) * kClipHeight);
  IndexFrame(&palette, bottom_up.data(), kClipWidth, kClipHeight, 127, indices.data(),
             size_t(kClipWidth));
  return indices;
}

class CliTimelineTest : public testing::TestWithParam<TimelineRow> {};

TEST_P(CliTimelineTest, EachPictureStaysOnScreenForItsOwnTime) {
  const TimelineRow &row = GetParam();
  const std::string source = row.source();
  const fs::path gif = NewFolder(row.name) / "out.gif";
  std::vector<std::string> args = row.options;
  args.insert(args.end(), {"--quiet", source, gif.string()});
  const RunResult run = RunVantrel(args);

  ASSERT_EQ(run.exit_status, 0) << Describe(run);
  if (row.warning) {
    EXPECT_EQ(run.err.rfind("vantrel: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(row.warning), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("browsers"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
  } else {
    EXPECT_EQ(run.err, "");
  }

  const DecodedAnimation animation = DecodeGifFile(gif);
  const std::vector<DecodedFrame> &frames = animation.frames;
  ASSERT_EQ(frames.size(), row.pictures.size());
  int total_cs = 0;
  for (const DecodedFrame &f : frames) total_cs += f.delay_cs;
  EXPECT_NEAR(total_cs, row.duration_cs, 1);

  for (size_t k = 0; k < frames.size(); ++k) {
    SCOPED_TRACE("frame " + std::to_string(k) + ", picture " + std::to_string(row.pictures[k]));
    if (k > 0) {
      EXPECT_EQ(frames[k].indices == frames[k - 1].indices, row.pictures[k] == row.pictures[k - 1])
          << "the frame shows the picture before it, or does not when it should";
    }
    if (row.lossless) {
      EXPECT_TRUE(frames[k].indices == IndexedPicture(row.pictures[k])) << "another picture";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sources, CliTimelineTest, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<TimelineRow> &info) {
                           return std::string(info.param.name);
                         });

// Another stream than the first is chosen by its place among the video
// streams; one the file does not have is refused like an unreadable file.
TEST(CliStreamTest, StreamIsChosenAmongTheVideoStreams) {
  const std::string source = TwoStreamsAvi();
  const fs::path folder = NewFolder("streams");
  const fs::path gif = folder / "1.gif";
  const RunResult second = RunVantrel({"--quiet", "--stream", "1", source, gif.string()});
  EXPECT_EQ(second.exit_status, 0) << Describe(second);
  const DecodedAnimation animation = DecodeGifFile(gif);
  EXPECT_EQ(animation.width, 320) << "the larger picture of the second stream";
  EXPECT_EQ(animation.height, 240);
  fs::remove(gif);
  const RunResult third = RunVantrel({"--stream", "2", source, (folder / "2.gif").string()});
  EXPECT_EQ(third.exit_status, 1);
  EXPECT_TRUE(WarnedWith(third, expected::kOpenSourceFailed.text, "has no video stream 2"));
  EXPECT_TRUE(fs::is_empty(folder));
}

}  // namespace
