// The export run over a fake editor: its host delivers synthetic frames and
// fails where told, every call is recorded, message boxes are captured, and
// the output file is decoded with giflib.
#include "export/export_gif.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>
#include <winstub.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "color/diffuse.h"
#include "color/palette.h"
#include "encode/frame_encoder.h"
#include "export/export_workers.h"
#include "support/cp932.h"
#include "support/export_messages.h"
#include "support/fake_editor.h"
#include "support/frames.h"
#include "support/gif_animation.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using Events = std::vector<std::string>;

// The completion message as the run must show it.
std::string Completion(int s, int e) { return Cp932(expected::Completed(s, e)); }

// The message for frame f, which could not be written.
std::string FrameFailed(int f) { return Cp932(expected::FrameFailed(f)); }

const Bytes kClosing = {0x21, 0xFE, 0x08, 0x55, 0x55, 0x55, 0x55,
                        0x55, 0x55, 0x55, 0x55, 0x00, 0x3B};

class ExportGifTest : public testing::Test {
 protected:
  // The plain loop, one frame after another on the host's thread: the
  // services in the order it asks them and the host's buffers it works in.
  // Several workers are compared with it elsewhere.
  void SetUp() override {
    SetExportWorkers(1);
    BuildPalette(&palette_);
    StartRun();
  }

  // A fresh host for the next run: the fake host's source and selection,
  // and no output file yet.
  void StartRun() {
    host_ = FakeHost{};
    host_.output_name = (dir_ / "out.gif").string();
    std::error_code ignored;
    fs::remove(host_.output_name, ignored);
    winstub::ClearFaults();
  }

  void TearDown() override {
    winstub::ClearFaults();
    SetExportWorkers(0);
  }

  FILTER *fp() { return editor_.filter(); }

  int Run(FILTER *filter, void *editp) { return editor_.Export(filter, editp); }
  int Run() { return editor_.Export(); }

  void ExpectOneMessage(const std::string &text, UINT style) {
    ASSERT_EQ(host_.messages.size(), 1u);
    const ShownMessage &m = host_.messages[0];
    EXPECT_EQ(m.text, text);
    EXPECT_EQ(m.style, style);
    EXPECT_EQ(m.owner, FakeEditor::window());
    EXPECT_EQ(m.caption_address, fp()->name);
  }

  // The indices frame n must decode to with the given settings.
  Bytes ExpectedIndices(int n, bool diffuse, int mode, int threshold) {
    TestFrame f = host_.originals.at(n);
    if (diffuse) DiffuseError(f.bytes.data(), f.width, f.height, mode);
    Bytes indices(static_cast<size_t>(f.width) * f.height);
    IndexFrame(&palette_, f.bytes.data(), f.width, f.height, threshold, indices.data(), f.width);
    return indices;
  }

  DecodedAnimation Decode() {
    const Bytes file = ReadFileBytes(host_.output_name);
    DecodedAnimation animation;
    std::string error;
    EXPECT_TRUE(DecodeAnimation(file.data(), file.size(), &animation, &error)) << error;
    return animation;
  }

  Events Services(std::initializer_list<std::string> head, int s, int e,
                  std::initializer_list<std::string> tail) {
    Events events(head);
    for (int f = s; f <= e; ++f) events.push_back("avi_file_get_video_pixelp " + std::to_string(f));
    events.insert(events.end(), tail);
    return events;
  }

  TempFolder temp_{"vantrel_export"};
  const fs::path dir_ = temp_.path();
  FakeEditor editor_;
  FakeHost &host_ = editor_.host;
  int *const track_ = editor_.track;
  int *const check_ = editor_.check;
  FixedPalette palette_;
};

TEST_F(ExportGifTest, MissingRecordOrEditHandle) {
  EXPECT_EQ(Run(nullptr, FakeEditor::edit()), -1);
  ASSERT_EQ(host_.messages.size(), 1u);
  EXPECT_EQ(host_.messages[0].text, Cp932(expected::kInternalError1.text));
  EXPECT_EQ(host_.messages[0].style, kWarningStyle);
  EXPECT_EQ(host_.messages[0].owner, nullptr);
  EXPECT_EQ(host_.messages[0].caption, "Vantrel");

  host_.messages.clear();
  EXPECT_EQ(Run(fp(), nullptr), -1);
  ExpectOneMessage(Cp932(expected::kInternalError1.text), kWarningStyle);
  EXPECT_EQ(host_.events, (Events{"MessageBoxA", "MessageBoxA"}));
}

