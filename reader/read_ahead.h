// Reads a video source ahead of the frames asked for: while the export works
// on frame n, one thread reads the frames after it in order, decoding them,
// up to a small number ahead, and frame makers (threads of their own, each
// with its own converter and filters) turn the decoded pictures into frames
// several at once, or read those the file holds as frames straight from it,
// each straight into the buffer it is handed out in. The buffers are taken
// once and used again from frame to frame. Frames are handed out under the
// same contract as the source's own: writable, valid until the next call.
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
  // reported. Reads up to `ahead` frames (at least 1) past the one handed
  // out, with `makers` frame makers (0: frames are made on the reading
  // thread). Takes no memory and starts no thread before the first frame.
  ReadAhead(VideoSource *source, const VideoInfo &info, int ahead = 1, int makers = 0);
  ~ReadAhead();
  ReadAhead(const ReadAhead &) = delete;
  ReadAhead &operator=(const ReadAhead &) = delete;

  // Frames after `last` are read only when asked for: the frames wanted
  // end there.
  void ReadUpTo(int last);

  // Frame n, or null when the source has none. Frames asked for in order
  // come from what was read ahead; any other order starts reading ahead
  // again from n.
  uint8_t *Get(int n);
  // Exchanges the buffer of frame n, the one handed out last, with
  // `*buffer`, of a frame's bytes, so that its pixels are the caller's to
  // keep and the reading goes on into the buffer given; the frame's pixels
  // are then at buffer->data(), and the frame handed out is the buffer given
  // (its bytes anything). False, with nothing exchanged, where frame n is
  // not the one handed out or `buffer` is not a frame's size.
  bool Exchange(int n, std::vector<uint8_t> *buffer);
  // The buffer of the frame handed out last, or null.
  uint8_t *Held();
  // Why the last Get returned null, from whichever thread read or made the
  // frame: see FrameReadError.
  int error() const { return error_; }

 private:
  enum class State : unsigned char { kFree, kTaking, kToMake, kMaking, kReady };
  struct Slot {
    State state = State::kFree;
    bool ok = false;
    int error = 0;  // FrameReadError of a frame not had
    std::vector<uint8_t> pixels;
    AVFrame *picture = nullptr;
    int straight = -1;  // the picture to read straight into `pixels`, or -1
  };

  // Starts the threads; false when they are not to be had, and frames are
  // then read straight from the source.
  bool Start();
  void Stop();
  Slot &SlotOf(int n) { return slots_[static_cast<size_t>(n) % slots_.size()]; }
  // Under the lock: no slot is being filled.
  bool Settled() const;
  // Under the lock: frames from first_ up to n are let go.
  void Release(std::unique_lock<std::mutex> *lock, int n);
  void ReadInOrder();
  void MakeFrames(FrameMaker *maker);
  // Fills the slot of frame n on the reading thread; false when its picture
  // is left for a maker.
  bool Take(int n, Slot *slot);

  VideoSource *source_;
  const VideoInfo info_;
  const int ahead_;
  const int makers_;
  bool started_ = false;
  bool direct_ = false;  // reading without threads

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Slot> slots_;  // frame k in slot k % size
  std::vector<FrameMaker *> makers_made_;
  // Frames first_ to next_ - 1 are in the slots; held_ is handed out.
  int first_ = 0;
  int next_ = 0;
  int held_ = -1;
  int last_ = -1;    // read ahead up to this frame
  int wanted_ = -1;  // the frame Get waits for
  int error_ = 0;
  bool resetting_ = false;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};
