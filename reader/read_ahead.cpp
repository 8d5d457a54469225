#include "reader/read_ahead.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/frame.h>
}

#include <algorithm>
#include <cerrno>
#include <new>
#include <system_error>

ReadAhead::ReadAhead(VideoSource *source, const VideoInfo &info, int ahead, int makers)
    : source_(source),
      info_(info),
      ahead_(std::max(ahead, 1)),
      makers_(std::max(makers, 0)),
      last_(info.frame_count - 1) {}

ReadAhead::~ReadAhead() {
  Stop();
  CloseVideoSource(source_);
}

bool ReadAhead::Start() {
  try {
    slots_.resize(static_cast<size_t>(ahead_) + 1);
    for (Slot &slot : slots_) {
      slot.picture = av_frame_alloc();
      if (!slot.picture) throw std::bad_alloc();
    }
    for (int i = 0; i < makers_; ++i) {
      FrameMaker *maker = OpenFrameMaker(source_);
      if (!maker) throw std::bad_alloc();
      makers_made_.push_back(maker);
    }
    threads_.emplace_back(&ReadAhead::ReadInOrder, this);
    for (FrameMaker *maker : makers_made_)
      threads_.emplace_back(&ReadAhead::MakeFrames, this, maker);
    return true;
  } catch (const std::bad_alloc &) {
  } catch (const std::system_error &) {
  }
  Stop();
  return false;
}

void ReadAhead::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread &thread : threads_) thread.join();
  threads_.clear();
  for (Slot &slot : slots_) av_frame_free(&slot.picture);
  slots_.clear();
  for (FrameMaker *maker : makers_made_) CloseFrameMaker(maker);
  makers_made_.clear();
}

void ReadAhead::ReadUpTo(int last) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    last_ = last;
  }
  changed_.notify_all();
}

bool ReadAhead::Settled() const {
  return std::none_of(slots_.begin(), slots_.end(), [](const Slot &slot) {
    return slot.state == State::kTaking || slot.state == State::kMaking;
  });
}

void ReadAhead::Release(std::unique_lock<std::mutex> *lock, int n) {
  for (; first_ < n; ++first_) {
    Slot &slot = SlotOf(first_);
    changed_.wait(*lock,
                  [&slot] { return slot.state != State::kTaking && slot.state != State::kMaking; });
    av_frame_unref(slot.picture);
    slot.state = State::kFree;
  }
}

bool ReadAhead::Take(int n, Slot *slot) {
  if (slot->pixels.empty()) {
    try {
      slot->pixels.resize(static_cast<size_t>(info_.width) * static_cast<size_t>(info_.height) * 4);
    } catch (const std::bad_alloc &) {
      slot->ok = false;
      slot->error = AVERROR(ENOMEM);
      return true;
    }
  }
  if (makers_ == 0) {
    slot->ok = ReadVideoFrame(source_, n, slot->pixels.data());
    slot->error = slot->ok ? 0 : FrameReadError(source_);
    return true;
  }
  slot->straight = -1;
  const TakenFrame taken = TakeVideoFrame(source_, n, slot->picture, &slot->straight);
  slot->ok = false;
  slot->error = taken == TakenFrame::kNone ? FrameReadError(source_) : 0;
  return taken == TakenFrame::kNone;
}

void ReadAhead::ReadInOrder() {
  const int slots = static_cast<int>(slots_.size());
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] {
      return stopping_ || (!resetting_ && next_ < info_.frame_count && next_ - first_ < slots &&
                           (next_ <= last_ || next_ <= wanted_));
    });
    if (stopping_) return;
    const int n = next_++;
    Slot &slot = SlotOf(n);
    slot.state = State::kTaking;
    lock.unlock();
    const bool made = Take(n, &slot);
    lock.lock();
    slot.state = made ? State::kReady : State::kToMake;
    changed_.notify_all();
  }
}

void ReadAhead::MakeFrames(FrameMaker *maker) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    Slot *slot = nullptr;
    changed_.wait(lock, [&] {
      if (stopping_) return true;
      for (int k = first_; k < next_ && !slot; ++k) {
        if (SlotOf(k).state == State::kToMake) slot = &SlotOf(k);
      }
      return slot != nullptr;
    });
    if (stopping_) return;
    slot->state = State::kMaking;
    lock.unlock();
    int error = 0;
    const bool ok = slot->straight >= 0
                        ? ReadStraightFrame(source_, slot->straight, slot->pixels.data(), &error)
                        : MakeVideoFrame(maker, slot->picture, slot->pixels.data(), &error);
    av_frame_unref(slot->picture);
    lock.lock();
    slot->ok = ok;
    slot->error = error;
    slot->state = State::kReady;
    changed_.notify_all();
  }
}

bool ReadAhead::Exchange(int n, std::vector<uint8_t> *buffer) {
  if (direct_) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  if (held_ != n || n < 0) return false;
  Slot &slot = SlotOf(n);
  if (!slot.ok || slot.state != State::kReady || slot.pixels.size() != buffer->size()) return false;
  slot.pixels.swap(*buffer);
  return true;
}

uint8_t *ReadAhead::Held() {
  std::lock_guard<std::mutex> lock(mutex_);
  return held_ >= 0 && !direct_ ? SlotOf(held_).pixels.data() : nullptr;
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
  error_ = 0;
  if (n < 0 || n >= info_.frame_count) return nullptr;

  std::unique_lock<std::mutex> lock(mutex_);
  // Frame n follows the one handed out (or is the first): what was read
  // ahead before it is let go. Otherwise everything is, once settled, and
  // reading starts again from n, which may have been written into.
  const bool in_order = held_ >= 0 ? n > held_ && n <= next_ : n >= first_ && n <= next_;
  held_ = -1;
  if (in_order) {
    Release(&lock, n);
  } else {
    resetting_ = true;
    changed_.wait(lock, [this] { return Settled(); });
    for (Slot &slot : slots_) {
      av_frame_unref(slot.picture);
      slot.state = State::kFree;
    }
    first_ = next_ = n;
    resetting_ = false;
  }
  wanted_ = n;
  changed_.notify_all();
  Slot &slot = SlotOf(n);
  changed_.wait(lock, [&] { return n < next_ && slot.state == State::kReady; });
  wanted_ = -1;
  held_ = n;
  error_ = slot.ok ? 0 : slot.error;
  return slot.ok ? slot.pixels.data() : nullptr;
}
