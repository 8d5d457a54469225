#include "reader/read_ahead.h"

#include <new>
#include <system_error>

ReadAhead::ReadAhead(VideoSource *source, const VideoInfo &info)
    : source_(source), info_(info) {}

ReadAhead::~ReadAhead() {
  if (worker_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    worker_.join();
  }
  CloseVideoSource(source_);
}

bool ReadAhead::Start() {
  try {
    const size_t bytes = static_cast<size_t>(info_.width) * info_.height * 4;
    current_.resize(bytes);
    ahead_.resize(bytes);
    worker_ = std::thread(&ReadAhead::Work, this);
    return true;
  } catch (const std::bad_alloc &) {
  } catch (const std::system_error &) {
  }
  current_ = std::vector<uint8_t>();
  ahead_ = std::vector<uint8_t>();
  return false;
}

bool ReadAhead::Decode(int n, std::vector<uint8_t> *buffer) {
  return ReadVideoFrame(source_, n, buffer->data());
}

void ReadAhead::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || wanted_ >= 0; });
    if (stopping_) return;
    const int n = wanted_;
    wanted_ = -1;
    busy_ = true;
    lock.unlock();
    const bool ok = Decode(n, &ahead_);
    const int error = ok ? 0 : FrameReadError(source_);
    lock.lock();
    busy_ = false;
    ready_ = n;
    ready_ok_ = ok;
    ready_error_ = error;
    changed_.notify_all();
  }
}

uint8_t *ReadAhead::Get(int n) {
  if (!started_) {
    started_ = true;
    direct_ = !Start();
  }
  if (direct_) {
    uint8_t *frame = GetVideoFrame(source_, n);
    error_ = frame ? 0 : FrameReadError(source_);
    return frame;
  }

  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !busy_ && wanted_ < 0; });  // the source is ours now
  bool ok;
  if (ready_ == n) {
    current_.swap(ahead_);
    ok = ready_ok_;
    error_ = ready_error_;
  } else {
    ok = Decode(n, &current_);  // out of order: decode it here
    error_ = ok ? 0 : FrameReadError(source_);
  }
  ready_ = -1;
  if (n + 1 < info_.frame_count) {
    wanted_ = n + 1;
    changed_.notify_all();
  }
  return ok ? current_.data() : nullptr;
}
