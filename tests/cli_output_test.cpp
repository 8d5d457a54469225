// Where vantrel's GIF goes and what survives an export that does not finish:
// standard output, two exports to one file, and signals part way.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/cli_harness.h"
#include "support/export_messages.h"
#include "support/gif_animation.h"

namespace {

constexpr int kLongClipFrames = 3000;

std::string BgraClip() { return MakeClip("bgra.avi", "-c:v rawvideo -pix_fmt bgra"); }

// Long enough (the export pauses 1 ms after every frame) to be interrupted
// part way, and of the harness's frame size.
std::string LongClip() {
  const fs::path path = ScratchFolder() / "long.avi";
  if (!fs::exists(path)) {
    EXPECT_TRUE(RunFfmpeg("-f lavfi -i testsrc2=size=" + std::to_string(kClipWidth) + "x" +
                          std::to_string(kClipHeight) + ":rate=30 -frames:v " +
                          std::to_string(kLongClipFrames) +
                          " -vf \"format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='mod(X*9+N*7,256)'\""
                          " -c:v rawvideo -pix_fmt bgra '" + path.string() + "'"));
  }
  return path.string();
}

// Waits until a file beside `output` in its folder holds some bytes: the
// export is then part way.
bool WaitForFramesBeside(const fs::path &folder) {
  for (int i = 0; i < 2000; ++i) {
    for (const auto &entry : fs::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("vtl", 0) == 0 && fs::file_size(entry.path()) > 4096) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

int FramesIn(const fs::path &gif) {
  const std::string bytes = ReadBytes(gif);
  DecodedAnimation animation;
  std::string error;
  if (!DecodeAnimation(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), &animation,
                       &error)) {
    ADD_FAILURE() << gif << ": " << error;
    return -1;
  }
  return static_cast<int>(animation.frames.size());
}

// The GIF goes to standard output, so every message goes to stderr.
TEST(CliOutputTest, StandardOutputGetsTheGifAndStderrTheMessages) {
  const std::string clip = BgraClip();
  const IndexFrames want = ExpectedIndices(clip, 0, 5, 127, Dither::kNone);
  for (const char *output : {"-", "/dev/stdout"}) {
    SCOPED_TRACE(output);
    const RunResult run = RunVantrel({"--frames", "0-5", clip, output});
    EXPECT_EQ(run.exit_status, 0) << Describe(run);
    const fs::path gif = NewFolder(std::string("stdout") + (output[1] ? "_dev" : "_dash")) / "got.gif";
    std::ofstream(gif, std::ios::binary) << run.out;
    EXPECT_TRUE(HoldsAnimation(gif, want, RepeatDelays({3, 3, 4}, 6), 0));
    EXPECT_EQ(run.err, expected::Completed(0, 5) + "\n" +
                           WroteLine(output, {3, 3, 4, 3, 3, 4}, run.out.size()));
  }
  // Through a pipe.
  const std::string command = std::string("'") + VANTREL_BINARY + "' --frames 0-5 '" + clip +
                              "' - 2>/dev/null";
  FILE *pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string bytes;
  char chunk[4096];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) bytes.append(chunk, n);
  EXPECT_EQ(pclose(pipe), 0);
  const fs::path gif = NewFolder("stdout_pipe") / "got.gif";
  std::ofstream(gif, std::ios::binary) << bytes;
  EXPECT_TRUE(HoldsAnimation(gif, want, RepeatDelays({3, 3, 4}, 6), 0));
}

// Each export writes a whole file of its own and puts it in place: the last
// to finish wins, and the file is never a mix of the two.
TEST(CliOutputTest, TwoExportsToOneOutputLeaveOneWholeGif) {
  const std::string clip = BgraClip();
  const fs::path folder = NewFolder("two_at_once");
  const std::string gif = (folder / "out.gif").string();
  const IndexFrames want = ExpectedIndices(clip, 0, kClipFrames - 1, 127, Dither::kNone);
  const std::vector<int> delays = RepeatDelays({3, 3, 4}, kClipFrames);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const RunningVantrel a = StartVantrel({"--loop", "1", clip, gif});
    const RunningVantrel b = StartVantrel({"--loop", "2", clip, gif});
    const RunResult ra = WaitForVantrel(a);
    const RunResult rb = WaitForVantrel(b);
    EXPECT_EQ(ra.exit_status, 0) << Describe(ra);
    EXPECT_EQ(rb.exit_status, 0) << Describe(rb);
    EXPECT_TRUE(HoldsAnimation(gif, want, delays, 1) || HoldsAnimation(gif, want, delays, 2));
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"out.gif"});
  }
}

// The first signal ends the export through its frame-failure path: the
// frames done replace the output, the program says so and exits 128 + the
// signal. A second signal exits at once, leaving the output as it was.
TEST(CliOutputTest, SignalsPartWay) {
  const std::string clip = LongClip();
  struct Row {
    const char *name;
    int signal_number;
    bool twice;
    bool old_file;
  };
  constexpr Row kRows[] = {
      {"SIGINT", SIGINT, false, false},
      {"SIGTERM over an old file", SIGTERM, false, true},
      {"SIGHUP", SIGHUP, false, false},
      {"SIGINT twice over an old file", SIGINT, true, true},
  };
  const std::string old_bytes = "an earlier export";
  for (const Row &r : kRows) {
    SCOPED_TRACE(r.name);
    const fs::path folder = NewFolder(std::string("signal_") + std::to_string(r.signal_number) +
                                      (r.twice ? "_twice" : ""));
    const fs::path gif = folder / "out.gif";
    if (r.old_file) std::ofstream(gif, std::ios::binary) << old_bytes;
    const RunningVantrel running = StartVantrel({clip, gif.string()});
    ASSERT_TRUE(WaitForFramesBeside(folder)) << "the export never got going";
    kill(running.pid, r.signal_number);
    if (r.twice) {
      // Signals of one kind do not queue: the second must come after the first.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      kill(running.pid, r.signal_number);
    }
    const RunResult run = WaitForVantrel(running);

    EXPECT_EQ(run.signal, 0) << Describe(run);
    EXPECT_EQ(run.exit_status, 128 + r.signal_number) << Describe(run);
    EXPECT_EQ(run.out, "");
    if (r.twice) {
      // Whether the second came before the whole file was put in place or
      // after: the output is never a broken file.
      if (ReadBytes(gif) != old_bytes) {
        EXPECT_GT(FramesIn(gif), 0);
      }
      continue;
    }
    const std::string prefix = "vantrel: interrupted after ";
    ASSERT_EQ(run.err.rfind(prefix, 0), 0u) << run.err;
    const int done = std::stoi(run.err.substr(prefix.size()));
    EXPECT_EQ(run.err, prefix + std::to_string(done) + " frames\n");
    EXPECT_GT(done, 0);
    EXPECT_LT(done, kLongClipFrames);
    EXPECT_EQ(FramesIn(gif), done);
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"out.gif"});
  }
}

}  // namespace
