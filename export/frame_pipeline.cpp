#include "export/frame_pipeline.h"

namespace {

// A step's result; a step that throws fails its job instead of ending the
// process from a thread of ours.
bool RunStep(const PipelineCore::Step &step, size_t slot) {
  try {
    return step(slot);
  } catch (...) {
    return false;
  }
}

}  // namespace

size_t PipelineCore::SlotsFor(int workers) {
  return workers <= 1 ? 1 : static_cast<size_t>(workers) + 2 + kLightJobs;
}

PipelineCore::PipelineCore(int workers, Step work, Step complete, Release release)
    : work_(std::move(work)),
      complete_(std::move(complete)),
      release_(std::move(release)),
      slots_(SlotsFor(workers)),
      heavy_most_(workers <= 1 ? 1 : static_cast<size_t>(workers) + 2),
      states_(slots_, State::kQueued),
      light_(slots_, false) {
  inline_ = workers <= 1;
  if (!inline_) StartThreads(workers);
}

// The completing thread first, then the workers: with the one but none of
// the others, the threads there are are stopped and the work done here.
void PipelineCore::StartThreads(int workers) {
  try {
    threads_.emplace_back([this] { CompleteInOrder(); });
    for (int i = 0; i < workers; ++i) threads_.emplace_back([this] { WorkInTurn(); });
  } catch (...) {                      // no thread to be had, or no memory for one
    if (threads_.size() >= 2) return;  // the completing thread and a worker
    Finish();
    closing_ = false;
    inline_ = true;
  }
}

PipelineCore::~PipelineCore() { Finish(); }

size_t PipelineCore::Reserve(bool light) {
  std::unique_lock<std::mutex> held(lock_);
  room_.wait(held, [this, light] { return HasRoom(light); });
  return stopped_ ? kNoSlot : SlotOf(submitted_);
}

bool PipelineCore::WaitForRoom(std::chrono::milliseconds most, bool light) {
  std::unique_lock<std::mutex> held(lock_);
  return room_.wait_for(held, most, [this, light] { return HasRoom(light); });
}

void PipelineCore::Publish(bool light) {
  if (inline_) {
    const size_t slot = SlotOf(submitted_);
    ++submitted_;
    if (RunStep(work_, slot) && RunStep(complete_, slot)) {
      release_(slot);
    } else {
      stopped_ = true;
      failed_slot_ = slot;
    }
    ++completed_;
    return;
  }
  {
    std::lock_guard<std::mutex> held(lock_);
    states_[SlotOf(submitted_)] = State::kQueued;
    light_[SlotOf(submitted_)] = light;
    heavy_ += !light;
    ++submitted_;
  }
  queued_.notify_one();
}

bool PipelineCore::Stopped() {
  std::lock_guard<std::mutex> held(lock_);
  return stopped_;
}

void PipelineCore::Stop() {
  std::lock_guard<std::mutex> held(lock_);
  stopped_ = true;
}

size_t PipelineCore::Finish() {
  {
    std::lock_guard<std::mutex> held(lock_);
    closing_ = true;
  }
  queued_.notify_all();
  worked_.notify_all();
  for (std::thread &thread : threads_) thread.join();
  threads_.clear();
  return failed_slot_;
}

// Takes the jobs in the order they came; once the pipeline has stopped, they
// are passed on unworked, to be dropped.
void PipelineCore::WorkInTurn() {
  std::unique_lock<std::mutex> held(lock_);
  for (;;) {
    queued_.wait(held, [this] { return taken_ < submitted_ || closing_; });
    if (taken_ == submitted_) return;  // closing, and nothing left
    const size_t slot = SlotOf(taken_++);
    const bool skip = stopped_;
    held.unlock();
    const bool worked = !skip && RunStep(work_, slot);
    held.lock();
    states_[slot] = worked ? State::kWorked : State::kFailed;
    worked_.notify_one();
  }
}

// Completes the jobs in submission order as their work is done. The first
// that fails stops the pipeline and keeps its slot; every later one is
// dropped.
void PipelineCore::CompleteInOrder() {
  std::unique_lock<std::mutex> held(lock_);
  for (;;) {
    worked_.wait(held, [this] {
      return completed_ < submitted_ ? states_[SlotOf(completed_)] != State::kQueued : closing_;
    });
    if (completed_ == submitted_) return;  // closing, and nothing left
    const size_t slot = SlotOf(completed_);
    const bool work_failed = states_[slot] == State::kFailed;
    const bool dropped = stopped_;
    held.unlock();
    const bool failed = !dropped && (work_failed || !RunStep(complete_, slot));
    if (!failed) release_(slot);
    held.lock();
    if (failed) {
      stopped_ = true;
      failed_slot_ = slot;
    }
    ++completed_;
    heavy_ -= !light_[slot];
    room_.notify_one();
  }
}
