// The ordered pipeline: completion in submission order on one thread, no more
// than workers + 2 jobs in flight besides light ones, the first failure in
// order reported with its job, and with one worker a plain loop on the
// caller's thread.
#include "export/frame_pipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace {

using std::chrono::milliseconds;

// Counts itself while it lives; a moved-from one no longer counts.
class Counted {
 public:
  explicit Counted(std::atomic<int> *live) : live_(live) { ++*live_; }
  Counted(Counted &&other) noexcept : live_(other.live_) { other.live_ = nullptr; }
  Counted &operator=(Counted &&other) noexcept {
    std::swap(live_, other.live_);
    return *this;
  }
  ~Counted() {
    if (live_) --*live_;
  }

 private:
  std::atomic<int> *live_;
};

struct Job {
  int number;
  Counted counted;
  bool worked = false;
};

// What the steps saw, read once the pipeline has finished.
struct Record {
  std::atomic<int> live{0};
  std::mutex lock;
  std::set<std::thread::id> work_threads;
  std::set<int> worked;
  std::vector<int> completed;  // in completion order
  std::set<std::thread::id> complete_threads;
  bool completed_unworked = false;

  void Worked(const Job &job) {
    std::lock_guard<std::mutex> held(lock);
    work_threads.insert(std::this_thread::get_id());
    worked.insert(job.number);
  }
  void Completed(const Job &job) {
    std::lock_guard<std::mutex> held(lock);
    complete_threads.insert(std::this_thread::get_id());
    completed.push_back(job.number);
    if (!job.worked) completed_unworked = true;
  }
};

std::vector<int> Numbers(int count) {
  std::vector<int> numbers;
  numbers.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) numbers.push_back(i);
  return numbers;
}

// A job's work that does nothing but say so.
bool JustWork(Job &job) {
  job.worked = true;
  return true;
}

class FramePipelineTest : public testing::TestWithParam<int> {
 protected:
  int workers() const { return GetParam(); }
  Record record_;
};

// Early jobs take longest, so with several workers later ones finish first.
TEST_P(FramePipelineTest, CompletesInSubmissionOrderOnOneThread) {
  for (int count : {0, 1, 40}) {
    SCOPED_TRACE(count);
    Record record;
    {
      FramePipeline<Job> pipeline(
          workers(),
          [&](Job &job) {
            std::this_thread::sleep_for(milliseconds(job.number < 8 ? 8 - job.number : 0));
            job.worked = true;
            record.Worked(job);
            return true;
          },
          [&](Job &job) {
            record.Completed(job);
            return true;
          });
      for (int i = 0; i < count; ++i) ASSERT_TRUE(pipeline.Submit(Job{i, Counted(&record.live)}));
      EXPECT_FALSE(pipeline.Finish().has_value());
      EXPECT_FALSE(pipeline.Stopped());
    }
    EXPECT_EQ(record.completed, Numbers(count));
    EXPECT_FALSE(record.completed_unworked);
    EXPECT_EQ(record.live, 0);
    if (count == 0) continue;
    EXPECT_EQ(record.complete_threads.size(), 1u);
    const std::thread::id caller = std::this_thread::get_id();
    if (workers() == 1) {
      EXPECT_EQ(record.work_threads, std::set<std::thread::id>{caller});
      EXPECT_EQ(record.complete_threads, std::set<std::thread::id>{caller});
    } else {
      EXPECT_EQ(record.work_threads.count(caller), 0u);
    }
  }
}

