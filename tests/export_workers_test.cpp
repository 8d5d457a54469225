// The export on several workers against the plain loop: the same file to
// the byte for every setting, and the same first failure with the same
// frames before it, whatever the number of workers. The fake editor checks
// on every run that the platform's resources all came back.
#include <gtest/gtest.h>

#include <winstub.h>
#include <cstdio>

#include <filesystem>
#include <set>
#include <string>
#include <vector>
#include "export/export_gif.h"

#include "export/export_workers.h"
#include "host/settings.h"
#include "support/cp932.h"
#include "support/export_messages.h"
#include "support/fake_editor.h"
#include "support/frames.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr int kFrames = 23;  // more than 8 workers hold in flight
constexpr int kManyWorkers = 8;

// A half-transparent gradient with a block that moves in some frames and
// holds in others, so that still areas, held pictures and changed
// rectangles all occur.
std::vector<TestFrame> MovingBlock() {
  std::vector<TestFrame> clip;
  for (int k = 0; k < kFrames; ++k) {
    TestFrame f(40, 30);
    for (int y = 0; y < f.height; ++y) {
      for (int x = 0; x < f.width; ++x) {
        f.Set(x, y, static_cast<uint8_t>(x * 6), static_cast<uint8_t>(y * 8), 120, x < 4 ? 0 : 255);
      }
    }
    const int at = (k / 3) * 3;  // three frames of each position
    for (int y = 0; y < 6; ++y) {
      for (int x = 0; x < 6; ++x) f.Set(at + x, (at + y) % f.height, 250, 30, 60, 255);
    }
    clip.push_back(f);
  }
  return clip;
}

// Noise of every colour: written as only what changed, its frames are
// encoded on the workers from the second frame on, not all at the end.
std::vector<TestFrame> Noise() {
  std::vector<TestFrame> clip;
  clip.reserve(kFrames);
  for (int k = 0; k < kFrames; ++k) clip.push_back(TestFrame::Random(48, 40, 700 + k % 5));
  return clip;
}

struct Setting {
  const char *name;
  int diffuse, light, optimize, stable;
};
// clang-format off
constexpr Setting kSettings[] = {
    {"none", 0, 0, 0, 0},         {"light", 1, 1, 0, 0},
    {"full", 1, 0, 0, 0},         {"none -O", 0, 0, 1, 0},
    {"light -O", 1, 1, 1, 0},     {"full -O", 1, 0, 1, 0},
    {"stable light", 1, 1, 0, 1}, {"stable full", 1, 0, 0, 1},
    {"stable light -O", 1, 1, 1, 1}, {"stable full -O", 1, 0, 1, 1},
};
// clang-format on

class ExportWorkersTest : public testing::Test {
 protected:
  void TearDown() override {
    winstub::ClearFaults();
    SetExportWorkers(0);
  }

  // One export of the clip with `setting` on `workers`; its code, and the
  // output's bytes in *file.
  int Export(const Setting &setting, int workers, Bytes *file) {
    editor_.host = FakeHost{};
    UseClip(&editor_.host, clip_);
    editor_.host.output_name = (temp_.path() / "out.gif").string();
    editor_.host.missing_frames = missing_;
    std::error_code ignored;
    fs::remove(editor_.host.output_name, ignored);
    editor_.check[kCheckDiffuse] = setting.diffuse;
    editor_.check[kCheckLightKernel] = setting.light;
    editor_.check[kCheckOptimize] = setting.optimize;
    editor_.check[kCheckStableDither] = setting.stable;
    SetExportWorkers(workers);
    const int code = editor_.Export();
    *file = ReadFileBytes(editor_.host.output_name);
    return code;
  }

  std::string OnlyMessage() {
    EXPECT_EQ(editor_.host.messages.size(), 1u);
    return editor_.host.messages.empty() ? "" : editor_.host.messages[0].text;
  }

  TempFolder temp_{"vantrel_workers"};
  FakeEditor editor_;
  std::set<int> missing_;
  std::vector<TestFrame> clip_ = MovingBlock();
};

TEST_F(ExportWorkersTest, EveryNumberOfWorkersWritesTheSameBytes) {
  for (const Setting &setting : kSettings) {
    SCOPED_TRACE(setting.name);
    Bytes plain;
    ASSERT_EQ(Export(setting, 1, &plain), kExportDone);
    ASSERT_GT(plain.size(), 800u);
    for (int workers : {2, kManyWorkers}) {
      SCOPED_TRACE(testing::Message() << workers << " workers");
      Bytes file;
      const long sleeps = winstub::GetCounters().sleeps;
      EXPECT_EQ(Export(setting, workers, &file), kExportDone);
      EXPECT_EQ(winstub::GetCounters().sleeps - sleeps, kFrames) << "one pause a frame";
      EXPECT_EQ(OnlyMessage(), Cp932(expected::Completed(0, kFrames - 1)));
      EXPECT_TRUE(file == plain);
    }
  }
}