TEST_F(ExportGifTest, EveryStepsFailure) {
  struct Row {
    const char *name;
    std::function<void(FakeHost &)> arrange;
    int code;
    std::string message;  // UTF-8; empty: silent
    Events services;
  };
  const std::string missing_folder = (dir_ / "missing" / "out.gif").string();
  const Events opened = {"get_sys_info", "avi_file_open"};
  const Events selected = {"get_sys_info", "avi_file_open", "dlg_get_save_name",
                           "get_select_frame"};
  auto then = [](Events head, std::initializer_list<std::string> tail) {
    head.insert(head.end(), tail);
    return head;
  };
  // clang-format off
  std::vector<Row> rows = {
      {"no system information", [](FakeHost &h) { h.sys_info_result = FALSE; }, -2,
       expected::kInternalError2.text, {"get_sys_info", "MessageBoxA"}},
      {"source does not open", [](FakeHost &h) { h.source_opens = false; }, -3,
       expected::kOpenSourceFailed.text, then(opened, {"MessageBoxA"})},
      {"24-bit source", [](FakeHost &h) { h.file_info.video_decode_bit = 24; }, -4,
       expected::kNot32Bit.text,
       then(opened, {"avi_file_close", "MessageBoxA"})},
      {"rate 0", [](FakeHost &h) { h.file_info.video_rate = 0; }, -11,
       expected::kBadFrameRate.text, then(opened, {"avi_file_close", "MessageBoxA"})},
      {"negative rate", [](FakeHost &h) { h.file_info.video_rate = -30; }, -11,
       expected::kBadFrameRate.text, then(opened, {"avi_file_close", "MessageBoxA"})},
      {"scale 0", [](FakeHost &h) { h.file_info.video_scale = 0; }, -11,
       expected::kBadFrameRate.text, then(opened, {"avi_file_close", "MessageBoxA"})},
      {"save dialog cancelled", [](FakeHost &h) { h.dialog_chooses = false; }, -5, "",
       then(opened, {"dlg_get_save_name", "avi_file_close"})},
      {"no selection", [](FakeHost &h) { h.select_result = FALSE; }, -6,
       expected::kNoSelection.text, then(selected, {"avi_file_close", "MessageBoxA"})},
      {"selection ends before it starts",
       [](FakeHost &h) {
         h.s = 5;
         h.e = 4;
       },
       -6, expected::kNoSelection.text,
       then(selected, {"avi_file_close", "MessageBoxA"})},
      {"output folder missing", [&](FakeHost &h) { h.output_name = missing_folder; }, -7,
       expected::kOpenOutputFailed.text, then(selected, {"avi_file_close", "MessageBoxA"})},
  };
  // clang-format on
  // A GIF's width and height are 16-bit: such a source is refused with the
  // frame message for the first selected frame, before any file is made.
  rows.push_back({"frames wider than a GIF holds", [](FakeHost &h) { h.file_info.w = 65536; }, -10,
                  expected::FrameFailed(0), then(selected, {"avi_file_close", "MessageBoxA"})});
  rows.push_back({"frames taller than a GIF holds",
                  [](FakeHost &h) {
                    h.s = 4;
                    h.e = 6;
                    h.file_info.h = 65536;
                  },
                  -10, expected::FrameFailed(4),
                  then(selected, {"avi_file_close", "MessageBoxA"})});
  rows.push_back({"frames of INT_MAX x INT_MAX",
                  [](FakeHost &h) {
                    h.file_info.w = INT_MAX;
                    h.file_info.h = INT_MAX;
                  },
                  -10, expected::FrameFailed(0),
                  then(selected, {"avi_file_close", "MessageBoxA"})});
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    StartRun();
    r.arrange(host_);

    EXPECT_EQ(Run(), r.code);
    EXPECT_EQ(host_.events, r.services);
    if (!r.message.empty()) {
      ExpectOneMessage(Cp932(r.message), kWarningStyle);
    } else {
      EXPECT_TRUE(host_.messages.empty());
    }
    EXPECT_TRUE(host_.frames.empty());
    // Nothing is made in the output's folder.
    EXPECT_FALSE(fs::exists(host_.output_name));
    EXPECT_TRUE(fs::is_empty(dir_));
    EXPECT_FALSE(fs::exists(missing_folder));
  }
}

