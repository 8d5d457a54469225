// An ordered pipeline of jobs, for frames worked on side by side and written
// one after another: the caller submits jobs in order on its own thread,
// workers do each job's work, several at once, and one thread completes the
// jobs strictly in the order they were submitted. At most workers + 2 jobs
// are in flight, besides at most kLightJobs light ones (jobs the caller
// knows to hold next to nothing, which may then run far ahead of a job that
// takes long): Submit waits for room. The first job, in that order, whose
// work or completion fails stops the pipeline: no later job is completed
// (later jobs are dropped unworked or worked for nothing) and Finish hands
// the failed job back. With one worker there are no threads: Submit does the
// job's work and completion itself, on the caller's thread, as a plain loop
// would. A step that throws fails its job.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

// What the pipeline does with jobs, whatever they are: each job lives in a
// slot from its submission until it is completed or dropped, and the core
// hands slots to the steps. FramePipeline below holds the jobs themselves.
class PipelineCore {
 public:
  using Step = std::function<bool(size_t slot)>;
  using Release = std::function<void(size_t slot)>;
  static constexpr size_t kNoSlot = static_cast<size_t>(-1);
  static constexpr size_t kLightJobs = 64;

  // Slots for `workers` workers: workers + 2 and kLightJobs, or 1 when the
  // work is done on the caller's thread (one worker or fewer).
  static size_t SlotsFor(int workers);

  // Starts the workers and the completing thread. Should a thread fail to
  // start, the pipeline makes do with the workers it has, or with none,
  // doing the work on the caller's thread.
  PipelineCore(int workers, Step work, Step complete, Release release);
  ~PipelineCore();  // Finish, when it has not been called
  PipelineCore(const PipelineCore &) = delete;
  PipelineCore &operator=(const PipelineCore &) = delete;

  // Waits for room for the next job, `light` or not, and returns its slot,
  // or kNoSlot once the pipeline has stopped. The caller fills the slot,
  // then publishes it, saying the same of it.
  size_t Reserve(bool light);
  // Hands the job in the slot Reserve returned to the workers (with one
  // worker: works on it and completes it here).
  void Publish(bool light);
  // True once a job has failed; submitting more is then in vain.
  bool Stopped();
  // Stops the pipeline as a failed job would, with no job failed: the jobs
  // not yet completed are dropped.
  void Stop();
  // Waits at most `most` for room for the next job, `light` or not. True
  // when Reserve would not wait: there is room, or the pipeline has stopped.
  bool WaitForRoom(std::chrono::milliseconds most, bool light);
  // Waits until every job submitted is completed or dropped and stops the
  // threads. Returns the failed job's slot, still filled, or kNoSlot.
  size_t Finish();

 private:
  enum class State : unsigned char { kQueued, kWorked, kFailed };

  size_t SlotOf(size_t job) const { return job % slots_; }
  // Under the lock: Reserve need not wait.
  bool HasRoom(bool light) const {
    return stopped_ || (submitted_ - completed_ < slots_ && (light || heavy_ < heavy_most_));
  }
  void StartThreads(int workers);
  void WorkInTurn();
  void CompleteInOrder();

  const Step work_;
  const Step complete_;
  const Release release_;
  const size_t slots_;
  const size_t heavy_most_;  // jobs in flight that are not light
  bool inline_ = false;      // no threads: Publish does it all

  std::mutex lock_;
  std::condition_variable queued_;  // workers wait for a job
  std::condition_variable worked_;  // the completing thread waits for the next job
  std::condition_variable room_;    // Reserve waits for a free slot
  std::vector<State> states_;       // by slot
  std::vector<bool> light_;         // by slot
  size_t heavy_ = 0;                // jobs in flight that are not light
  size_t submitted_ = 0;            // jobs published
  size_t taken_ = 0;                // jobs a worker has taken
  size_t completed_ = 0;            // jobs completed or dropped
  bool stopped_ = false;
  bool closing_ = false;  // Finish has been called
  size_t failed_slot_ = kNoSlot;
  std::vector<std::thread> threads_;
};

template <typename Job>
class FramePipeline {
 public:
  using Step = std::function<bool(Job &job)>;

  // `work` runs on a worker, `complete` on the completing thread in
  // submission order, after the job's work succeeded. Either returns false
  // to fail the job.
  FramePipeline(int workers, Step work, Step complete)
      : work_(std::move(work)),
        complete_(std::move(complete)),
        slots_(PipelineCore::SlotsFor(workers)),
        core_(
            workers, [this](size_t slot) { return work_(*slots_[slot]); },
            [this](size_t slot) { return complete_(*slots_[slot]); },
            [this](size_t slot) { slots_[slot].reset(); }) {}

  // Queues the next job, waiting while workers + 2 are in flight (or, for a
  // `light` one, kLightJobs besides). False, dropping the job, once the
  // pipeline has stopped.
  bool Submit(Job job, bool light = false) {
    const size_t slot = core_.Reserve(light);
    if (slot == PipelineCore::kNoSlot) return false;
    slots_[slot].emplace(std::move(job));
    core_.Publish(light);
    return true;
  }

  // True once a job has failed: its successors need not be made.
  bool Stopped() { return core_.Stopped(); }
  // Drops every job not yet completed; Finish then hands back only a job
  // that failed before.
  void Stop() { core_.Stop(); }

  // Waits at most `most` for room for the next job: true when Submit would
  // not wait, so the caller can do something else meanwhile.
  bool WaitForRoom(std::chrono::milliseconds most, bool light = false) {
    return core_.WaitForRoom(most, light);
  }

  // Waits for every job submitted and stops the threads. Returns the first
  // job, in order, that failed, or nothing when every job was completed.
  std::optional<Job> Finish() {
    const size_t failed = core_.Finish();
    if (failed == PipelineCore::kNoSlot) return std::nullopt;
    std::optional<Job> job = std::move(slots_[failed]);
    slots_[failed].reset();
    return job;
  }

 private:
  Step work_;
  Step complete_;
  std::vector<std::optional<Job>> slots_;
  PipelineCore core_;  // last: its threads stop before the jobs go
};
