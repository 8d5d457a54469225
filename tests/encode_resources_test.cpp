// EncodeFrame releases everything it took, on success and on every failure.
#include <gtest/gtest.h>
#include <objidl.h>
#include <gdiplus.h>
#include <winstub.h>

#include <thread>
#include <vector>

#include "encode/frame_encoder.h"
#include "support/frames.h"
#include "support/resources.h"

namespace {

using winstub::Fault;

// Checks EncodeFrame by difference: the stub's process-wide counters are copied into before_, an
// encoding runs, and the counters are read again and compared with that copy. Tests that loop over
// a table take a new copy for each row, so one row's start-ups are not counted in the next. Faults
// are cleared both before and after a test, because an injected one would otherwise reach later
// encodings. A returned block belongs to the caller and has to be freed before the final
// comparison.
class EncodeResourcesTest : public testing::Test {
 protected:
  void SetUp() override {
    BuildPalette(&palette_);
    winstub::ClearFaults();
    before_ = winstub::GetCounters();
  }
  void TearDown() override { winstub::ClearFaults(); }

  void ExpectAllReleased() const { ExpectAllReleasedSince(before_); }
  long Startups() const {
    return winstub::GetCounters().gdiplus_startups - before_.gdiplus_startups;
  }

  FixedPalette palette_;
  winstub::Counters before_;
  TestFrame frame_ = TestFrame::Random(7, 5, 3);
};

TEST_F(EncodeResourcesTest, SuccessLeavesOnlyTheReturnedBlock) {
  DWORD length = 0;
  BYTE *block = EncodeFrame(&palette_, frame_.bytes.data(), 7, 5, &length, 127);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(GlobalSize(block), length);
  // The block is still allocated here, so exactly one more than at the start is expected; a second
  // would be a leaked working buffer.
  EXPECT_EQ(winstub::GetCounters().global_blocks, before_.global_blocks + 1);
  EXPECT_EQ(Startups(), 1);
  GlobalFree(block);
  ExpectAllReleased();
}

TEST_F(EncodeResourcesTest, MissingFrameOrSizeNeverStartsGdiplus) {
  struct Row {
    const char *name;
    bool frame;
    int width, height;
    EncodeStep step;
  };
  constexpr Row kRows[] = {
      {"no frame", false, 7, 5, EncodeStep::kNoFrame},
      {"zero width", true, 0, 5, EncodeStep::kSize},
      {"negative height", true, 7, -1, EncodeStep::kSize},
      {"a padded row beyond an int", true, 0x7FFFFFFF, 1, EncodeStep::kSize},
  };
  for (const Row &r : kRows) {
    SCOPED_TRACE(r.name);
    before_ = winstub::GetCounters();
    EncodeFailure failure;
    EXPECT_EQ(EncodeFrame(&palette_, r.frame ? frame_.bytes.data() : nullptr, r.width, r.height,
                          nullptr, 127, &failure),
              nullptr);
    EXPECT_EQ(failure.step, r.step);
    EXPECT_EQ(Startups(), 0);
    ExpectAllReleased();
  }
}

TEST_F(EncodeResourcesTest, EveryFailureReleasesEverythingAndSaysWhere) {
  struct Row {
    const char *name;
    Fault fault;
    int nth;
    EncodeStep step;
    long status;  // the platform's status, where the step has one
  };
  constexpr Row kRows[] = {
      {"index image", Fault::kGlobalAlloc, 1, EncodeStep::kIndexImage, 0},
      {"bitmap wrapper", Fault::kGdipAlloc, 1, EncodeStep::kBitmap, Gdiplus::OutOfMemory},
      {"bitmap", Fault::kCreateBitmap, 1, EncodeStep::kBitmap, Gdiplus::OutOfMemory},
      {"encoder list", Fault::kNoEncoders, 1, EncodeStep::kNoGifEncoder, 0},
      {"encoder list buffer", Fault::kGdipAlloc, 2, EncodeStep::kNoGifEncoder, 0},
      {"stream block", Fault::kGlobalAlloc, 2, EncodeStep::kStream, 0},
      {"stream", Fault::kCreateStream, 1, EncodeStep::kStream, E_OUTOFMEMORY},
      {"saving", Fault::kSaveImage, 1, EncodeStep::kSave, Gdiplus::GenericError},
      {"result block", Fault::kGlobalAlloc, 3, EncodeStep::kCopy, 0},
  };
  for (const Row &r : kRows) {
    SCOPED_TRACE(r.name);
    before_ = winstub::GetCounters();
    winstub::InjectFault(r.fault, r.nth);
    DWORD length = 99;
    EncodeFailure failure;
    EXPECT_EQ(EncodeFrame(&palette_, frame_.bytes.data(), 7, 5, &length, 127, &failure), nullptr);
    EXPECT_EQ(length, 99u);
    EXPECT_EQ(failure.step, r.step);
    EXPECT_EQ(failure.status, r.status);
    EXPECT_STRNE(DescribeEncodeStep(r.step), DescribeEncodeStep(EncodeStep::kNone));
    EXPECT_EQ(Startups(), 1);
    ExpectAllReleased();
    winstub::ClearFaults();
  }
  // A success says so, whatever the record held before.
  EncodeFailure failure{EncodeStep::kSave, 1};
  BYTE *block = EncodeFrame(&palette_, frame_.bytes.data(), 7, 5, nullptr, 127, &failure);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(failure.step, EncodeStep::kNone);
  GlobalFree(block);
}

// Encodings on several threads within a hold: each its own start-up, the
// hold's outlasting them all, and every block, stream and image given back.
TEST_F(EncodeResourcesTest, HeldAcrossThreadsEveryExitStillReleases) {
  const ULONG_PTR hold = HoldGdiplus();
  ASSERT_NE(hold, 0u);
  constexpr int kThreads = 8;
  constexpr int kFrames = 20;
  std::vector<int> encoded(kThreads, 0);
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int n = 0; n < kFrames; ++n) {
        BYTE *block = EncodeFrame(&palette_, frame_.bytes.data(), 7, 5, nullptr, 127);
        if (block) ++encoded[static_cast<size_t>(t)];
        GlobalFree(block);
      }
    });
  }
  for (std::thread &thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(encoded[static_cast<size_t>(t)], kFrames);
  const winstub::Counters held = winstub::GetCounters();
  EXPECT_EQ(Startups(), 1 + kThreads * kFrames);
  EXPECT_EQ(held.gdiplus_startups - held.gdiplus_shutdowns,
            before_.gdiplus_startups - before_.gdiplus_shutdowns + 1);
  ReleaseGdiplus(hold);
  ReleaseGdiplus(0);
  ExpectAllReleased();
}

}  // namespace