TEST_F(ExportGifTest, WritesTheSelectedFrames) {
  struct Row {
    const char *name;
    int w, h;
    int s, e;
    int rate, scale;
    int loop_count;
    std::vector<int> delays;
  };
  // clang-format off
  const Row kRows[] = {
      {"frames 10 to 20 at 29.97", 7, 5, 10, 20, 30000, 1001, 0,
       {3, 3, 4, 3, 3, 4, 3, 3, 4, 3, 3}},
      {"one frame", 7, 5, 7, 7, 24, 1, 256, {4}},
      {"24 fps, looping once", 7, 5, 0, 9, 24, 1, 1, {4, 4, 4, 4, 4, 5, 4, 4, 4, 4}},
      {"rate normalised first", 7, 5, 0, 2, 300000, 10000, 3, {3, 3, 4}},
      {"a frame every 1000 s: delay held at 65535", 7, 5, 0, 1, 1, 1000, 0, {65535, 65535}},
      {"1 x 1", 1, 1, 0, 1, 30, 1, 0, {3, 3}},
      {"width 5", 5, 3, 0, 1, 30, 1, 0, {3, 3}},
      {"width 13", 13, 2, 0, 1, 30, 1, 0, {3, 3}},
      {"width 66", 66, 1, 0, 1, 30, 1, 0, {3, 3}},
  };
  // clang-format on
  for (const Row &r : kRows) {
    SCOPED_TRACE(r.name);
    StartRun();
    host_.file_info.w = r.w;
    host_.file_info.h = r.h;
    host_.file_info.video_rate = r.rate;
    host_.file_info.video_scale = r.scale;
    host_.s = r.s;
    host_.e = r.e;
    track_[1] = r.loop_count;

    const long sleeps = winstub::GetCounters().sleeps;
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(winstub::GetCounters().sleeps - sleeps, r.e - r.s + 1) << "one pause a frame";
    EXPECT_EQ(host_.events,
              Services({"get_sys_info", "avi_file_open", "dlg_get_save_name", "get_select_frame"},
                       r.s, r.e, {"avi_file_close", "MessageBoxA"}));
    ExpectOneMessage(Completion(r.s, r.e), kCompletionStyle);

    const Bytes file = ReadFileBytes(host_.output_name);
    ASSERT_GT(file.size(), 800u + kClosing.size());
    // clang-format off
    const Bytes loop = {0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0',
                        0x03, 0x01, static_cast<uint8_t>(r.loop_count),
                        static_cast<uint8_t>(r.loop_count >> 8), 0x00};
    // clang-format on
    EXPECT_EQ(Bytes(file.begin() + 781, file.begin() + 800), loop);
    EXPECT_EQ(Bytes(file.end() - 13, file.end()), kClosing);

    const DecodedAnimation animation = Decode();
    EXPECT_EQ(animation.width, r.w);
    EXPECT_EQ(animation.height, r.h);
    EXPECT_EQ(animation.loop_count, r.loop_count);
    ASSERT_EQ(animation.frames.size(), r.delays.size());
    for (size_t k = 0; k < r.delays.size(); ++k) {
      SCOPED_TRACE(testing::Message() << "frame " << k);
      const DecodedFrame &frame = animation.frames[k];
      EXPECT_TRUE(frame.has_control);
      EXPECT_EQ(frame.delay_cs, r.delays[k]);
      EXPECT_EQ(frame.disposal, 2);
      EXPECT_EQ(frame.transparent_index, 0);
      EXPECT_EQ(frame.indices, ExpectedIndices(r.s + static_cast<int>(k), false, 0, 127));
    }
    // Without diffusion the host's buffers are left as they were.
    for (const auto &[n, original] : host_.originals) {
      EXPECT_EQ(host_.delivered.at(n).bytes, original.bytes) << "frame " << n;
    }
  }
}

