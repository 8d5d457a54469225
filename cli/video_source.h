// Video files read through FFmpeg's libraries, delivered the way the editor's
// AVI reader delivers frames to a plug-in.
#pragma once

#include <cstdint>
#include <string>

struct VideoSource;

struct VideoInfo {
  int width;
  int height;
  int rate;         // frames per second = rate / scale, as the stream reports it
  int scale;
  int frame_count;  // frames that can actually be delivered
  bool has_alpha;   // the decoded pixel format carries alpha
};

// Opens the first video stream of `path`. Null, with a one-line reason in
// *error, when the file cannot be opened or holds no decodable video.
// Frames are counted from the container's index where it lists every packet
// and that gives the count reading them all would; otherwise every packet is
// read. VANTREL_COUNT_BY_READING=1 in the environment always reads them (for
// tests that compare the two).
VideoSource *OpenVideoSource(const char *path, VideoInfo *info, std::string *error);

// Frame n (from 0) as width x height pixels of B, G, R, A bytes, rows
// bottom-up, stride width x 4; alpha 255 for a source without alpha. The
// buffer is writable and stays valid until the next call on the source.
// Reading forward decodes the next frame; any other order seeks. Null when
// there is no frame n or it cannot be decoded.
uint8_t *GetVideoFrame(VideoSource *source, int n);

void CloseVideoSource(VideoSource *source);
