#include "reader/video_source.h"

#include "reader/read_ahead.h"

#include "reader/timeline_clock.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <initializer_list>
#include <numeric>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <random>

#include <string>
#include <vector>
#include "support/avi_patch.h"

namespace {

namespace fs = std::filesystem;

// A folder for this program's clips, removed when the program ends.
class ClipFolder : public testing::Environment {
 public:
  static const fs::path &Path() {
    static const fs::path path = [] {
      std::string name = (fs::temp_directory_path() / "video_source_test.XXXXXX").string();
      if (!mkdtemp(name.data())) ADD_FAILURE() << "cannot make a temporary folder";
      return fs::path(name);
    }();
    return path;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(Path(), ignored);
  }
};
const testing::Environment *const kClipFolder = testing::AddGlobalTestEnvironment(new ClipFolder);

// Frames made by the test: B, G, R, A bytes, rows top-down, the layout
// ffmpeg's raw input reads.
struct Clip {
  int width = 0;
  int height = 0;
  std::vector<std::vector<uint8_t>> frames;
};

Clip RandomClip(int width, int height, int count) {
  Clip clip{width, height, {}};
  std::mt19937 random(1234);
  for (int k = 0; k < count; ++k) {
    std::vector<uint8_t> bytes(size_t(width) * height * 4);
    for (uint8_t &b : bytes) b = static_cast<uint8_t>(random());
    clip.frames.push_back(bytes);
  }
  return clip;
}

// Frame k all one colour that steps with k, so a lossy codec's frames can
// still be told apart.
Clip SteppedClip(int width, int height, int count) {
  Clip clip{width, height, {}};
  for (int k = 0; k < count; ++k) {
    std::vector<uint8_t> bytes(size_t(width) * height * 4);
    for (size_t i = 0; i < bytes.size(); i += 4) {
      bytes[i + 0] = static_cast<uint8_t>(30 + 6 * k);
      bytes[i + 1] = static_cast<uint8_t>(220 - 6 * k);
      bytes[i + 2] = 128;
      bytes[i + 3] = static_cast<uint8_t>(250 - 8 * k);
    }
    clip.frames.push_back(bytes);
  }
  return clip;
}

// Runs the ffmpeg tool with `arguments`, quiet but for errors.
void RunFfmpeg(const std::string &arguments) {
  const std::string command =
      std::string("'") + VANTREL_FFMPEG + "' -nostdin -v error -y " + arguments;
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

// The clip as ffmpeg's raw input: packed B, G, R, A, or for "gbrap" four
// planes G, B, R, A, laid out here so that ffmpeg converts nothing (its own
// conversion to planes rounds alpha).
std::vector<char> RawInput(const Clip &clip, const std::string &input_format) {
  std::vector<char> raw;
  for (const auto &frame : clip.frames) {
    if (input_format == "gbrap") {
      for (int channel : {1, 0, 2, 3})
        for (size_t i = channel; i < frame.size(); i += 4) raw.push_back(char(frame[i]));
    } else {
      raw.insert(raw.end(), frame.begin(), frame.end());
    }
  }
  return raw;
}

// Encodes `clip` with ffmpeg into the clip folder; returns the file's path.
std::string Encode(const Clip &clip, const std::string &file, const std::string &output_options,
                   const std::string &rate = "30000/1001",
                   const std::string &input_format = "bgra") {
  const fs::path raw = ClipFolder::Path() / (file + ".raw");
  const fs::path out = ClipFolder::Path() / file;
  const std::vector<char> bytes = RawInput(clip, input_format);
  std::ofstream(raw, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
  RunFfmpeg("-f rawvideo -pix_fmt " + input_format + " -s " + std::to_string(clip.width) + "x" +
            std::to_string(clip.height) + " -framerate " + rate + " -i '" + raw.string() + "' " +
            output_options + " '" + out.string() + "'");
  return out.string();
}

// What the source should deliver for a top-down frame: rows bottom-up, and
// alpha 255 when the file keeps none.
std::vector<uint8_t> Delivered(const Clip &clip, int k, bool opaque) {
  const size_t stride = size_t(clip.width) * 4;
  std::vector<uint8_t> out;
  for (int row = clip.height - 1; row >= 0; --row) {
    const uint8_t *from = clip.frames[k].data() + row * stride;
    out.insert(out.end(), from, from + stride);
  }
  if (opaque)
    for (size_t i = 3; i < out.size(); i += 4) out[i] = 255;
  return out;
}

testing::AssertionResult SameFrame(const uint8_t *got, const std::vector<uint8_t> &want,
                                   int width) {
  if (!got) return testing::AssertionFailure() << "no frame";
  for (size_t i = 0; i < want.size(); ++i) {
    if (got[i] != want[i]) {
      return testing::AssertionFailure()
             << "byte "
             << "BGRA"[i % 4] << " of pixel " << (i / 4) % width << " in memory row "
             << i / 4 / width << " is " << int(got[i]) << ", expected " << int(want[i]);
    }
  }
  return testing::AssertionSuccess();
}

struct SourceCloser {
  void operator()(VideoSource *s) const { CloseVideoSource(s); }
};
using Source = std::unique_ptr<VideoSource, SourceCloser>;

Source Open(const std::string &path, VideoInfo *info) {
  std::string error;
  Source source(OpenVideoSource(path.c_str(), info, &error));
  EXPECT_TRUE(source) << error;
  return source;
}

// Lossless files: every delivered frame equals the one encoded, exactly.
struct LosslessCase {
  const char *file;
  const char *input_format;
  const char *options;
  bool has_alpha;
};

void PrintTo(const LosslessCase &c, std::ostream *out) { *out << c.file << " " << c.options; }

class LosslessTest : public testing::TestWithParam<LosslessCase> {};

// 7x5: an odd width, so a row is not a multiple of any alignment a decoder pads to.
TEST_P(LosslessTest, FramesComeOutExactAndBottomUp) {
  const LosslessCase &c = GetParam();
  const Clip clip = RandomClip(7, 5, 30);
  VideoInfo info{};
  Source source = Open(Encode(clip, c.file, c.options, "30000/1001", c.input_format), &info);
  ASSERT_TRUE(source);
  EXPECT_EQ(info.width, 7);
  EXPECT_EQ(info.height, 5);
  EXPECT_EQ(info.rate, 30000);
  EXPECT_EQ(info.scale, 1001);
  EXPECT_EQ(info.frame_count, 30);
  EXPECT_EQ(info.announced_frames, 30) << "the header's own length";
  EXPECT_EQ(info.has_alpha, c.has_alpha);

  for (int k = 0; k < 30; ++k)
    EXPECT_TRUE(SameFrame(GetVideoFrame(source.get(), k), Delivered(clip, k, !c.has_alpha), 7))
        << "frame " << k << " read forward";
  for (int k : {7, 2, 3, 29, 0, 29, 15})
    EXPECT_TRUE(SameFrame(GetVideoFrame(source.get(), k), Delivered(clip, k, !c.has_alpha), 7))
        << "frame " << k << " read out of order";

  // The caller may scribble on the buffer; asking again gives the frame again.
  uint8_t *frame = GetVideoFrame(source.get(), 15);
  ASSERT_TRUE(frame);
  std::fill(frame, frame + size_t{7} * 5 * 4, 0xAB);
  EXPECT_TRUE(SameFrame(GetVideoFrame(source.get(), 15), Delivered(clip, 15, !c.has_alpha), 7));

  for (int k : {-1, 30, 31, 1 << 30}) EXPECT_EQ(GetVideoFrame(source.get(), k), nullptr) << k;
  EXPECT_TRUE(SameFrame(GetVideoFrame(source.get(), 16), Delivered(clip, 16, !c.has_alpha), 7))
      << "after asking for frames that do not exist";
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, LosslessTest,
    testing::Values(LosslessCase{"bgra.avi", "bgra", "-c:v rawvideo -pix_fmt bgra", true},
                    LosslessCase{"utvideo.avi", "gbrap", "-c:v utvideo", true},
                    LosslessCase{"png.avi", "bgra", "-c:v png -pix_fmt rgba", true},
                    LosslessCase{"qtrle.mov", "bgra", "-c:v qtrle -pix_fmt argb", true},
                    LosslessCase{"bgr24.avi", "bgra", "-c:v rawvideo -pix_fmt bgr24", false}),
    [](const testing::TestParamInfo<LosslessCase> &info) {
      std::string name = info.param.file;
      for (char &ch : name)
        if (ch == '.') ch = '_';
      return name;
    });

// Reading ahead hands out the same frames as the source itself, in any order,
// a frame the caller wrote into comes back clean, and a frame taken over in
// exchange for a buffer of the caller's keeps its pixels while the reading
// goes on into that buffer: one frame ahead on one thread, and several ahead
// with frame makers beside it, for a clip read straight from the file, one
// decoded and converted, and one scaled through the filters.
struct ReadAheadCase {
  const char *file;
  const char *options;
  int width;  // to scale to; 0: as it is
  int ahead;
  int makers;
};

class ReadAheadTest : public testing::TestWithParam<ReadAheadCase> {};

TEST_P(ReadAheadTest, SameFramesAsTheSourceInAnyOrder) {
  const ReadAheadCase &c = GetParam();
  const Clip clip = RandomClip(7, 5, 30);
  const std::string path = Encode(clip, c.file, c.options);
  SourceChoice choice;
  choice.filter.width = c.width;
  VideoInfo info{};
  std::string error;
  Source plain(OpenVideoSource(path.c_str(), choice, &info, &error));
  ASSERT_TRUE(plain) << error;
  const size_t bytes = size_t(info.width) * info.height * 4;
  std::vector<std::vector<uint8_t>> want;
  for (int k = 0; k < 30; ++k) {
    const uint8_t *frame = GetVideoFrame(plain.get(), k);
    ASSERT_NE(frame, nullptr) << k;
    want.emplace_back(frame, frame + bytes);
  }
  VideoSource *source = OpenVideoSource(path.c_str(), choice, &info, &error);
  ASSERT_NE(source, nullptr) << error;
  ReadAhead frames(source, info, c.ahead, c.makers);
  frames.ReadUpTo(19);  // and on when asked
  std::vector<uint8_t> kept(bytes, 0xCD);
  for (int k = 0; k < 30; ++k) {
    uint8_t *frame = frames.Get(k);
    ASSERT_TRUE(frame && std::equal(frame, frame + bytes, want[k].begin())) << "frame " << k;
    if (k % 3 == 1) {  // taken over: the reading goes on into the buffer given
      ASSERT_TRUE(frames.Exchange(k, &kept)) << k;
      EXPECT_TRUE(std::equal(kept.begin(), kept.end(), want[k].begin())) << "frame " << k;
      EXPECT_NE(frames.Held(), kept.data());
      std::fill(kept.begin(), kept.end(), 0xCD);
    } else {
      std::fill(frame, frame + bytes, 0xAB);  // as diffusion writes into it
    }
  }
  std::vector<uint8_t> small(4);
  EXPECT_FALSE(frames.Exchange(29, &small)) << "not a frame's size";
  EXPECT_FALSE(frames.Exchange(28, &kept)) << "not the frame handed out";
  for (int k : {7, 2, 3, 29, 0, 15, 15, 16, 17, 5, 9, 12}) {
    const uint8_t *frame = frames.Get(k);
    EXPECT_TRUE(frame && std::equal(frame, frame + bytes, want[k].begin())) << "frame " << k;
  }
  for (int k : {-1, 30}) EXPECT_EQ(frames.Get(k), nullptr) << k;
  const uint8_t *last = frames.Get(29);
  EXPECT_TRUE(last && std::equal(last, last + bytes, want[29].begin()));
}

INSTANTIATE_TEST_SUITE_P(
    Clips, ReadAheadTest,
    testing::Values(ReadAheadCase{"ahead_bgra.avi", "-c:v rawvideo -pix_fmt bgra", 0, 1, 0},
                    ReadAheadCase{"ahead_bgra.avi", "-c:v rawvideo -pix_fmt bgra", 0, 4, 3},
                    ReadAheadCase{"ahead_rgb24.avi", "-c:v png -pix_fmt rgb24", 0, 1, 0},
                    ReadAheadCase{"ahead_rgb24.avi", "-c:v png -pix_fmt rgb24", 0, 4, 3},
                    ReadAheadCase{"ahead_scaled.avi", "-c:v rawvideo -pix_fmt bgra", 4, 4, 3}),
    [](const testing::TestParamInfo<ReadAheadCase> &info) {
      return std::to_string(info.index) + "_" + std::to_string(info.param.makers) + "_makers";
    });

// Formats that hold fewer colours than the picture: the frames equal what
// ffmpeg itself makes of the file as B, G, R, A.
TEST(VideoSourceTest, NarrowFormatsMatchFfmpegsOwnConversion) {
  struct Row {
    const char *file;
    const char *options;
  };
  constexpr Row kRows[] = {
      {"pal8.avi", "-c:v rawvideo -pix_fmt pal8"},
      {"gray.avi", "-c:v rawvideo -pix_fmt gray"},
      {"rgb555.avi", "-c:v rawvideo -pix_fmt rgb555le"},
  };
  for (const Row &r : kRows) {
    SCOPED_TRACE(r.file);
    const std::string path = Encode(RandomClip(7, 5, 12), r.file, r.options);
    std::string convert = "-i '" + path + "'";
    convert += " -f rawvideo -pix_fmt bgra '" + path + ".bgra'";
    RunFfmpeg(convert);
    std::ifstream in(path + ".bgra", std::ios::binary);
    Clip reference{7, 5, {}};
    std::vector<uint8_t> frame(size_t{7} * 5 * 4);
    while (in.read(reinterpret_cast<char *>(frame.data()), std::streamsize(frame.size())))
      reference.frames.push_back(frame);
    ASSERT_EQ(reference.frames.size(), 12u);

    VideoInfo info{};
    Source source = Open(path, &info);
    ASSERT_TRUE(source);
    EXPECT_EQ(info.frame_count, 12);
    for (int k : {0, 1, 2, 11, 5, 4, 3, 0})
      EXPECT_TRUE(SameFrame(GetVideoFrame(source.get(), k), Delivered(reference, k, false), 7))
          << "frame " << k;
  }
}

TEST(VideoSourceTest, RateIsTheStreamsOwnFraction) {
  struct Row {
    const char *file;
    const char *options;
    const char *rate_option;
    int rate;
    int scale;
  };
  constexpr Row kRows[] = {
      {"ntsc.avi", "-c:v rawvideo", "30000/1001", 30000, 1001},
      {"film.avi", "-c:v rawvideo", "24", 24, 1},
      {"ntsc.mov", "-c:v qtrle -pix_fmt argb", "30000/1001", 30000, 1001},
      {"film.webm", "-c:v libvpx-vp9 -pix_fmt yuv420p", "24", 24, 1},
  };
  const Clip clip = RandomClip(8, 6, 3);
  for (const Row &r : kRows) {
    SCOPED_TRACE(r.file);
    VideoInfo info{};
    Source source = Open(Encode(clip, r.file, r.options, r.rate_option), &info);
    ASSERT_TRUE(source);
    EXPECT_EQ(info.rate, r.rate);
    EXPECT_EQ(info.scale, r.scale);
    EXPECT_EQ(info.frame_count, 3);
  }
}

// Codecs with frames predicted from others (and reordered, with B-frames):
// any order of reading gives what reading forward gives. The AVI's packets
// carry decoding times only, so its frames are found by counting from the
// start; the others' by their timestamps.
struct PredictedCase {
  const char *file;
  const char *options;
  bool has_alpha;
};

void PrintTo(const PredictedCase &c, std::ostream *out) { *out << c.file << " " << c.options; }

class PredictedTest : public testing::TestWithParam<PredictedCase> {};

TEST_P(PredictedTest, OutOfOrderMatchesForward) {
  const PredictedCase &c = GetParam();
  const Clip clip = SteppedClip(16, 12, 30);
  const std::string path = Encode(clip, c.file, c.options);
  VideoInfo info{};
  Source forward = Open(path, &info);
  ASSERT_TRUE(forward);
  EXPECT_EQ(info.frame_count, 30);
  EXPECT_EQ(info.has_alpha, c.has_alpha);

  std::vector<std::vector<uint8_t>> frames;
  for (int k = 0; k < 30; ++k) {
    const uint8_t *frame = GetVideoFrame(forward.get(), k);
    ASSERT_TRUE(frame) << "frame " << k;
    frames.emplace_back(frame, frame + size_t{16} * 12 * 4);
    // The centre pixel tells which frame this is: colours step by 6 from
    // frame to frame, and the trip through luma and chroma moves them by 3
    // at most.
    const uint8_t *centre = frame + size_t{6 * 16 + 8} * 4;
    const std::vector<uint8_t> want = Delivered(clip, k, !c.has_alpha);
    for (int ch = 0; ch < 4; ++ch)
      EXPECT_NEAR(centre[ch], want[(6 * 16 + 8) * 4 + ch], 3) << "frame " << k << " byte " << ch;
  }

  Source jumping = Open(path, &info);
  ASSERT_TRUE(jumping);
  for (int k : {7, 2, 3, 29, 12, 11, 0, 28, 20, 21, 9})
    EXPECT_TRUE(SameFrame(GetVideoFrame(jumping.get(), k), frames[k], 16)) << "frame " << k;
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, PredictedTest,
    testing::Values(PredictedCase{"h264.mp4", "-c:v libx264 -pix_fmt yuv420p -bf 2 -g 10 -qp 0",
                                  false},
                    PredictedCase{"mpeg4.avi", "-c:v mpeg4 -bf 2 -g 10 -q:v 1", false},
                    PredictedCase{"vp9_alpha.webm",
                                  "-c:v libvpx-vp9 -pix_fmt yuva420p -g 10 -lossless 1", true}),
    [](const testing::TestParamInfo<PredictedCase> &info) {
      std::string name = info.param.file;
      for (char &ch : name)
        if (ch == '.') ch = '_';
      return name;
    });

// The timeline's rule on times a container rounded, on ticks shorter than
// the times' unit and on durations that end part way through a tick.
TEST(TimelineTest, FramesShowThePictureOnScreenAtTheirTick) {
  std::vector<int64_t> rounded_ms;  // 29.97 per second in milliseconds: 0, 33, 67, 100, ...
  rounded_ms.reserve(30);
  for (int k = 0; k < 30; ++k) rounded_ms.push_back((k * 1001 * 2 + 30) / 60);
  const TimelineClock ntsc_in_ms{1, 1000, 30000, 1001};
  EXPECT_EQ(CountTimelineFrames(ntsc_in_ms, 0, 1001), 30);
  for (int n = 0; n < 30; ++n) EXPECT_EQ(FindPictureAt(ntsc_in_ms, rounded_ms, n), n) << n;

  // Hundredths shown at 200 per second: two frames per hundredth.
  const std::vector<int64_t> cs = {0, 10, 20, 30};
  const TimelineClock half_hundredths{1, 100, 200, 1};
  EXPECT_EQ(CountTimelineFrames(half_hundredths, 0, 130), 260);
  EXPECT_EQ(FindPictureAt(half_hundredths, cs, 19), 0);
  EXPECT_EQ(FindPictureAt(half_hundredths, cs, 20), 1);
  EXPECT_EQ(FindPictureAt(half_hundredths, cs, 259), 3);

  // 28 ticks of 1/30 s at 10 per second: 9 1/3 frames, rounded up. Times
  // count from the first picture's.
  const std::vector<int64_t> thirtieths = {100, 103, 127};
  const TimelineClock tenths{1, 30, 10, 1};
  EXPECT_EQ(CountTimelineFrames(tenths, 100, 128), 10);
  EXPECT_EQ(FindPictureAt(tenths, thirtieths, 0), 0);
  EXPECT_EQ(FindPictureAt(tenths, thirtieths, 1), 1);
  EXPECT_EQ(FindPictureAt(tenths, thirtieths, 8), 1);
  EXPECT_EQ(FindPictureAt(tenths, thirtieths, 9), 2);
  // Shorter than any tick, a source still shows its first picture.
  EXPECT_EQ(CountTimelineFrames(tenths, 100, 101), 1);
}

TEST(VideoSourceTest, UnreadableFilesAreOneLineErrors) {
  const fs::path folder = ClipFolder::Path();
  std::ofstream(folder / "notes.txt") << "Frames to export: 1 to 30.\nLoop forever.\n";
  // Long enough for FFmpeg to open as text art.
  std::string text;
  for (int line = 1; line <= 40; ++line) text += "Take " + std::to_string(line) + ": keep.\n";
  std::ofstream(folder / "takes.txt") << text;
  std::ofstream(folder / "takes.nfo") << text;
  std::ofstream(folder / "empty.avi").close();
  std::ofstream(folder / "sound.raw") << std::string(800, 'x');
  const std::string sound = (folder / "sound.wav").string();
  RunFfmpeg("-f s16le -ar 8000 -ac 1 -i '" + (folder / "sound.raw").string() + "' '" + sound + "'");

  // An AVI whose bitmap header claims another frame size: the header's width
  // and height lie 12 and 16 bytes past its "strf" tag, after the chunk's
  // length and the header's own size.
  const std::string avi = Encode(RandomClip(8, 6, 3), "sized.avi", "-c:v rawvideo -pix_fmt bgra");
  std::ifstream in(avi, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t strf = bytes.find("strf");
  ASSERT_NE(strf, std::string::npos);
  auto sized = [&](const char *file, int32_t width, int32_t height) {
    std::string patched = bytes;
    std::memcpy(&patched[strf + 12], &width, 4);
    std::memcpy(&patched[strf + 16], &height, 4);
    std::ofstream(folder / file, std::ios::binary) << patched;
    return (folder / file).string();
  };

  struct Row {
    std::string path;
    std::string error;
  };
  const Row rows[] = {
      {(folder / "missing.avi").string(), "cannot open '%': No such file or directory"},
      {(folder / "notes.txt").string(),
       "cannot open '%': Invalid data found when processing input"},
      {(folder / "takes.txt").string(),
       "cannot open '%': Invalid data found when processing input"},
      {(folder / "takes.nfo").string(),
       "cannot open '%': Invalid data found when processing input"},
      {(folder / "empty.avi").string(),
       "cannot open '%': Invalid data found when processing input"},
      {sound, "'%' holds no video stream"},
      {sized("zero.avi", 0, 0), "cannot decode the video of '%'"},
      {sized("huge.avi", 60000, 60000), "cannot decode the video of '%'"},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.path);
    std::string want = r.error;
    want.replace(want.find('%'), 1, r.path);
    VideoInfo info{};
    std::string error;
    Source source(OpenVideoSource(r.path.c_str(), &info, &error));
    EXPECT_FALSE(source);
    EXPECT_EQ(error, want);
  }
}

// A file cut short at two thirds: its header (and for the QuickTime file,
// placed at the front, its index too) still counts 30 frames, and the
// source says so. The count covers exactly the frames that come out whole,
// so the frame the cut runs through is left out; every frame counted is
// delivered exactly.
TEST(VideoSourceTest, TruncatedFileDeliversFramesUpToTheCut) {
  struct Row {
    const char *file;
    const char *input_format;
    const char *options;
  };
  constexpr Row kRows[] = {
      {"cut_bgra.avi", "bgra", "-c:v rawvideo -pix_fmt bgra"},
      {"cut_png.avi", "bgra", "-c:v png -pix_fmt rgba"},
      {"cut_utvideo.avi", "gbrap", "-c:v utvideo"},
      {"cut_qtrle.mov", "bgra", "-c:v qtrle -pix_fmt argb -movflags faststart"},
      {"cut_ffv1.mkv", "bgra", "-c:v ffv1 -pix_fmt bgra"},
  };
  const Clip clip = RandomClip(7, 5, 30);
  for (const Row &r : kRows) {
    SCOPED_TRACE(r.file);
    const std::string whole = Encode(clip, r.file, r.options, "30000/1001", r.input_format);
    const fs::path cut = whole + ".cut";
    fs::copy_file(whole, cut);
    fs::resize_file(cut, fs::file_size(whole) * 2 / 3);

    VideoInfo info{};
    Source source = Open(cut.string(), &info);
    ASSERT_TRUE(source);
    EXPECT_GE(info.frame_count, 8);
    EXPECT_LT(info.frame_count, 30);
    EXPECT_EQ(info.announced_frames, 30);
    const int last = info.frame_count - 1;
    for (int k : {0, 1, 2, last - 4, 3, last, last - 1, last / 2}) {
      EXPECT_TRUE(SameFrame(GetVideoFrame(source.get(), k), Delivered(clip, k, false), 7))
          << "frame " << k << " of " << info.frame_count;
    }
    for (int k = last + 1; k < 30; ++k) EXPECT_EQ(GetVideoFrame(source.get(), k), nullptr) << k;
    EXPECT_TRUE(SameFrame(GetVideoFrame(source.get(), 5), Delivered(clip, 5, false), 7));
  }
}

// Frames are counted from the container's index where the reader trusts it
// to list every packet, else by reading them all. Whichever way a file's
// frames were counted, it reports the same and delivers the same frames,
// read forward and out of order: for files whose index holds every packet,
// files cut off inside a frame, headers that claim other counts, frames a
// decoder refuses, palettes, sound beside the picture, edit lists, reordered
// frames and containers without a full index.
enum class Edit {
  kNone,
  kCutAtTwoThirds,
  kCutInLastFrame,
  kHeadersClaimMore,   // the AVI's headers claim 1000 frames
  kHeadersClaimFewer,  // ... and 10
  kDamageFrame0,       // the PNG frame's size overwritten, so its decoder refuses it
  kDamageFrame12,
  kTrimStart,       // copied from 0.25 s on: an edit list drops the frames before
  kShowLater,       // copied with every frame shown two frames after it is decoded
  kZeroLastChunks,  // the last 9 chunks zeroed, as in a capture file written into
                    // space reserved beforehand: its index still lists them
  kTwoRiffLists,    // an OpenDML file whose legacy index lists the first 11 chunks
};

struct CountCase {
  const char *file;
  const char *input_format;
  const char *options;
  Edit edit;
  int frames = -1;          // the timeline frames both ways must count, when known
  bool from_index = false;  // must be counted from its index, reading no packet
};

void PrintTo(const CountCase &c, std::ostream *out) { *out << c.file << " " << c.options; }

std::string ReadAll(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string Edited(const std::string &path, Edit edit) {
  std::string out = path + ".edited" + fs::path(path).extension().string();
  if (edit == Edit::kNone) return path;
  if (edit == Edit::kTrimStart) {
    RunFfmpeg("-ss 0.25 -i '" + path + "' -c copy '" + out + "'");
    return out;
  }
  if (edit == Edit::kShowLater) {
    RunFfmpeg("-i '" + path + "' -c copy -bsf:v setts=pts=PTS+2002 '" + out + "'");
    return out;
  }
  std::string bytes = ReadAll(path);
  auto put32 = [&](const char *tag, size_t offset, int32_t value) {
    const size_t at = bytes.find(tag);
    if (at == std::string::npos) {
      ADD_FAILURE() << "no " << tag << " in " << path;
      return;
    }
    std::memcpy(&bytes[at + 8 + offset], &value, 4);
  };
  auto damage = [&](int frame) {
    size_t at = bytes.find("\x89PNG\r\n\x1a\n");
    for (int k = 0; k < frame && at != std::string::npos; ++k)
      at = bytes.find("\x89PNG\r\n\x1a\n", at + 1);
    if (at == std::string::npos) {
      ADD_FAILURE() << "no frame " << frame << " in " << path;
      return;
    }
    std::memset(&bytes[at + 16], 0xFF, 8);  // past the signature, length and "IHDR"
  };
  switch (edit) {
    case Edit::kCutAtTwoThirds: bytes.resize(bytes.size() * 2 / 3); break;
    case Edit::kCutInLastFrame:  // the sample table is at the front
      bytes.resize(bytes.size() - 20);
      break;
    case Edit::kHeadersClaimMore:
    case Edit::kHeadersClaimFewer: {
      const int32_t frames = edit == Edit::kHeadersClaimMore ? 1000 : 10;
      put32("avih", 16, frames);
      put32("strh", 32, frames);
      put32("dmlh", 0, frames);
      break;
    }
    case Edit::kTwoRiffLists: EXPECT_TRUE(SplitAviRiff(&bytes, 11)) << path; break;
    case Edit::kDamageFrame0: damage(0); break;
    case Edit::kDamageFrame12: damage(12); break;
    case Edit::kZeroLastChunks: {
      size_t at = bytes.find("movi");
      for (int k = 0; k < 22 && at != std::string::npos; ++k) at = bytes.find("00dc", at + 1);
      const size_t index = bytes.find("idx1");
      if (at == std::string::npos || index == std::string::npos || index < at) {
        ADD_FAILURE() << "no chunk 21 before the index in " << path;
        break;
      }
      std::fill(bytes.begin() + at, bytes.begin() + index, '\0');
      break;
    }
    default:  // made by ffmpeg above
      break;
  }
  std::ofstream(out, std::ios::binary) << bytes;
  return out;
}

class CountTest : public testing::TestWithParam<CountCase> {};

TEST_P(CountTest, SameFramesFromTheIndexAsByReadingEveryPacket) {
  const CountCase &c = GetParam();
  const Clip clip = SteppedClip(16, 12, 30);
  const std::string path =
      Edited(Encode(clip, c.file, c.options, "30000/1001", c.input_format), c.edit);

  VideoInfo indexed{};
  VideoInfo read{};
  std::string indexed_error;
  std::string read_error;
  SourceChoice reading;
  reading.count_by_reading = true;
  Source from_index(OpenVideoSource(path.c_str(), &indexed, &indexed_error));
  Source by_reading(OpenVideoSource(path.c_str(), reading, &read, &read_error));
  ASSERT_TRUE(by_reading) << read_error;
  ASSERT_TRUE(from_index) << indexed_error;
  EXPECT_EQ(indexed.frame_count, read.frame_count);
  EXPECT_EQ(indexed.width, read.width);
  EXPECT_EQ(indexed.height, read.height);
  EXPECT_EQ(indexed.rate, read.rate);
  EXPECT_EQ(indexed.scale, read.scale);
  EXPECT_EQ(indexed.has_alpha, read.has_alpha);
  EXPECT_GT(read.frame_count, 0);
  if (c.from_index) {
    EXPECT_TRUE(indexed.counted_from_index);
  }
  if (c.frames >= 0) {
    EXPECT_EQ(read.frame_count, c.frames);
  }

  const int count = read.frame_count;
  std::vector<int> order;
  for (int k = 0; k <= count; ++k) order.push_back(k);
  for (int k : {7, 2, 3, count - 1, 12, 11, 0, count - 2, count / 2, 1}) order.push_back(k);
  const size_t bytes = size_t(read.width) * read.height * 4;
  for (int k : order) {
    const uint8_t *want = GetVideoFrame(by_reading.get(), k);
    const std::vector<uint8_t> wanted =
        want ? std::vector<uint8_t>(want, want + bytes) : std::vector<uint8_t>();
    const uint8_t *got = GetVideoFrame(from_index.get(), k);
    ASSERT_EQ(got != nullptr, want != nullptr) << "frame " << k << " of " << count;
    if (got) {
      EXPECT_TRUE(SameFrame(got, wanted, read.width)) << "frame " << k << " of " << count;
    }
  }
}

// The video-source fuzzer's own finds: AVI files whose trusted index lists
// other chunks than reading finds, so the two counts, and the rates their
// pictures' times give, differ. One rule holds for them: the index stands
// for the whole timeline, the frame size agrees, and every frame it lists
// is delivered whole or refused.
TEST(CountTest, ATrustedIndexStandsForTheWholeTimeline) {
  const std::filesystem::path folder = VANTREL_FUZZ_REGRESSIONS "/video_source";
  int files = 0;
  for (const auto &entry : std::filesystem::directory_iterator(folder)) {
    ++files;
    const std::string path = entry.path().string();
    SCOPED_TRACE(entry.path().filename().string());
    VideoInfo indexed{};
    VideoInfo read{};
    std::string error;
    SourceChoice reading;
    reading.count_by_reading = true;
    Source from_index(OpenVideoSource(path.c_str(), &indexed, &error));
    Source by_reading(OpenVideoSource(path.c_str(), reading, &read, &error));
    ASSERT_TRUE(from_index && by_reading) << error;
    EXPECT_TRUE(indexed.counted_from_index);
    EXPECT_NE(indexed.frame_count, read.frame_count) << "no longer a case of its own";
    EXPECT_EQ(indexed.width, read.width);
    EXPECT_EQ(indexed.height, read.height);
    for (int k = 0; k < indexed.frame_count; ++k) GetVideoFrame(from_index.get(), k);
  }
  EXPECT_GT(files, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Files, CountTest,
    testing::Values(
        CountCase{"bgra.avi", "bgra", "-c:v rawvideo -pix_fmt bgra", Edit::kNone},
        CountCase{"utvideo.avi", "gbrap", "-c:v utvideo", Edit::kNone},
        CountCase{"png.avi", "bgra", "-c:v png -pix_fmt rgba", Edit::kNone},
        CountCase{"qtrle.mov", "bgra", "-c:v qtrle -pix_fmt argb", Edit::kNone},
        CountCase{"pal8.avi", "bgra", "-c:v rawvideo -pix_fmt pal8", Edit::kNone},
        CountCase{"sound.avi", "bgra",
                  "-f lavfi -i sine=duration=1 -c:v rawvideo -pix_fmt bgra -c:a pcm_s16le",
                  Edit::kNone},
        CountCase{"sound.mov", "bgra",
                  "-f lavfi -i sine=duration=1 -c:v qtrle -pix_fmt argb -c:a pcm_s16le",
                  Edit::kNone},
        CountCase{"cut_bgra.avi", "bgra", "-c:v rawvideo -pix_fmt bgra", Edit::kCutAtTwoThirds},
        CountCase{"cut_png.avi", "bgra", "-c:v png -pix_fmt rgba", Edit::kCutAtTwoThirds},
        CountCase{"cut_qtrle.mov", "bgra", "-c:v qtrle -pix_fmt argb -movflags faststart",
                  Edit::kCutAtTwoThirds},
        CountCase{"cut_last_raw.mov", "bgra", "-c:v rawvideo -pix_fmt bgra -movflags faststart",
                  Edit::kCutInLastFrame},
        CountCase{"cut_sound.mov", "bgra",
                  "-f lavfi -i sine=duration=1 -c:v qtrle -pix_fmt argb -c:a pcm_s16le "
                  "-movflags faststart",
                  Edit::kCutAtTwoThirds},
        CountCase{"more_frames.avi", "bgra", "-c:v rawvideo -pix_fmt bgra",
                  Edit::kHeadersClaimMore},
        CountCase{"fewer_frames.avi", "bgra", "-c:v rawvideo -pix_fmt bgra",
                  Edit::kHeadersClaimFewer},
        CountCase{"damaged_0.avi", "bgra", "-c:v png -pix_fmt rgba", Edit::kDamageFrame0},
        CountCase{"damaged_12.avi", "bgra", "-c:v png -pix_fmt rgba", Edit::kDamageFrame12},
        CountCase{"edit_list.mov", "bgra", "-c:v qtrle -pix_fmt argb -output_ts_offset 0.5",
                  Edit::kNone},
        CountCase{"trimmed.mov", "bgra", "-c:v qtrle -pix_fmt argb -g 10", Edit::kTrimStart},
        CountCase{"shown_later.mov", "bgra", "-c:v qtrle -pix_fmt argb", Edit::kShowLater},
        CountCase{"h264.avi", "bgra", "-c:v libx264 -pix_fmt yuv420p -bf 0 -g 10", Edit::kNone},
        CountCase{"h264.mp4", "bgra", "-c:v libx264 -pix_fmt yuv420p -bf 2 -g 10", Edit::kNone},
        CountCase{"mpeg4.avi", "bgra", "-c:v mpeg4 -bf 2 -g 10", Edit::kNone},
        CountCase{"mpeg2.avi", "bgra", "-c:v mpeg2video -bf 2 -g 10", Edit::kNone},
        CountCase{"vp9_alpha.webm", "bgra", "-c:v libvpx-vp9 -pix_fmt yuva420p -g 10", Edit::kNone},
        // Pictures at times of their own: 1 and 4 ticks alternately, 72 ticks
        // at 30000/1001; every third tick, the AVI's empty chunks between.
        CountCase{"vfr.mov", "bgra",
                  "-vf 'setpts=N+3*floor(N/2)' -fps_mode passthrough -c:v qtrle -pix_fmt argb",
                  Edit::kNone, 72},
        CountCase{"empty_chunks.avi", "bgra",
                  "-vf setpts=N*3 -fps_mode passthrough -c:v rawvideo -pix_fmt bgra", Edit::kNone,
                  88},
        CountCase{"preallocated.avi", "bgra", "-c:v rawvideo -pix_fmt bgra", Edit::kZeroLastChunks,
                  21},
        CountCase{"two_riff_lists.avi", "bgra", "-c:v rawvideo -pix_fmt bgra", Edit::kTwoRiffLists,
                  30, true},
        CountCase{"two_riff_lists_png.avi", "bgra", "-c:v png -pix_fmt rgba -g 1",
                  Edit::kTwoRiffLists, 30, true}),
    [](const testing::TestParamInfo<CountCase> &info) {
      std::string name = info.param.file;
      for (char &ch : name)
        if (ch == '.') ch = '_';
      return name;
    });

// Random pixels in which frame k differs from the frame before it in row
// k % height alone: a codec that codes only what changed leaves the rest of
// each picture to the ones before it.
Clip ChangingRowClip(int width, int height, int count) {
  Clip clip = RandomClip(width, height, 1);
  std::mt19937 random(99);
  for (int k = 1; k < count; ++k) {
    std::vector<uint8_t> frame = clip.frames.back();
    const size_t row = size_t(k % height) * width * 4;
    for (size_t i = row; i < row + size_t(width) * 4; ++i)
      frame[i] = static_cast<uint8_t>(random());
    clip.frames.push_back(frame);
  }
  return clip;
}

// The clip picture `frame` shows (rows bottom-up, alpha kept), or -1.
int PictureShown(const Clip &clip, const uint8_t *frame) {
  if (!frame) return -1;
  for (size_t k = 0; k < clip.frames.size(); ++k) {
    const std::vector<uint8_t> want = Delivered(clip, int(k), false);
    if (std::equal(want.begin(), want.end(), frame)) return int(k);
  }
  return -1;
}

// The picture each frame shows, from frame 0 on, read forward; then the same
// frames out of order from a source opened afresh, whose first read seeks.
void ExpectPictures(const std::string &path, const Clip &clip, const std::vector<int> &pictures,
                    const SourceChoice &choice = {}) {
  std::string error;
  VideoInfo info{};
  Source forward(OpenVideoSource(path.c_str(), choice, &info, &error));
  ASSERT_TRUE(forward) << error;
  ASSERT_EQ(info.frame_count, int(pictures.size()));
  for (int n = 0; n < info.frame_count; ++n)
    EXPECT_EQ(PictureShown(clip, GetVideoFrame(forward.get(), n)), pictures[n]) << "frame " << n;
  Source jumping(OpenVideoSource(path.c_str(), choice, &info, &error));
  ASSERT_TRUE(jumping) << error;
  const int last = info.frame_count - 1;
  for (int n : {last - 3, last / 2, last, 0, last - 4, 1})
    EXPECT_EQ(PictureShown(clip, GetVideoFrame(jumping.get(), n)), pictures[n]) << "frame " << n;
}

// Held(r0, r1, ...): picture i shown for r_i frames.
std::vector<int> Held(std::initializer_list<int> runs) {
  std::vector<int> pictures;
  int picture = 0;
  for (int run : runs) pictures.insert(pictures.end(), run, picture++);
  return pictures;
}

// `bytes` as the file `name` in the clip folder; returns its path.
std::string WriteClip(const std::string &name, const std::string &bytes) {
  std::string copy = (ClipFolder::Path() / name).string();
  std::ofstream(copy, std::ios::binary) << bytes;
  return copy;
}

// A QuickTime file cut inside a group of pictures without coding it again
// keeps the pictures before the cut, marked to be dropped: the ones after
// are predicted from them. Every frame is a whole picture of the clip,
// however the pictures are counted and whichever frame is read first.
TEST(VideoSourceTest, EditListInsideAGroupOfPicturesGivesWholePictures) {
  const Clip clip = ChangingRowClip(16, 12, 30);
  const std::string whole = Encode(clip, "gop.mov", "-c:v qtrle -pix_fmt argb -g 10", "10");
  const std::string cut = whole + ".cut.mov";
  RunFfmpeg("-ss 0.35 -i '" + whole + "' -c copy '" + cut + "'");
  for (bool by_reading : {false, true}) {
    SCOPED_TRACE(by_reading ? "counted by reading" : "counted from the index");
    SourceChoice choice;
    choice.count_by_reading = by_reading;
    VideoInfo info{};
    std::string error;
    Source source(OpenVideoSource(cut.c_str(), choice, &info, &error));
    ASSERT_TRUE(source) << error;
    const int first = PictureShown(clip, GetVideoFrame(source.get(), 0));
    ASSERT_GE(first, 3) << "frame 0 is no whole picture of the clip, or one before the cut";
    // The cut's last picture lasts until the edit ends, up to a tick longer.
    std::vector<int> pictures;
    pictures.reserve(static_cast<size_t>(info.frame_count));
    for (int n = 0; n < info.frame_count; ++n) pictures.push_back(std::min(first + n, 29));
    EXPECT_LE(info.frame_count, 31 - first);
    ExpectPictures(cut, clip, pictures, choice);
  }
}

// Pictures 2 and 3 of an MKV share one time: they are one instant, at which
// the later one shows, and the other pictures keep their times. At 10 per
// second: 0 ms, 100 ms (4 frames), 500 ms (5 frames), 1000 ms (1 frame).
TEST(VideoSourceTest, RepeatedTimeIsOneInstantShowingTheLaterPicture) {
  const Clip clip = RandomClip(8, 6, 5);
  const std::string path =
      Encode(clip, "repeated.mkv",
             "-vf \"settb=1/1000,setpts='100*eq(N,1)+500*(eq(N,2)+eq(N,3))+1000*eq(N,4)'\" "
             "-fps_mode passthrough -enc_time_base 1/1000 -c:v ffv1 -pix_fmt bgra",
             "10");
  ExpectPictures(path, clip, {0, 1, 1, 1, 1, 3, 3, 3, 3, 3, 4});
}

// A chunk whose tag cannot be read is passed over by the demuxer, and the
// chunks after it are no longer numbered by their place. The AVI's own
// index still places every chunk: the lost picture's frame fails, and every
// other frame shows its own picture.
TEST(VideoSourceTest, UnreadableAviChunkFailsOnlyItsOwnFrame) {
  const Clip clip = RandomClip(7, 5, 30);
  const std::string avi = Encode(clip, "chunks.avi", "-c:v rawvideo -pix_fmt bgra");
  for (int damaged : {0, 12, 28}) {
    SCOPED_TRACE("chunk " + std::to_string(damaged) + " unreadable");
    std::string bytes = ReadAll(avi);
    ASSERT_TRUE(DamageAviChunk(&bytes, damaged));
    const std::string path = WriteClip("unreadable_" + std::to_string(damaged) + ".avi", bytes);
    std::vector<int> pictures(30);
    std::iota(pictures.begin(), pictures.end(), 0);
    pictures[damaged] = -1;
    ExpectPictures(path, clip, pictures);
  }
}

// Empty chunks after the last picture are time in which it stays on
// screen: "0 _ _ _ _ 1 _ _ _ _ _" at 10 per second is 11 frames, and a still
// capture of one picture and nine empty chunks 10.
TEST(VideoSourceTest, EmptyAviChunksAfterTheLastPictureKeepItOnScreen) {
  struct Row {
    const char *file;
    const char *spacing;  // pictures ffmpeg writes that far apart, the last then emptied
    int pictures;
    std::vector<int> shown;
  };
  const Row rows[] = {
      {"trailing_empty.avi", "N*5", 3, Held({5, 6})},
      {"still_capture.avi", "N*9", 2, Held({10})},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.file);
    const Clip clip = RandomClip(7, 5, r.pictures);
    const std::string avi = Encode(clip, r.file,
                                   std::string("-vf setpts=") + r.spacing +
                                       " -fps_mode passthrough -r 10 -c:v rawvideo -pix_fmt bgra",
                                   "10");
    std::string bytes = ReadAll(avi);
    ASSERT_TRUE(EmptyLastAviPicture(&bytes));
    ExpectPictures(WriteClip(std::string("emptied_") + r.file, bytes), clip, r.shown);
  }
}

// A screen recording's pictures at 0, 33, 40, 200, 233 and 1000 ms, each
// 33 ms or longer but the one at 33 ms: FFmpeg guesses the QuickTime file's
// rate as 31/6, at which the picture at 200 ms would be lost. The default
// rate is 10 per second, at which none of the long pictures is. A file at
// 100000 frames per second, more than the export takes, is shown at 10 too.
TEST(VideoSourceTest, DefaultRateLosesNoPictureOf20MsOrMore) {
  const Clip clip = RandomClip(8, 6, 6);
  const std::string recording = Encode(
      clip, "recording.mov",
      "-vf \"settb=1/1000,setpts='33*eq(N,1)+40*eq(N,2)+200*eq(N,3)+233*eq(N,4)+1000*eq(N,5)'\" "
      "-fps_mode passthrough -enc_time_base 1/1000 -c:v qtrle -pix_fmt argb "
      "-video_track_timescale 1000",
      "10");
  VideoInfo info{};
  Source source = Open(recording, &info);
  ASSERT_TRUE(source);
  EXPECT_EQ(info.rate, 10);
  EXPECT_EQ(info.scale, 1);
  ExpectPictures(recording, clip, {0, 2, 3, 4, 4, 4, 4, 4, 4, 4, 5});

  const std::string fast =
      Encode(RandomClip(8, 6, 300), "fast.mov", "-c:v qtrle -pix_fmt argb", "100000");
  Source fast_source = Open(fast, &info);
  ASSERT_TRUE(fast_source);
  EXPECT_EQ(info.rate, 10);
  EXPECT_EQ(info.scale, 1);
}

}  // namespace