TEST_F(ExportGifTest, DiffusionWorksInTheHostsBuffer) {
  struct Row {
    const char *name;
    int diffuse, light;
  };
  constexpr Row kRows[] = {
      {"off", 0, 0},
      {"off, light box set: no effect", 0, 1},
      {"full kernel", 1, 0},
      {"light kernel", 1, 1},
  };
  for (const Row &r : kRows) {
    SCOPED_TRACE(r.name);
    StartRun();
    check_[0] = r.diffuse;
    check_[1] = r.light;

    ASSERT_EQ(Run(), 0);
    const DecodedAnimation animation = Decode();
    ASSERT_EQ(animation.frames.size(), 3u);
    for (int n = 0; n < 3; ++n) {
      SCOPED_TRACE(testing::Message() << "frame " << n);
      TestFrame want = host_.originals.at(n);
      if (r.diffuse) DiffuseError(want.bytes.data(), want.width, want.height, r.light);
      EXPECT_EQ(host_.delivered.at(n).bytes, want.bytes);
      EXPECT_EQ(animation.frames[n].indices, ExpectedIndices(n, r.diffuse, r.light, 127));
    }
  }
}

// The threshold and the diffusion boxes are read for every frame, the loop
// count once before the first.
TEST_F(ExportGifTest, SettingsAreReadForEveryFrame) {
  host_.s = 0;
  host_.e = 3;
  track_[1] = 2;
  host_.on_frame = [this](int f) {
    if (f == 0) {
      track_[1] = 9;  // too late for the loop block
    } else if (f == 1) {
      check_[0] = 1;  // diffuse, light kernel
      check_[1] = 1;
    } else if (f == 2) {
      check_[1] = 0;   // full kernel
      track_[0] = -1;  // every pixel opaque
    } else if (f == 3) {
      check_[0] = 0;
      track_[0] = 256;  // every pixel transparent
    }
  };
  ASSERT_EQ(Run(), 0);
  const DecodedAnimation animation = Decode();
  EXPECT_EQ(animation.loop_count, 2);
  ASSERT_EQ(animation.frames.size(), 4u);
  EXPECT_EQ(animation.frames[0].indices, ExpectedIndices(0, false, 0, 127));
  EXPECT_EQ(animation.frames[1].indices, ExpectedIndices(1, true, 1, 127));
  EXPECT_EQ(animation.frames[2].indices, ExpectedIndices(2, true, 0, -1));
  EXPECT_EQ(animation.frames[3].indices, Bytes(35, 0));
  EXPECT_EQ(host_.delivered.at(0).bytes, host_.originals.at(0).bytes);
  EXPECT_NE(host_.delivered.at(1).bytes, host_.originals.at(1).bytes);
  EXPECT_EQ(host_.delivered.at(3).bytes, host_.originals.at(3).bytes);
}