// The first job's completion is held up: the caller can submit workers + 2
// jobs and no more until it goes on. With one worker each job is completed
// before Submit returns.
TEST_P(FramePipelineTest, HoldsNoMoreThanWorkersPlusTwoJobs) {
  constexpr int kJobs = 30;
  std::mutex gate_lock;
  std::condition_variable gate_opened;
  bool open = false;
  std::atomic<int> submitted{0};
  FramePipeline<Job> pipeline(workers(), JustWork, [&](Job &job) {
    if (job.number == 0 && workers() > 1) {
      std::unique_lock<std::mutex> held(gate_lock);
      gate_opened.wait(held, [&] { return open; });
    }
    record_.Completed(job);
    return true;
  });
  if (workers() == 1) {
    for (int i = 0; i < kJobs; ++i) {
      EXPECT_TRUE(pipeline.WaitForRoom(milliseconds(0)));
      ASSERT_TRUE(pipeline.Submit(Job{i, Counted(&record_.live)}));
      EXPECT_EQ(record_.live, 0) << i;
      EXPECT_EQ(record_.completed.size(), static_cast<size_t>(i + 1));
    }
  } else {
    std::thread caller([&] {
      for (int i = 0; i < kJobs; ++i) {
        if (pipeline.Submit(Job{i, Counted(&record_.live)})) ++submitted;
      }
    });
    const int bound = workers() + 2;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (submitted < bound && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(milliseconds(1));
    }
    std::this_thread::sleep_for(milliseconds(50));  // time to run ahead, were it allowed
    EXPECT_EQ(submitted, bound);
    EXPECT_FALSE(pipeline.WaitForRoom(milliseconds(10)));  // no room while the first is held
    {
      std::lock_guard<std::mutex> held(gate_lock);
      open = true;
    }
    gate_opened.notify_all();
    caller.join();
    EXPECT_EQ(submitted, kJobs);
  }
  EXPECT_FALSE(pipeline.Finish().has_value());
  EXPECT_EQ(record_.completed, Numbers(kJobs));
  EXPECT_EQ(record_.live, 0);
}

// While the first job's completion is held up, light jobs still find room
// past the workers + 2 others, up to kLightJobs of them, and a job that is
// not light finds none; all are completed in order once it goes on.
TEST(FramePipelineLightTest, LightJobsRunAheadOfAHeldOne) {
  for (const int workers : {2, 8}) {
    SCOPED_TRACE(workers);
    Record record;
    std::mutex gate_lock;
    std::condition_variable gate_opened;
    bool open = false;
    FramePipeline<Job> pipeline(workers, JustWork, [&](Job &job) {
      if (job.number == 0) {
        std::unique_lock<std::mutex> held(gate_lock);
        gate_opened.wait(held, [&] { return open; });
      }
      record.Completed(job);
      return true;
    });
    int next = 0;
    for (int i = 0; i < workers + 2; ++i) {
      ASSERT_TRUE(pipeline.Submit(Job{next++, Counted(&record.live)}));
    }
    EXPECT_FALSE(pipeline.WaitForRoom(milliseconds(10)));
    for (size_t i = 0; i < PipelineCore::kLightJobs; ++i) {
      ASSERT_TRUE(pipeline.WaitForRoom(milliseconds(0), true)) << i;
      ASSERT_TRUE(pipeline.Submit(Job{next++, Counted(&record.live)}, true));
    }
    EXPECT_FALSE(pipeline.WaitForRoom(milliseconds(10), true));
    {
      std::lock_guard<std::mutex> held(gate_lock);
      open = true;
    }
    gate_opened.notify_all();
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(pipeline.Submit(Job{next++, Counted(&record.live)}));
    EXPECT_FALSE(pipeline.Finish().has_value());
    EXPECT_EQ(record.completed, Numbers(next));
    EXPECT_EQ(record.live, 0);
  }
}

