// The command-line host's source layer on mutated video files: opening,
// counting and reading frames in and out of order never crash, every
// delivered frame is a whole buffer of the reported size, and a file counted
// from its index and by reading every packet is the same source, by one
// rule: the frame size always agrees; the timeline (the count, and the rate
// the pictures' times give a source of no constant rate) agrees too unless
// the index was trusted, which then stands for the whole timeline, as in the
// editor's reader, though it lists other chunks than reading finds.
#include <unistd.h>

extern "C" {
#include <libavutil/log.h>
}

#include <cstdio>
#include <cstdlib>
#include <string>

#include "reader/video_source.h"

namespace {

// Opens `path` counting one way; null when it cannot be opened.
VideoSource *Open(const std::string &path, bool by_reading, VideoInfo *info) {
  SourceChoice choice;
  choice.count_by_reading = by_reading;
  std::string error;
  VideoSource *source = OpenVideoSource(path.c_str(), choice, info, &error);
  if (!source && (error.empty() || error.find('\n') != std::string::npos)) std::abort();
  if (source && (info->width <= 0 || info->height <= 0 || info->frame_count < 0)) std::abort();
  return source;
}

// Reads a few frames in and out of order, each one delivered whole and
// writable, and closes the source. False when there is no source.
bool ReadSomeAndClose(VideoSource *source, const VideoInfo &info) {
  if (!source) return false;
  const size_t bytes = static_cast<size_t>(info.width) * info.height * 4;
  for (int n : {0, 1, info.frame_count - 1, info.frame_count / 2, 0, info.frame_count}) {
    volatile uint8_t *frame = GetVideoFrame(source, n);
    if (!frame) continue;
    frame[0] = frame[0];
    frame[bytes - 1] = frame[bytes - 1];
  }
  CloseVideoSource(source);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  av_log_set_level(AV_LOG_QUIET);  // as the program itself runs
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string path = "/tmp/vantrel-fuzz-video-" + std::to_string(getpid());
  FILE *file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  // One source at a time: a frame may take most of the memory there is.
  VideoInfo indexed{};
  VideoInfo read{};
  const bool opened_indexed = ReadSomeAndClose(Open(path, false, &indexed), indexed);
  const bool opened_read = ReadSomeAndClose(Open(path, true, &read), read);
  if (opened_indexed && opened_read) {
    const bool timelines_differ = indexed.frame_count != read.frame_count ||
                                  indexed.rate != read.rate || indexed.scale != read.scale;
    if ((timelines_differ && !indexed.counted_from_index) || indexed.width != read.width ||
        indexed.height != read.height) {
      std::fprintf(stderr, "index: %d frames at %d/%d, %dx%d; reading: %d at %d/%d, %dx%d\n",
                   indexed.frame_count, indexed.rate, indexed.scale, indexed.width, indexed.height,
                   read.frame_count, read.rate, read.scale, read.width, read.height);
      std::abort();
    }
  }
  return 0;
}