// A frame that cannot be had or encoded ends the run; the file keeps the
// frames before it, or is removed when there are none.
TEST_F(ExportGifTest, FrameThatCannotBeWritten) {
  struct Row {
    const char *name;
    std::set<int> missing;
    int bitmap_fault;  // the n-th bitmap fails; 0: none
    int failed_frame;
    size_t frames_kept;
  };
  const Row kRows[] = {
      {"host delivers no frame in the middle", {5}, 0, 5, 2},
      {"host delivers no last frame", {7}, 0, 7, 4},
      {"host delivers no first frame", {3}, 0, 3, 0},
      {"encoder fails on the second frame", {}, 2, 4, 1},
      {"encoder fails on the first frame", {}, 1, 3, 0},
  };
  for (const Row &r : kRows) {
    SCOPED_TRACE(r.name);
    StartRun();
    host_.s = 3;
    host_.e = 7;
    host_.missing_frames = r.missing;
    track_[1] = 4;
    if (r.bitmap_fault) winstub::InjectFault(winstub::Fault::kCreateBitmap, r.bitmap_fault);

    EXPECT_EQ(Run(), -10);
    EXPECT_EQ(host_.events,
              Services({"get_sys_info", "avi_file_open", "dlg_get_save_name", "get_select_frame"},
                       3, r.failed_frame, {"avi_file_close", "MessageBoxA"}));
    ExpectOneMessage(FrameFailed(r.failed_frame), kWarningStyle);
    if (r.frames_kept == 0) {
      EXPECT_FALSE(fs::exists(host_.output_name));
      continue;
    }
    const Bytes file = ReadFileBytes(host_.output_name);
    ASSERT_GT(file.size(), kClosing.size());
    EXPECT_EQ(Bytes(file.end() - 13, file.end()), kClosing);
    const DecodedAnimation animation = Decode();
    EXPECT_EQ(animation.loop_count, 4);
    ASSERT_EQ(animation.frames.size(), r.frames_kept);
    const int delays[] = {3, 3, 4, 3};
    for (size_t k = 0; k < r.frames_kept; ++k) {
      EXPECT_EQ(animation.frames[k].delay_cs, delays[k]) << "frame " << k;
      EXPECT_EQ(animation.frames[k].indices,
                ExpectedIndices(3 + static_cast<int>(k), false, 0, 127))
          << "frame " << k;
    }
  }
}

// A file that does not reach the disk whole is reported. A device written
// to by name, such as /dev/full, is not a broken file to remove.
TEST_F(ExportGifTest, FailedWritesAreReported) {
  struct Row {
    const char *name;
    int w, h;
  };
  constexpr Row kRows[] = {
      {"small frames: fails when the file is flushed", 7, 5},
      {"large frames: fails while frames are written", 64, 64},
  };
  for (const Row &r : kRows) {
    SCOPED_TRACE(r.name);
    StartRun();
    host_.file_info.w = r.w;
    host_.file_info.h = r.h;
    host_.output_name = "/dev/full";

    EXPECT_EQ(Run(), -9);
    ExpectOneMessage(Cp932(expected::kWriteFailed.text), kWarningStyle);
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
    // A device is written straight: nothing is made beside it.
    for (const auto &entry : fs::directory_iterator("/dev")) {
      EXPECT_NE(entry.path().filename().string().rfind("vtl", 0), 0u) << entry.path();
    }
  }
}