TEST_P(FramePipelineTest, FirstFailureInOrderStopsItAndComesBack) {
  struct Row {
    const char *name;
    std::set<int> work_fails;
    std::set<int> completion_fails;
    int slow;  // this job's work takes a while
    int throws;
    int expected;
  };
  const Row kRows[] = {
      {"work fails", {5}, {}, -1, -1, 5},
      {"completion fails", {}, {3}, -1, -1, 3},
      {"the first job fails", {0}, {}, -1, -1, 0},
      {"a completion before a work failure", {9}, {4}, -1, -1, 4},
      {"the earlier failure finishes last", {6, 7}, {}, 6, -1, 6},
      {"work throws", {}, {}, -1, 2, 2},
  };
  constexpr int kJobs = 30;
  for (const Row &r : kRows) {
    SCOPED_TRACE(r.name);
    Record record;
    std::optional<Job> failed;
    {
      FramePipeline<Job> pipeline(
          workers(),
          [&](Job &job) {
            if (job.number == r.slow) std::this_thread::sleep_for(milliseconds(30));
            if (job.number == r.throws) throw std::runtime_error("out of something");
            record.Worked(job);
            job.worked = true;
            return r.work_fails.count(job.number) == 0;
          },
          [&](Job &job) {
            record.Completed(job);
            return r.completion_fails.count(job.number) == 0;
          });
      int i = 0;
      while (i < kJobs && !pipeline.Stopped() && pipeline.Submit(Job{i, Counted(&record.live)})) {
        ++i;
      }
      if (workers() == 1) {
        EXPECT_EQ(i, r.expected + 1) << "submitted past the failure";
        EXPECT_FALSE(pipeline.Submit(Job{i, Counted(&record.live)}));
      }
      failed = pipeline.Finish();
      EXPECT_TRUE(pipeline.Stopped());
    }
    ASSERT_TRUE(failed.has_value());
    EXPECT_EQ(failed->number, r.expected);
    EXPECT_EQ(record.live, 1);  // the failed job, and only it, is still held
    failed.reset();
    EXPECT_EQ(record.live, 0);
    // Completed: every job before the failure, then the failed one when its
    // own completion failed.
    std::vector<int> expected = Numbers(r.expected);
    if (r.completion_fails.count(r.expected)) expected.push_back(r.expected);
    EXPECT_EQ(record.completed, expected);
    if (workers() == 1) {
      EXPECT_TRUE(record.worked.empty() || *record.worked.rbegin() <= r.expected)
          << "worked past the failure";
    }
  }
}

// Stopped from outside while job 0 is being completed and later jobs are in
// flight: job 0 completes, every later one is dropped, and no job comes back.
TEST_P(FramePipelineTest, StopDropsWhatIsNotCompleted) {
  std::mutex gate_lock;
  std::condition_variable gate;
  bool completing = false, open = workers() == 1;
  FramePipeline<Job> pipeline(workers(), JustWork, [&](Job &job) {
    std::unique_lock<std::mutex> held(gate_lock);
    completing = true;
    gate.notify_all();
    gate.wait(held, [&] { return open; });
    held.unlock();
    record_.Completed(job);
    return true;
  });
  const int in_flight = workers() == 1 ? 1 : workers() + 2;
  for (int i = 0; i < in_flight; ++i) ASSERT_TRUE(pipeline.Submit(Job{i, Counted(&record_.live)}));
  {
    std::unique_lock<std::mutex> held(gate_lock);
    gate.wait(held, [&] { return completing; });
  }
  pipeline.Stop();
  EXPECT_TRUE(pipeline.Stopped());
  EXPECT_TRUE(pipeline.WaitForRoom(milliseconds(0)));  // Submit would not wait
  EXPECT_FALSE(pipeline.Submit(Job{in_flight, Counted(&record_.live)}));
  {
    std::lock_guard<std::mutex> held(gate_lock);
    open = true;
  }
  gate.notify_all();
  EXPECT_FALSE(pipeline.Finish().has_value());
  EXPECT_EQ(record_.completed, Numbers(1));
  EXPECT_EQ(record_.live, 0);
}

INSTANTIATE_TEST_SUITE_P(Workers, FramePipelineTest, testing::Values(1, 2, 8),
                         [](const testing::TestParamInfo<int> &info) {
                           return std::to_string(info.param) + "_workers";
                         });

}  // namespace
