#include "support/reader_clips.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "support/temp_folder.h"

extern "C" {
#include <libavutil/log.h>
}

namespace fs = std::filesystem;

const fs::path &ClipsFolder() {
  static const TempFolder folder("reader_clips");
  av_log_set_level(AV_LOG_QUIET);
  return folder.path();
}

void RunFfmpeg(const std::string &arguments) {
  const std::string command =
      std::string("'") + VANTREL_FFMPEG + "' -nostdin -v error -y " + arguments;
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

std::string ReadFileBytes(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Source OpenSource(const std::string &path, const SourceChoice &choice, VideoInfo *info) {
  std::string error;
  Source source(OpenVideoSource(path.c_str(), choice, info, &error));
  EXPECT_TRUE(source) << path << ": " << error;
  return source;
}

std::vector<std::string> FfmpegPictures(const std::string &file, const std::string &options,
                                        int width, int height, const std::string &input_options) {
  const std::string out = file + ".ffmpeg.bgra";
  RunFfmpeg(input_options + " -i '" + file + "' " + options + " -f rawvideo -pix_fmt bgra '" + out +
            "'");
  const std::string bytes = ReadFileBytes(out);
  const size_t size = size_t(width) * height * 4;
  std::vector<std::string> pictures;
  for (size_t at = 0; at + size <= bytes.size(); at += size)
    pictures.push_back(bytes.substr(at, size));
  EXPECT_EQ(bytes.size() % size, 0u) << file << " is not " << width << "x" << height;
  return pictures;
}

testing::AssertionResult SamePicture(const uint8_t *frame, const std::string &top_down, int width,
                                     int height) {
  if (!frame) return testing::AssertionFailure() << "no frame";
  const size_t row = size_t(width) * 4;
  if (top_down.size() != row * height) {
    return testing::AssertionFailure() << "the picture holds " << top_down.size() << " bytes";
  }
  for (int y = 0; y < height; ++y) {
    const uint8_t *got = frame + size_t(height - 1 - y) * row;
    const auto *want = reinterpret_cast<const uint8_t *>(top_down.data()) + size_t(y) * row;
    for (size_t i = 0; i < row; ++i) {
      if (got[i] != want[i]) {
        return testing::AssertionFailure()
               << "BGRA"[i % 4] << " of pixel (" << i / 4 << ", " << y << ") is " << int(got[i])
               << ", FFmpeg's " << int(want[i]);
      }
    }
  }
  return testing::AssertionSuccess();
}
