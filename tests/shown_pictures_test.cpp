// The reader shows pictures as players show them: turned upright as the
// display matrix says, at the shape of their pixels, a stream cut mid-way
// from its first whole picture, untagged colours by the picture's size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "reader/video_source.h"
#include "support/display_matrix.h"
#include "support/reader_clips.h"

namespace {

namespace fs = std::filesystem;

// `count` pictures of random B, G, R, A at width x height as a QuickTime
// Animation file (lossless, alpha kept); returns its path.
std::string RandomMov(const std::string &name, int width, int height, int count) {
  std::string raw(size_t(width) * height * 4 * count, '\0');
  std::mt19937 random(7);
  for (char &byte : raw) byte = static_cast<char>(random());
  const fs::path source = ClipsFolder() / (name + ".bgra");
  std::ofstream(source, std::ios::binary) << raw;
  std::string mov = (ClipsFolder() / name).string();
  RunFfmpeg("-f rawvideo -pix_fmt bgra -s " + std::to_string(width) + "x" + std::to_string(height) +
            " -r 25 -i '" + source.string() + "' -c:v qtrle -pix_fmt argb '" + mov + "'");
  return mov;
}

// A copy of the QuickTime file `mov`, as `name`, with a display matrix
// (see WithDisplayMatrix).
std::string WithMatrix(const std::string &mov, const std::string &name, int a, int b, int c, int d,
                       int width, int height) {
  const std::string bytes = WithDisplayMatrix(ReadFileBytes(mov), a, b, c, d, width, height);
  EXPECT_FALSE(bytes.empty()) << mov << " has no version 0 track header";
  std::string path = (ClipsFolder() / name).string();
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

struct TurnRow {
  const char *name;
  int a, b, c, d;  // the display matrix
  int degrees;     // clockwise, after the mirror
  bool mirrored;
  // How the ffmpeg tool shows the file: its own turning, or its filters for
  // a mirror, which it does not read from the matrix.
  const char *ffmpeg_filters;
};

void PrintTo(const TurnRow &row, std::ostream *out) { *out << row.name; }

const TurnRow kTurns[] = {
    {"quarter_clockwise", 0, 1, -1, 0, 90, false, ""},
    {"half", -1, 0, 0, -1, 180, false, ""},
    {"quarter_counterclockwise", 0, -1, 1, 0, 270, false, ""},
    {"mirror", -1, 0, 0, 1, 0, true, "hflip"},
    {"mirror_half", 1, 0, 0, -1, 180, true, "vflip"},
    {"mirror_quarter_clockwise", 0, -1, -1, 0, 90, true, "hflip,transpose=clock"},
    {"mirror_quarter_counterclockwise", 0, 1, 1, 0, 270, true, "hflip,transpose=cclock"},
};

class TurnTest : public testing::TestWithParam<TurnRow> {};

// 7 x 5, so a picture turned a quarter is 5 x 7 and a column read for a row
// shows at once.
TEST_P(TurnTest, PicturesComeOutAsTheFfmpegToolShowsThem) {
  const TurnRow &row = GetParam();
  static const std::string plain = RandomMov("turn.mov", 7, 5, 3);
  const std::string turned =
      WithMatrix(plain, std::string(row.name) + ".mov", row.a, row.b, row.c, row.d, 7, 5);
  const bool quarter = row.degrees % 180 != 0;
  const int width = quarter ? 5 : 7, height = quarter ? 7 : 5;

  VideoInfo info{};
  Source source = OpenSource(turned, SourceChoice{}, &info);
  ASSERT_TRUE(source);
  EXPECT_EQ(info.width, width);
  EXPECT_EQ(info.height, height);
  EXPECT_EQ(info.turn_degrees, row.degrees);
  EXPECT_EQ(info.mirrored, row.mirrored);
  const std::string filters = row.ffmpeg_filters;
  const std::vector<std::string> shown =
      FfmpegPictures(turned, filters.empty() ? "" : "-vf " + filters, width, height,
                     filters.empty() ? "" : "-noautorotate");
  ASSERT_EQ(shown.size(), 3u);
  for (int k : {0, 2, 1}) {
    EXPECT_TRUE(SamePicture(GetVideoFrame(source.get(), k), shown[k], width, height))
        << "frame " << k;
  }

  // Kept as stored, the frames are the stored pictures.
  SourceChoice stored;
  stored.keep_stored_turn = true;
  Source as_stored = OpenSource(turned, stored, &info);
  ASSERT_TRUE(as_stored);
  EXPECT_EQ(info.turn_degrees, 0);
  EXPECT_FALSE(info.mirrored);
  EXPECT_TRUE(
      SamePicture(GetVideoFrame(as_stored.get(), 1), FfmpegPictures(plain, "", 7, 5)[1], 7, 5));

  // A side given is a side of the upright picture.
  SourceChoice narrow;
  narrow.filter.width = 10;
  Source scaled = OpenSource(turned, narrow, &info);
  ASSERT_TRUE(scaled);
  EXPECT_EQ(info.width, 10);
  EXPECT_EQ(info.height, quarter ? 14 : 7);
}

INSTANTIATE_TEST_SUITE_P(Matrices, TurnTest, testing::ValuesIn(kTurns),
                         [](const testing::TestParamInfo<TurnRow> &info) {
                           return std::string(info.param.name);
                         });

// A source whose pixels are not square is written at the shape it is shown
// at, through the same scaling as a size given; a size given still stands.
TEST(ShapeTest, NonSquarePixelsAreWrittenAtTheirShape) {
  struct Row {
    const char *sar;
    SourceChoice choice;
    int width, height;
    bool shaped;
  };
  SourceChoice forty;
  forty.filter.width = 40;
  SourceChoice stored_size;
  stored_size.filter.width = 72;
  stored_size.filter.height = 48;
  const Row rows[] = {
      {"32/27", {}, 85, 48, true},            // 72 x 32 / 27 = 85.3: a DVD's 16:9
      {"8/9", {}, 64, 48, true},              // a DVD's 4:3
      {"32/27", forty, 40, 23, false},        // 48 x 40 / 85.3 = 22.5
      {"32/27", stored_size, 72, 48, false},  // one pixel for each
      {"1/1", {}, 72, 48, false},
  };
  std::string raw(size_t{72} * 48 * 4 * 2, '\0');
  std::mt19937 random(27);
  for (char &byte : raw) byte = static_cast<char>(random());
  const fs::path source = ClipsFolder() / "shape.bgra";
  std::ofstream(source, std::ios::binary) << raw;
  for (const Row &r : rows) {
    const std::string sar = std::string(r.sar);
    SCOPED_TRACE("pixels " + sar + ", asked " + std::to_string(r.choice.filter.width) + "x" +
                 std::to_string(r.choice.filter.height));
    std::string stem = "shape_" + sar;
    std::replace(stem.begin(), stem.end(), '/', '_');
    const std::string file = (ClipsFolder() / (stem + ".nut")).string();
    RunFfmpeg("-f rawvideo -pix_fmt bgra -s 72x48 -r 25 -i '" + source.string() +
              "' -vf setsar=" + r.sar + " -c:v rawvideo -pix_fmt bgra '" + file + "'");
    VideoInfo info{};
    Source shown = OpenSource(file, r.choice, &info);
    ASSERT_TRUE(shown);
    EXPECT_EQ(info.width, r.width);
    EXPECT_EQ(info.height, r.height);
    EXPECT_EQ(info.shaped_by_aspect, r.shaped);
    // The same frames as the size asked outright.
    SourceChoice sized;
    sized.filter.width = r.width;
    sized.filter.height = r.height;
    VideoInfo sized_info{};
    Source asked = OpenSource(file, sized, &sized_info);
    ASSERT_TRUE(asked);
    const uint8_t *frame = GetVideoFrame(shown.get(), 1);
    ASSERT_TRUE(frame);
    const std::string want(reinterpret_cast<const char *>(frame), size_t(r.width) * r.height * 4);
    const uint8_t *other = GetVideoFrame(asked.get(), 1);
    ASSERT_TRUE(other);
    EXPECT_EQ(want, std::string(reinterpret_cast<const char *>(other), want.size()));
  }
}

// A transport stream cut at 37 % of its bytes, as a recording starts, in
// the middle of a group of pictures that refers to the one before: the
// frames are the pictures the ffmpeg tool decodes, from the first whole
// one, read forward and out of order.
TEST(CutStreamTest, FramesStartAtTheFirstWholePicture) {
  struct Row {
    const char *name;
    const char *codec;
  };
  const Row rows[] = {
      {"h264", "-c:v libx264 -x264-params open_gop=1:keyint=25:min-keyint=25:scenecut=0:bframes=3"},
      {"mpeg2", "-c:v mpeg2video -g 25 -bf 2"},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    const std::string whole = (ClipsFolder() / (std::string(r.name) + ".ts")).string();
    RunFfmpeg("-f lavfi -i testsrc2=s=64x48:r=25 -frames:v 100 -pix_fmt yuv420p " +
              std::string(r.codec) + " -f mpegts '" + whole + "'");
    const std::string bytes = ReadFileBytes(whole);
    const size_t cut = bytes.size() * 37 / 100 / 188 * 188;
    const std::string path = (ClipsFolder() / (std::string(r.name) + "_cut.ts")).string();
    std::ofstream(path, std::ios::binary) << bytes.substr(cut);

    const std::vector<std::string> decoded = FfmpegPictures(path, "-fps_mode passthrough", 64, 48);
    ASSERT_GT(decoded.size(), 30u);
    VideoInfo info{};
    Source forward = OpenSource(path, SourceChoice{}, &info);
    ASSERT_TRUE(forward);
    EXPECT_GT(info.skipped_pictures, 0);
    ASSERT_EQ(info.frame_count, int(decoded.size()));
    for (int n = 0; n < info.frame_count; ++n) {
      EXPECT_TRUE(SamePicture(GetVideoFrame(forward.get(), n), decoded[n], 64, 48))
          << "frame " << n;
    }
    Source jumping = OpenSource(path, SourceChoice{}, &info);
    ASSERT_TRUE(jumping);
    for (int n : {20, 21, 5, info.frame_count - 1, 0}) {
      EXPECT_TRUE(SamePicture(GetVideoFrame(jumping.get(), n), decoded[n], 64, 48))
          << "frame " << n << " out of order";
    }
  }
}

// A picture without colour tags is read as BT.709 when it is larger than
// standard definition (more than 576 lines, or 1024 pixels a line), else as
// BT.601: pure red made so comes back red, give or take the levels its
// rounding into luma and chroma costs (251, 0, 0 through the ffmpeg tool;
// the other matrix makes it 232, 0, 1).
TEST(UntaggedColourTest, HighDefinitionIsBt709) {
  struct Row {
    int width, height;
    const char *made_with;
  };
  const Row rows[] = {
      {1920, 1080, "bt709"}, {1280, 720, "bt709"}, {1032, 576, "bt709"},
      {1024, 576, "bt601"},  {720, 480, "bt601"},
  };
  for (const Row &r : rows) {
    const std::string size = std::to_string(r.width) + "x" + std::to_string(r.height);
    SCOPED_TRACE(size + " made with " + r.made_with);
    const std::string file = (ClipsFolder() / ("untagged_" + size + ".nut")).string();
    std::string make = "-f lavfi -i color=c=red:s=" + size +
                       " -frames:v 1 -vf format=rgb24,scale=out_color_matrix=";
    make += r.made_with;
    make += ",format=yuv420p -c:v rawvideo '" + file + "'";
    RunFfmpeg(make);
    VideoInfo info{};
    Source source = OpenSource(file, SourceChoice{}, &info);
    ASSERT_TRUE(source);
    const uint8_t *frame = GetVideoFrame(source.get(), 0);
    ASSERT_TRUE(frame);
    const uint8_t *middle = frame + (size_t(r.height / 2) * r.width + r.width / 2) * 4;
    EXPECT_NEAR(middle[2], 255, 5);
    EXPECT_NEAR(middle[1], 0, 5);
    EXPECT_NEAR(middle[0], 0, 5);
  }
}

// Against the exact colours of a picture of sharp colour edges (the ffmpeg
// tool's test pattern), formats of more than 8 bits and semi-planar ones
// come out at least as close as the ffmpeg tool's own conversion: by the
// mean absolute error of every byte, and by the share of pixels beside an
// edge whose every colour is within 16 levels of the source's. (Taking
// chroma across the width by a bicubic curve, for one, makes it 2.25 and
// 0.52 for 10-bit 4:2:0 against the tool's 1.22 and 0.79.)
TEST(ColourAccuracyTest, AtLeastAsCloseAsFfmpegsOwnConversion) {
  constexpr int kWidth = 320, kHeight = 240;
  const std::string source = (ClipsFolder() / "pattern.rgb").string();
  RunFfmpeg("-f lavfi -i testsrc2=s=320x240 -frames:v 1 -f rawvideo -pix_fmt rgb24 '" + source +
            "'");
  const std::string exact = ReadFileBytes(source);
  ASSERT_EQ(exact.size(), size_t(kWidth) * kHeight * 3);
  auto at = [&](int x, int y) {
    return reinterpret_cast<const uint8_t *>(&exact[static_cast<size_t>(y * kWidth + x) * 3]);
  };
  struct Closeness {
    double mean_error;
    double edge_share;
  };
  // `pixel(x, y)` gives B, G, R of the picture measured.
  auto measure = [&](auto pixel) {
    double error = 0;
    int edge = 0, close = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const uint8_t *want = at(x, y);
        const uint8_t *got = pixel(x, y);
        int worst = 0;
        for (int c = 0; c < 3; ++c) {
          const int e = std::abs(int(got[2 - c]) - int(want[c]));
          error += e;
          worst = std::max(worst, e);
        }
        bool beside_edge = false;
        for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
          const int nx = x + dx, ny = y + dy;
          if (nx >= 0 && ny >= 0 && nx < kWidth && ny < kHeight &&
              std::memcmp(at(nx, ny), want, 3) != 0) {
            beside_edge = true;
          }
        }
        if (beside_edge) {
          ++edge;
          close += worst <= 16;
        }
      }
    }
    return Closeness{error / (kWidth * kHeight * 3.0), double(close) / edge};
  };
  for (const char *format : {"yuv420p10le", "yuv422p10le", "nv12"}) {
    SCOPED_TRACE(format);
    const std::string file = (ClipsFolder() / (std::string("pattern_") + format + ".nut")).string();
    std::string convert =
        "-f rawvideo -pix_fmt rgb24 -s 320x240 -i '" + source + "' -pix_fmt " + format;
    convert += " -c:v rawvideo '" + file + "'";
    RunFfmpeg(convert);
    const std::string theirs = FfmpegPictures(file, "", kWidth, kHeight).at(0);
    VideoInfo info{};
    Source reader = OpenSource(file, SourceChoice{}, &info);
    ASSERT_TRUE(reader);
    const uint8_t *ours = GetVideoFrame(reader.get(), 0);
    ASSERT_TRUE(ours);
    const Closeness tool = measure([&](int x, int y) {
      return reinterpret_cast<const uint8_t *>(&theirs[(size_t(y) * kWidth + x) * 4]);
    });
    const Closeness reader_closeness =
        measure([&](int x, int y) { return ours + (size_t(kHeight - 1 - y) * kWidth + x) * 4; });
    EXPECT_LE(reader_closeness.mean_error, tool.mean_error);
    EXPECT_GE(reader_closeness.edge_share, tool.edge_share);
  }
}

}  // namespace
