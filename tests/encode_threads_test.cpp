// Encoding from several threads at once, with GDI+ held for the run, gives
// every frame the bytes a single thread gives it.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "encode/frame_encoder.h"
#include "support/encoded_bytes.h"
#include "support/frames.h"

namespace {

struct Job {
  TestFrame frame;
  int threshold;
};

TEST(EncodeThreadsTest, EveryThreadGetsTheSingleThreadedBytes) {
  FixedPalette palette;
  BuildPalette(&palette);
  // Sizes whose rows need padding and ones that do not, transparency and none.
  constexpr int kJobs = 6;
  std::vector<Job> jobs;
  jobs.reserve(kJobs);
  for (int i = 0; i < kJobs; ++i) {
    jobs.push_back(Job{TestFrame::Random(33 + 16 * i, 21 + 5 * i, 100 + i), i % 2 ? -1 : 127});
  }
  std::vector<std::vector<uint8_t>> expected;
  for (const Job &job : jobs) {
    expected.push_back(EncodedBytes(palette, job.frame, job.threshold));
    ASSERT_FALSE(expected.back().empty());
  }

  EncodeFailure failure;
  const ULONG_PTR hold = HoldGdiplus(&failure);
  ASSERT_NE(hold, 0u) << DescribeEncodeStep(failure.step);
  constexpr int kThreads = 8;
  constexpr int kRounds = 3;
  // Per thread, how many of its encodings differed: each thread starts at
  // another frame, so different frames are encoded at the same time.
  std::vector<int> wrong(kThreads, 0);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ++ready;
      while (ready.load() < kThreads) std::this_thread::yield();  // all start together
      for (int n = 0; n < kRounds * static_cast<int>(jobs.size()); ++n) {
        const size_t j = static_cast<size_t>(t + n) % jobs.size();
        if (EncodedBytes(palette, jobs[j].frame, jobs[j].threshold) != expected[j]) {
          ++wrong[static_cast<size_t>(t)];
        }
      }
    });
  }
  for (std::thread &thread : threads) thread.join();
  ReleaseGdiplus(hold);
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[static_cast<size_t>(t)], 0) << "thread " << t;
}

}  // namespace
