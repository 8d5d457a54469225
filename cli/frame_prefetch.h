// Reads a video source one frame ahead on a second thread: while the export
// works on frame n, frame n + 1 is decoded and waiting. Frames are handed out
// under the same contract as the source's own: writable, valid until the
// next call.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "cli/video_source.h"

class FramePrefetch {
 public:
  // Takes over `source` (closed by the destructor); `info` is what opening it
  // reported.
  FramePrefetch(VideoSource *source, const VideoInfo &info);
  ~FramePrefetch();
  FramePrefetch(const FramePrefetch &) = delete;
  FramePrefetch &operator=(const FramePrefetch &) = delete;

  // Frame n, or null when the source has none.
  uint8_t *Get(int n);

 private:
  // Decodes frame n into `buffer`; on the worker or the caller's thread.
  bool Decode(int n, std::vector<uint8_t> *buffer);
  void Work();

  VideoSource *source_;
  const int frame_count_;
  std::vector<uint8_t> current_;  // handed out
  std::vector<uint8_t> ahead_;    // being filled by the worker

  std::mutex mutex_;
  std::condition_variable changed_;
  int wanted_ = -1;     // frame the worker is asked to decode, -1: none
  int ready_ = -1;      // frame waiting in ahead_, -1: none
  bool ready_ok_ = false;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread worker_;
};
