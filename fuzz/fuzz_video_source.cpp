// The command-line host's source layer on mutated video files: opening,
// counting and reading frames in and out of order never crash, and every
// delivered frame is a whole buffer of the reported size.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/video_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string path = "/tmp/vantrel-fuzz-video-" + std::to_string(getpid());
  FILE *file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  VideoInfo info{};
  std::string error;
  VideoSource *source = OpenVideoSource(path.c_str(), &info, &error);
  if (!source) {
    if (error.empty() || error.find('\n') != std::string::npos) std::abort();
    return 0;
  }
  if (info.width <= 0 || info.height <= 0 || info.frame_count < 0) std::abort();
  const size_t bytes = static_cast<size_t>(info.width) * info.height * 4;
  for (int n : {0, 1, info.frame_count - 1, info.frame_count / 2, 0, info.frame_count}) {
    volatile uint8_t *frame = GetVideoFrame(source, n);
    if (!frame) continue;
    frame[0] = frame[0];  // the first and last byte are there and writable
    frame[bytes - 1] = frame[bytes - 1];
  }
  CloseVideoSource(source);
  return 0;
}