// The output is replaced only by a whole file: a new file is written beside
// it and put in its place at the end. Every row runs with no output yet and
// with an old file in its place; what is left in the folder afterwards is
// the new GIF, the old file, or nothing, and never a temporary file.
TEST_F(ExportGifTest, TheOutputIsReplacedOnlyByAWholeFile) {
  enum class Left { kNewGif, kAsBefore };
  struct Row {
    const char *name;
    std::function<void(FakeHost &)> arrange;
    int code;
    std::string message;
    Left left;
    size_t frames = 0;  // in the new GIF
  };
  // clang-format off
  const Row kRows[] = {
      {"success", [](FakeHost &) {}, 0, Completion(0, 2), Left::kNewGif, 3},
      {"a frame fails after the first: the frames before replace the output",
       [](FakeHost &h) { h.missing_frames = {2}; }, -10,
       FrameFailed(2), Left::kNewGif, 2},
      {"the first frame fails", [](FakeHost &h) { h.missing_frames = {0}; }, -10,
       FrameFailed(0), Left::kAsBefore},
      {"the encoder fails on the first frame",
       [](FakeHost &) { winstub::InjectFault(winstub::Fault::kSaveImage, 1); }, -10,
       FrameFailed(0), Left::kAsBefore},
      {"no file can be made beside the output",
       [](FakeHost &) { winstub::InjectFault(winstub::Fault::kTempFile, 1); }, -7,
       Cp932(expected::kOpenOutputFailed.text), Left::kAsBefore},
      {"the replace fails", [](FakeHost &) { winstub::InjectFault(winstub::Fault::kMoveFile, 1); },
       -9, Cp932(expected::kWriteFailed.text), Left::kAsBefore},
      {"the replace fails after a frame failure",
       [](FakeHost &h) {
         h.missing_frames = {1};
         winstub::InjectFault(winstub::Fault::kMoveFile, 1);
       },
       -9, Cp932(expected::kWriteFailed.text), Left::kAsBefore},
  };
  // clang-format on
  const Bytes old_bytes = {'o', 'l', 'd', ' ', 'G', 'I', 'F', '\n'};
  for (const Row &r : kRows) {
    for (bool old_file : {false, true}) {
      SCOPED_TRACE(testing::Message() << r.name << (old_file ? ", over an old file" : ""));
      StartRun();
      if (old_file) {
        FILE *f = std::fopen(host_.output_name.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(old_bytes.data(), 1, old_bytes.size(), f);
        std::fclose(f);
      }
      r.arrange(host_);

      EXPECT_EQ(Run(), r.code);
      ExpectOneMessage(r.message, r.code == 0 ? kCompletionStyle : kWarningStyle);
      std::vector<std::string> names;
      for (const auto &entry : fs::directory_iterator(dir_)) {
        names.push_back(entry.path().filename().string());
      }
      const bool output_left = r.left == Left::kNewGif || old_file;
      EXPECT_EQ(names,
                output_left ? std::vector<std::string>{"out.gif"} : std::vector<std::string>{});
      if (r.left == Left::kNewGif) {
        EXPECT_EQ(Decode().frames.size(), r.frames);
      } else if (old_file) {
        EXPECT_EQ(ReadFileBytes(host_.output_name), old_bytes);
      }
    }
  }
}

// A file limit reached part way is a failed write: the old file stays, and
// what was written beside it goes.
TEST_F(ExportGifTest, AFileLimitReachedPartWayLeavesTheOutputAsItWas) {
  const Bytes old_bytes = {'o', 'l', 'd'};
  {
    FILE *f = std::fopen(host_.output_name.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(old_bytes.data(), 1, old_bytes.size(), f);
    std::fclose(f);
  }
  host_.file_info.w = 64;
  host_.file_info.h = 64;
  rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
  rlimit limited = saved;
  limited.rlim_cur = 2000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  const int code = Run();
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, previous);

  EXPECT_EQ(code, -9);
  ExpectOneMessage(Cp932(expected::kWriteFailed.text), kWarningStyle);
  EXPECT_EQ(ReadFileBytes(host_.output_name), old_bytes);
  std::vector<std::string> names;
  for (const auto &entry : fs::directory_iterator(dir_)) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"out.gif"});
}

// The edited file is never the output, by whatever name it is given; it is
// refused before anything is opened for writing.
TEST_F(ExportGifTest, TheEditedFileIsNeverTheOutput) {
  const Bytes source_bytes(4096, 0x5A);
  const fs::path source = dir_ / "clip.avi";
  struct Row {
    const char *name;
    fs::path output;
  };
  const Row kRows[] = {
      {"the same name", source},
      {"another path to it", dir_ / "." / "clip.avi"},
      {"a hard link to it", dir_ / "link.gif"},
      {"a symbolic link to it", dir_ / "symlink.gif"},
  };
  for (const Row &r : kRows) {
    SCOPED_TRACE(r.name);
    StartRun();
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    {
      FILE *f = std::fopen(source.c_str(), "wb");
      ASSERT_NE(f, nullptr);
      std::fwrite(source_bytes.data(), 1, source_bytes.size(), f);
      std::fclose(f);
    }
    fs::create_hard_link(source, dir_ / "link.gif");
    fs::create_symlink(source, dir_ / "symlink.gif");
    std::snprintf(host_.edit_name, sizeof host_.edit_name, "%s", source.c_str());
    host_.output_name = r.output.string();

    EXPECT_EQ(Run(), -7);
    ExpectOneMessage(Cp932(expected::kOpenOutputFailed.text), kWarningStyle);
    EXPECT_TRUE(host_.frames.empty());
    EXPECT_EQ(ReadFileBytes(source), source_bytes);
    size_t entries = 0;
    for ([[maybe_unused]] const auto &entry : fs::directory_iterator(dir_)) ++entries;
    EXPECT_EQ(entries, 3u) << "something was made beside the source";
  }
}

}  // namespace
