// Reads a video source one frame ahead on a second thread: while the export
// works on frame n, frame n + 1 is decoded and waiting. Each frame is decoded
// straight into the buffer it is handed out in, one copy from the decoder's
// picture. Frames are handed out under the same contract as the source's
// own: writable, valid until the next call.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "reader/video_source.h"

class ReadAhead {
 public:
  // Takes over `source` (closed by the destructor); `info` is what opening it
  // reported. Takes no memory and starts no thread before the first frame.
  ReadAhead(VideoSource *source, const VideoInfo &info);
  ~ReadAhead();
  ReadAhead(const ReadAhead &) = delete;
  ReadAhead &operator=(const ReadAhead &) = delete;

  // Frame n, or null when the source has none.
  uint8_t *Get(int n);
  // Why the last Get returned null, from whichever thread decoded: see
  // FrameReadError.
  int error() const { return error_; }

 private:
  // Reserves the two frame buffers and starts the worker; false when either
  // is not to be had, and frames are then read straight from the source.
  bool Start();
  // Decodes frame n straight into `buffer`; on the worker or the caller's thread.
  bool Decode(int n, std::vector<uint8_t> *buffer);
  void Work();

  VideoSource *source_;
  const VideoInfo info_;
  bool started_ = false;
  bool direct_ = false;           // reading without a worker
  std::vector<uint8_t> current_;  // handed out
  std::vector<uint8_t> ahead_;    // being filled by the worker

  std::mutex mutex_;
  std::condition_variable changed_;
  int wanted_ = -1;  // frame the worker is asked to decode, -1: none
  int ready_ = -1;   // frame waiting in ahead_, -1: none
  bool ready_ok_ = false;
  int ready_error_ = 0;  // FrameReadError of the frame in ahead_
  int error_ = 0;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread worker_;
};
