// The reader's pictures against FFmpeg's own: every pixel format FFmpeg's
// decoders hand out, at sizes whose rows are no multiple of any block a
// converter writes, each frame as the ffmpeg tool converts the same file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "reader/video_source.h"
#include "support/reader_clips.h"

namespace {

namespace fs = std::filesystem;

struct Size {
  int width;
  int height;
};

// Widths 1 to 40, one and two rows high.
std::vector<Size> Sweep() {
  std::vector<Size> sizes;
  for (int height : {1, 2})
    for (int width = 1; width <= 40; ++width) sizes.push_back({width, height});
  return sizes;
}

// Squares and odd shapes, and a width of 330 (4:2:2 chroma of 165).
const std::vector<Size> kFew = {{1, 1}, {2, 2}, {6, 6}, {8, 8}, {7, 5}, {33, 2}, {330, 3}};

// Common web and phone sizes, and a screen recording's.
const std::vector<Size> kCommon = {{426, 240}, {854, 480}, {601, 401}, {1366, 768}, {1080, 1920}};

struct FormatRow {
  const char *pix_fmt;
  // The container: "nut" keeps any format but no colour tags, "mkv" keeps
  // the tags of YUV formats.
  const char *container;
  const char *tags;  // ffmpeg's output options that tag the colours
  std::vector<std::vector<Size>> sizes;
};

void PrintTo(const FormatRow &row, std::ostream *out) {
  *out << row.pix_fmt << "." << row.container << " " << row.tags;
}

std::string RowName(const FormatRow &row) {
  return std::string(row.pix_fmt) + "_" + row.container + (row.tags[0] ? "_tagged" : "");
}

// clang-format off
const FormatRow kRows[] = {
    {"yuv420p", "nut", "", {Sweep(), kFew, kCommon}},
    {"yuv422p", "nut", "", {kFew}},
    {"yuv444p", "nut", "", {kFew}},
    {"yuvj420p", "nut", "", {Sweep(), kFew}},
    {"yuva420p", "nut", "", {Sweep(), kFew}},
    {"yuv420p", "mkv", "-color_range pc -colorspace bt709", {kFew}},
    {"yuv422p", "mkv", "-colorspace bt2020nc", {kFew}},
    {"yuv420p10le", "nut", "", {Sweep(), kFew}},
    {"yuv422p10le", "nut", "", {kFew}},
    {"yuv444p10le", "nut", "", {kFew}},
    {"yuva420p10le", "nut", "", {kFew}},
    {"nv12", "nut", "", {Sweep(), kFew}},
    {"nv21", "nut", "", {kFew}},
    {"nv12", "mkv", "-color_range pc -colorspace bt709", {kFew}},
    {"rgb24", "nut", "", {Sweep(), kFew}},
    {"bgr24", "nut", "", {kFew}},
    {"rgba", "nut", "", {kFew}},
    {"argb", "nut", "", {kFew}},
    {"bgra", "nut", "", {kFew}},
    {"gbrp", "nut", "", {kFew}},
    {"gbrap", "nut", "", {kFew}},
    {"rgb48le", "nut", "", {kFew}},
    {"rgb565le", "nut", "", {kFew}},
    {"pal8", "nut", "", {kFew}},
    {"gray", "nut", "", {kFew}},
    {"gray", "mkv", "-color_range pc", {kFew}},
    {"gray10le", "nut", "", {kFew}},
    {"ya8", "nut", "", {kFew}},
};
// clang-format on

struct Made {
  Size size;
  std::string file;       // the clip
  std::string reference;  // ffmpeg's conversion of it to B, G, R, A, rows top-down
};

bool IsHighDefinition(Size s) { return s.height > 576 || s.width > 1024; }

// One picture of random B, G, R, A for every size of `row`, each cut from
// the top left of one random picture and stored in the row's format, and
// ffmpeg's own conversion of each file.
std::vector<Made> MakeClips(const FormatRow &row, const std::string &name) {
  std::vector<Size> sizes;
  for (const auto &group : row.sizes) sizes.insert(sizes.end(), group.begin(), group.end());
  Size largest{1, 1};
  for (Size s : sizes)
    largest = {std::max(largest.width, s.width), std::max(largest.height, s.height)};
  std::string pixels(size_t(largest.width) * largest.height * 4, '\0');
  std::mt19937 random(26);
  for (char &byte : pixels) byte = static_cast<char>(random());
  const fs::path source = ClipsFolder() / (name + ".bgra");
  std::ofstream(source, std::ios::binary) << pixels;

  std::vector<Made> made;
  std::string make = "-f rawvideo -pix_fmt bgra -s " + std::to_string(largest.width) + "x" +
                     std::to_string(largest.height) + " -i '" + source.string() +
                     "' -filter_complex '[0]split=" + std::to_string(sizes.size());
  for (size_t k = 0; k < sizes.size(); ++k) make += "[s" + std::to_string(k) + "]";
  std::string outputs;
  std::string convert;
  std::string references;
  for (size_t k = 0; k < sizes.size(); ++k) {
    const Size s = sizes[k];
    const std::string stem = name + "_" + std::to_string(s.width) + "x" + std::to_string(s.height);
    const std::string file = (ClipsFolder() / (stem + "." + row.container)).string();
    const std::string reference = (ClipsFolder() / (stem + ".ref")).string();
    made.push_back({s, file, reference});
    make += ";[s" + std::to_string(k) + "]crop=" + std::to_string(s.width) + ":" +
            std::to_string(s.height) + ":0:0,format=" + row.pix_fmt + "[o" + std::to_string(k) +
            "]";
    outputs += " -map '[o" + std::to_string(k) + "]' -frames:v 1 -c:v rawvideo " + row.tags + " '" +
               file + "'";
    convert += " -i '" + file + "'";
    // A picture without a matrix is BT.709 when it is larger than standard
    // definition, as players show it; FFmpeg's own conversion is told so.
    const bool untagged = std::string(row.tags).find("colorspace") == std::string::npos;
    const char *matrix = untagged && IsHighDefinition(s) ? ":in_color_matrix=bt709" : "";
    references += " -map " + std::to_string(k) + ":v -vf scale=flags=bicubic" + matrix +
                  ",format=bgra -f rawvideo '" + reference + "'";
  }
  RunFfmpeg(make + "'" + outputs);
  RunFfmpeg(convert + references);
  return made;
}

// The reader's frame 0 of `m` is the reference.
testing::AssertionResult SameAsReference(const Made &m) {
  VideoInfo info{};
  Source source = OpenSource(m.file, SourceChoice{}, &info);
  if (!source) return testing::AssertionFailure() << "cannot open it";
  if (info.width != m.size.width || info.height != m.size.height) {
    return testing::AssertionFailure() << "frames of " << info.width << "x" << info.height;
  }
  return SamePicture(GetVideoFrame(source.get(), 0), ReadFileBytes(m.reference), m.size.width,
                     m.size.height);
}

class PictureFormatsTest : public testing::TestWithParam<FormatRow> {};

TEST_P(PictureFormatsTest, EverySizeIsFfmpegsOwnConversion) {
  const FormatRow &row = GetParam();
  for (const Made &m : MakeClips(row, RowName(row))) {
    EXPECT_TRUE(SameAsReference(m)) << m.size.width << "x" << m.size.height;
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, PictureFormatsTest, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<FormatRow> &info) {
                           return RowName(info.param);
                         });

}  // namespace
