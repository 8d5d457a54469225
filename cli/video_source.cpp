// Placeholder until the FFmpeg reader lands.
#include "cli/video_source.h"

VideoSource *OpenVideoSource(const char *, VideoInfo *, std::string *error) {
  *error = "video reading is not built yet";
  return nullptr;
}
uint8_t *GetVideoFrame(VideoSource *, int) { return nullptr; }
void CloseVideoSource(VideoSource *) {}