TEST_F(ExportWorkersTest, ManyColoursWriteTheSameBytes) {
  clip_ = Noise();
  for (const Setting &setting : {kSettings[3], kSettings[4]}) {
    SCOPED_TRACE(setting.name);
    Bytes plain;
    ASSERT_EQ(Export(setting, 1, &plain), kExportDone);
    for (int workers : {2, kManyWorkers}) {
      SCOPED_TRACE(testing::Message() << workers << " workers");
      Bytes file;
      EXPECT_EQ(Export(setting, workers, &file), kExportDone);
      EXPECT_TRUE(file == plain);
    }
  }
}

// A frame the host does not deliver stops the run there on any number of
// workers: the same message, the same frames before it.
TEST_F(ExportWorkersTest, AMissingFrameStopsTheRunWhereThePlainLoopStops) {
  for (const int missing : {0, 1, 15}) {
    for (const Setting &setting : {kSettings[1], kSettings[4], kSettings[9], kSettings[3]}) {
      // Written as only what changed, noise is encoded on the workers while
      // frames are still fetched.
      clip_ = setting.optimize && !setting.diffuse ? Noise() : MovingBlock();
      SCOPED_TRACE(testing::Message() << setting.name << ", frame " << missing << " missing");
      missing_ = {missing};
      Bytes plain;
      ASSERT_EQ(Export(setting, 1, &plain), kExportFrameFailed);
      const std::string message = OnlyMessage();
      EXPECT_EQ(message, Cp932(expected::FrameFailed(missing)));
      EXPECT_EQ(plain.empty(), missing == 0);
      for (int workers : {2, kManyWorkers}) {
        SCOPED_TRACE(testing::Message() << workers << " workers");
        Bytes file;
        EXPECT_EQ(Export(setting, workers, &file), kExportFrameFailed);
        EXPECT_EQ(OnlyMessage(), message);
        EXPECT_TRUE(file == plain);
      }
    }
  }
  missing_.clear();
}

// An encoding that fails on a worker is reported with its frame, and the
// file holds exactly the frames before it: what the plain loop writes when
// that frame is not to be had. Which frame meets the fault depends on the
// workers' timing, so the frame is read from the message.
TEST_F(ExportWorkersTest, AFailedEncodingIsReportedWithItsFrame) {
  const Setting setting = kSettings[1];
  for (const int nth : {1, 6}) {
    for (int workers : {2, kManyWorkers}) {
      SCOPED_TRACE(testing::Message() << workers << " workers, encoding " << nth << " fails");
      winstub::InjectFault(winstub::Fault::kSaveImage, nth);
      Bytes file;
      EXPECT_EQ(Export(setting, workers, &file), kExportFrameFailed);
      winstub::ClearFaults();
      int failed = -1;
      for (int f = 0; f < kFrames; ++f) {
        if (OnlyMessage() == Cp932(expected::FrameFailed(f))) failed = f;
      }
      ASSERT_GE(failed, 0) << OnlyMessage();
      if (nth == 1) {
        EXPECT_LT(failed, workers + 2);
      }
      missing_ = {failed};
      Bytes plain;
      Export(setting, 1, &plain);
      missing_.clear();
      EXPECT_TRUE(file == plain);
    }
  }
}

// Memory that runs out on a worker (a bitmap GDI+ cannot make) is tried
// again on one: the frames from the failed one are made in order, and the
// file is the plain loop's, to the byte. Not where the frames after it have
// been diffused against it (still areas kept): that stays a frame failure.
TEST_F(ExportWorkersTest, MemoryRunningOutOnAWorkerIsTriedAgainOnOne) {
  for (const Setting &setting : {kSettings[0], kSettings[1], kSettings[6]}) {
    Bytes plain;
    ASSERT_EQ(Export(setting, 1, &plain), kExportDone);
    OnlyMessage();
    for (const int nth : {1, 6}) {
      SCOPED_TRACE(testing::Message() << setting.name << ", bitmap " << nth << " fails");
      winstub::InjectFault(winstub::Fault::kCreateBitmap, nth);
      Bytes file;
      const int code = Export(setting, kManyWorkers, &file);
      winstub::ClearFaults();
      if (setting.stable) {
        EXPECT_EQ(code, kExportFrameFailed);
        continue;
      }
      EXPECT_EQ(code, kExportDone);
      EXPECT_EQ(OnlyMessage(), Cp932(expected::Completed(0, kFrames - 1)));
      EXPECT_TRUE(file == plain);
    }
  }
}

// A file that cannot take the frames stops the run with the write failure,
// as the plain loop does.
TEST_F(ExportWorkersTest, AFailedWriteIsReportedOnce) {
  const std::vector<TestFrame> kClips[] = {MovingBlock(), Noise()};
  for (const std::vector<TestFrame> &clip : kClips) {
    for (const Setting &setting : {kSettings[0], kSettings[3]}) {
      for (int workers : {1, kManyWorkers}) {
        SCOPED_TRACE(testing::Message() << setting.name << ", " << workers << " workers, "
                                        << clip[0].width << " wide");
        editor_.host = FakeHost{};
        Bytes ignored;
        SetExportWorkers(workers);
        editor_.host.output_name = "/dev/full";
        UseClip(&editor_.host, clip);
        editor_.check[kCheckOptimize] = setting.optimize;
        EXPECT_EQ(editor_.Export(), kExportWriteFailed);
        EXPECT_EQ(OnlyMessage(), Cp932(expected::kWriteFailed.text));
      }
    }
  }
}

}  // namespace
