// EncodeFrame releases everything it took, on success and on every failure.
#include <gtest/gtest.h>
#include <winstub.h>

#include "encode/frame_encoder.h"
#include "support/frames.h"

namespace {

using winstub::Fault;

class EncodeResourcesTest : public testing::Test {
 protected:
  void SetUp() override {
    BuildPalette(&palette_);
    winstub::ClearFaults();
    before_ = winstub::GetCounters();
  }
  void TearDown() override { winstub::ClearFaults(); }

  void ExpectAllReleased() const {
    const winstub::Counters now = winstub::GetCounters();
    EXPECT_EQ(now.global_blocks, before_.global_blocks);
    EXPECT_EQ(now.streams, before_.streams);
    EXPECT_EQ(now.images, before_.images);
    EXPECT_EQ(now.gdip_blocks, before_.gdip_blocks);
    EXPECT_EQ(now.gdiplus_startups - before_.gdiplus_startups,
              now.gdiplus_shutdowns - before_.gdiplus_shutdowns);
  }
  long Startups() const { return winstub::GetCounters().gdiplus_startups - before_.gdiplus_startups; }

  FixedPalette palette_;
  winstub::Counters before_;
  TestFrame frame_ = TestFrame::Random(7, 5, 3);
};

TEST_F(EncodeResourcesTest, SuccessLeavesOnlyTheReturnedBlock) {
  DWORD length = 0;
  BYTE *block = EncodeFrame(&palette_, frame_.bytes.data(), 7, 5, &length, 127);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(GlobalSize(block), length);
  EXPECT_EQ(winstub::GetCounters().global_blocks, before_.global_blocks + 1);
  EXPECT_EQ(Startups(), 1);
  GlobalFree(block);
  ExpectAllReleased();
}

TEST_F(EncodeResourcesTest, MissingFrameNeverStartsGdiplus) {
  EXPECT_EQ(EncodeFrame(&palette_, nullptr, 7, 5, nullptr, 127), nullptr);
  EXPECT_EQ(Startups(), 0);
  ExpectAllReleased();
}

TEST_F(EncodeResourcesTest, EveryFailureReleasesEverything) {
  struct Row {
    const char *step;
    Fault fault;
    int nth;
  };
  constexpr Row kRows[] = {
      {"index image", Fault::kGlobalAlloc, 1},
      {"bitmap wrapper", Fault::kGdipAlloc, 1},
      {"bitmap", Fault::kCreateBitmap, 1},
      {"encoder list", Fault::kNoEncoders, 1},
      {"encoder list buffer", Fault::kGdipAlloc, 2},
      {"stream block", Fault::kGlobalAlloc, 2},
      {"stream", Fault::kCreateStream, 1},
      {"saving", Fault::kSaveImage, 1},
      {"result block", Fault::kGlobalAlloc, 3},
  };
  for (const Row &r : kRows) {
    SCOPED_TRACE(r.step);
    before_ = winstub::GetCounters();
    winstub::InjectFault(r.fault, r.nth);
    DWORD length = 99;
    EXPECT_EQ(EncodeFrame(&palette_, frame_.bytes.data(), 7, 5, &length, 127), nullptr);
    EXPECT_EQ(length, 99u);
    EXPECT_EQ(Startups(), 1);
    ExpectAllReleased();
    winstub::ClearFaults();
  }
}

}  // namespace
