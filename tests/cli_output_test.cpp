// Where vantrel's GIF goes and what survives an export that does not finish:
// standard output and other open descriptors, two exports to one file, and
// signals at any moment.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
    EXPECT_TRUE(RunFfmpeg(
        "-f lavfi -i testsrc2=size=" + std::to_string(kClipWidth) + "x" +
        std::to_string(kClipHeight) + ":rate=30 -frames:v " + std::to_string(kLongClipFrames) +
        " -vf \"format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='mod(X*9+N*7,256)'\""
        " -c:v rawvideo -pix_fmt bgra '" +
        path.string() + "'"));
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
  return static_cast<int>(DecodeGifFile(gif).frames.size());
}

// The plug-in's warning for a failed write, as the program prints it.
const char kWriteFailed[] = "書き出しファイルへの書き込みに失敗しました";

// Runs `script` with sh in `folder`, V standing for vantrel and C for the clip.
int RunShell(const fs::path &folder, const std::string &script) {
  const std::string command = "cd '" + folder.string() + "' && V='" VANTREL_BINARY "' C='" +
                              BgraClip() + "' LC_ALL=ja_JP.UTF-8 LANGUAGE=en sh -c '" + script +
                              "'";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// `bytes` from `at` on decode as frames 0-5 of the clip, and end there.
testing::AssertionResult HoldsSixFrames(const std::string &bytes, size_t at, size_t end) {
  if (at > end || end > bytes.size()) return testing::AssertionFailure() << "no GIF in " << bytes;
  const fs::path gif = NewFolder("six_frames") / "got.gif";
  std::ofstream(gif, std::ios::binary) << bytes.substr(at, end - at);
  return HoldsAnimation(gif, ExpectedIndices(BgraClip(), 0, 5, 127, Dither::kNone),
                        RepeatDelays({3, 3, 4}, 6), 0);
}

// Standard output and /dev/fd/N are the descriptor the shell opened: an
// appending file gets the GIF after its old lines, a group's file keeps
// what the group writes before and after, and nothing is made beside them.
TEST(CliOutputTest, AnOpenDescriptorIsWrittenAsTheShellOpenedIt) {
  struct Row {
    const char *name;
    const char *script;  // writes the file "f"
    const char *before;  // what f holds before the GIF
    const char *after;   // and after it
  };
  constexpr Row kRows[] = {
      {"appended", "echo old > f; $V -q -f 0-5 $C - >> f", "old\n", ""},
      {"a group", "{ echo H; $V -q -f 0-5 $C -; echo T; } > f", "H\n", "T\n"},
      {"/dev/stdout appended", "echo old > f; $V -q -f 0-5 $C /dev/stdout >> f", "old\n", ""},
      {"/dev/fd/3 appended", "echo old > f; $V -q -f 0-5 $C /dev/fd/3 3>> f", "old\n", ""},
      {"/proc/self/fd/4", "$V -q -f 0-5 $C /proc/self/fd/4 4> f", "", ""},
  };
  for (const Row &r : kRows) {
    SCOPED_TRACE(r.name);
    const fs::path folder = NewFolder("descriptor");
    ASSERT_EQ(RunShell(folder, r.script), 0);
    const std::string bytes = ReadBytes(folder / "f");
    const std::string before = r.before;
    const std::string after = r.after;
    ASSERT_GE(bytes.size(), before.size() + after.size());
    EXPECT_EQ(bytes.substr(0, before.size()), before);
    EXPECT_EQ(bytes.substr(bytes.size() - after.size()), after);
    EXPECT_TRUE(HoldsSixFrames(bytes, before.size(), bytes.size() - after.size()));
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"f"});
  }
}

// A file deleted while it is standard output still gets the GIF, and
// /dev/stdout stays what it is.
TEST(CliOutputTest, ADeletedStandardOutputFileGetsTheGif) {
  const fs::path file = NewFolder("deleted_stdout") / "f";
  const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(unlink(file.c_str()), 0);
  ChildSetup setup;
  setup.stdout_fd = fd;
  const RunResult run = RunVantrel({"-q", "-f", "0-5", BgraClip(), "-"}, setup);
  EXPECT_EQ(run.exit_status, 0) << Describe(run);
  struct stat status;
  ASSERT_EQ(fstat(fd, &status), 0);
  std::string bytes(static_cast<size_t>(status.st_size), '\0');
  ASSERT_EQ(pread(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  close(fd);
  EXPECT_TRUE(HoldsSixFrames(bytes, 0, bytes.size()));
  struct stat link;
  ASSERT_EQ(lstat("/dev/stdout", &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode)) << "/dev/stdout is no longer a link";
}

// A descriptor that cannot take the GIF is refused before the input is
// read (the input does not even exist); one that fails part way ends as
// the export's write failure.
TEST(CliOutputTest, DescriptorsThatCannotTakeTheGif) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(terminal, 0);
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  struct Row {
    const char *name;
    int stdout_fd;
    std::string input;
    const char *output;
    int exit_status;
    const char *detail;  // in the first line on stderr
    bool write_failed;   // and the plug-in's write warning after it
  };
  const std::string missing = (ScratchFolder() / "no_such_input.avi").string();
  const Row kRows[] = {
      {"a terminal", terminal, missing, "-", 2, "terminal", false},
      {"a terminal as /dev/stdout", terminal, missing, "/dev/stdout", 2, "terminal", false},
      {"a descriptor not open", -1, missing, "/dev/fd/200", 1, "Bad file descriptor", false},
      {"a descriptor open for reading", -1, missing, "/dev/fd/0", 1, "not open for writing", false},
      {"a full device", full, BgraClip(), "-", 1, "No space left on device", true},
  };
  for (const Row &r : kRows) {
    SCOPED_TRACE(r.name);
    ChildSetup setup;
    setup.stdout_fd = r.stdout_fd;
    const RunResult run = RunVantrel({"-q", r.input, r.output}, setup);
    EXPECT_EQ(run.exit_status, r.exit_status) << Describe(run);
    if (r.write_failed) {
      EXPECT_TRUE(WarnedWith(run, kWriteFailed, r.detail));
    } else {
      EXPECT_EQ(run.err.rfind("vantrel: ", 0), 0u) << run.err;
      EXPECT_NE(run.err.find(r.detail), std::string::npos) << run.err;
      EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    }
  }
  fcntl(master, F_SETFL, O_NONBLOCK);
  char byte;
  EXPECT_EQ(read(master, &byte, 1), -1) << "the terminal got bytes";
  close(terminal);
  close(master);
  close(full);
}

// The GIF goes to standard output, so every message goes to stderr.
TEST(CliOutputTest, StandardOutputGetsTheGifAndStderrTheMessages) {
  const std::string clip = BgraClip();
  const IndexFrames want = ExpectedIndices(clip, 0, 5, 127, Dither::kNone);
  for (const char *output : {"-", "/dev/stdout"}) {
    SCOPED_TRACE(output);
    const RunResult run = RunVantrel({"--frames", "0-5", clip, output});
    EXPECT_EQ(run.exit_status, 0) << Describe(run);
    const fs::path gif =
        NewFolder(std::string("stdout") + (output[1] ? "_dev" : "_dash")) / "got.gif";
    std::ofstream(gif, std::ios::binary) << run.out;
    EXPECT_TRUE(HoldsAnimation(gif, want, RepeatDelays({3, 3, 4}, 6), 0));
    EXPECT_EQ(WithoutTimeTaken(run.err), expected::CompletedWithEnglish(0, 5) + "\n" +
                                             WroteLine(output, {3, 3, 4, 3, 3, 4}, run.out.size()));
  }
  // Through a pipe.
  const std::string command =
      std::string("'") + VANTREL_BINARY + "' --frames 0-5 '" + clip + "' - 2>/dev/null";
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

// The frames an interrupted run says it wrote, from its one line on stderr,
// which must end with `outcome` (what became of the output) when that is
// given; -1 when that is not the line.
int InterruptedAfter(const RunResult &run, const std::string &outcome = "") {
  const std::string prefix = "vantrel: interrupted after ";
  if (run.err.rfind(prefix, 0) != 0) {
    ADD_FAILURE() << "no interrupted line\n" << Describe(run);
    return -1;
  }
  const int done = std::atoi(run.err.c_str() + prefix.size());
  const std::string frames = done == 1 ? " frame" : " frames";
  if (!outcome.empty()) {
    EXPECT_EQ(run.err, prefix + std::to_string(done) + frames + "; " + outcome + "\n");
  } else {
    EXPECT_EQ(run.err.rfind(prefix + std::to_string(done) + frames, 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
  return done;
}

// The first signal is the user's cancel: over an old file the old file
// stays; a new file gets the frames done as a whole GIF; the program says
// which and exits 128 + the signal. A second signal, 1 to 9 ms later, says
// so too and exits at once, leaving the output as it was or whole, and no
// file half written beside it.
TEST(CliOutputTest, SignalsPartWay) {
  const std::string clip = LongClip();
  struct Row {
    const char *name;
    int signal_number;
    int second_after_ms;  // 0: no second signal
    bool old_file;
  };
  constexpr Row kRows[] = {
      {"SIGINT", SIGINT, 0, false},
      {"SIGTERM over an old file", SIGTERM, 0, true},
      {"SIGHUP", SIGHUP, 0, false},
      {"SIGINT over an old file", SIGINT, 0, true},
      {"SIGINT twice, 1 ms apart, over an old file", SIGINT, 1, true},
      {"SIGINT twice, 3 ms apart", SIGINT, 3, false},
      {"SIGTERM twice, 5 ms apart, over an old file", SIGTERM, 5, true},
      {"SIGINT twice, 9 ms apart", SIGINT, 9, false},
  };
  const std::string old_bytes = "GIF89a, an earlier export";
  for (const Row &r : kRows) {
    SCOPED_TRACE(r.name);
    const fs::path folder = NewFolder(std::string("signal_") + std::to_string(r.signal_number) +
                                      "_" + std::to_string(r.second_after_ms));
    const fs::path gif = folder / "out.gif";
    if (r.old_file) std::ofstream(gif, std::ios::binary) << old_bytes;
    const RunningVantrel running = StartVantrel({clip, gif.string()});
    ASSERT_TRUE(WaitForFramesBeside(folder)) << "the export never got going";
    kill(running.pid, r.signal_number);
    if (r.second_after_ms > 0) {
      // Signals of one kind do not queue: the second must come after the first.
      std::this_thread::sleep_for(std::chrono::milliseconds(r.second_after_ms));
      kill(running.pid, r.signal_number);
    }
    const RunResult run = WaitForVantrel(running);

    EXPECT_EQ(run.signal, 0) << Describe(run);
    EXPECT_EQ(run.exit_status, 128 + r.signal_number) << Describe(run);
    EXPECT_EQ(run.out, "");
    const std::vector<std::string> names = FolderNames(folder);
    if (r.second_after_ms > 0) {
      // Whether the second came before the whole file was put in place or
      // after: the output is never a broken file, and nothing else is left.
      const int done = InterruptedAfter(run);
      EXPECT_LT(done, kLongClipFrames);
      EXPECT_TRUE(names.empty() || names == std::vector<std::string>{"out.gif"})
          << testing::PrintToString(names);
      if (fs::exists(gif) && ReadBytes(gif) != old_bytes) {
        EXPECT_GT(FramesIn(gif), 0);
      }
      continue;
    }
    const int done =
        InterruptedAfter(run, "'" + gif.string() + "'" +
                                  (r.old_file ? " is as it was" : " holds them as a whole GIF"));
    EXPECT_GT(done, 0);
    EXPECT_LT(done, kLongClipFrames);
    EXPECT_EQ(names, std::vector<std::string>{"out.gif"});
    if (r.old_file) {
      EXPECT_EQ(ReadBytes(gif), old_bytes);
    } else {
      EXPECT_EQ(FramesIn(gif), done);
    }
  }
}

// A signal ignored when vantrel starts (nohup, a job in the background of
// a script) stays ignored: the export runs to its end.
TEST(CliOutputTest, ASignalIgnoredAtStartStaysIgnored) {
  const std::string clip = LongClip();
  for (int signal_number : {SIGHUP, SIGINT}) {
    SCOPED_TRACE(strsignal(signal_number));
    const fs::path folder = NewFolder("ignored_" + std::to_string(signal_number));
    const fs::path gif = folder / "o.gif";
    ChildSetup setup;
    setup.ignored_signals = {signal_number};
    const RunningVantrel running = StartVantrel({"-q", "-f", "0-599", clip, gif.string()}, setup);
    ASSERT_TRUE(WaitForFramesBeside(folder)) << "the export never got going";
    kill(running.pid, signal_number);
    const RunResult run = WaitForVantrel(running);
    EXPECT_EQ(run.exit_status, 0) << Describe(run);
    EXPECT_EQ(FramesIn(gif), 600);
  }
}

// A signal while the input is being opened (a named pipe that nothing
// writes yet) is told as any other: the open goes on, no frame is written.
TEST(CliOutputTest, ASignalWhileTheInputIsOpened) {
  signal(SIGPIPE, SIG_IGN);
  const fs::path folder = NewFolder("signal_while_opening");
  const fs::path input = folder / "in.avi";
  ASSERT_EQ(mkfifo(input.c_str(), 0644), 0);
  const RunningVantrel running = StartVantrel({input.string(), (folder / "o.gif").string()});
  // Waiting for a writer: the pipe is among its open descriptors (it is
  // opened without waiting, then waited on for its first bytes).
  const fs::path fds = "/proc/" + std::to_string(running.pid) + "/fd";
  const auto waiting = [&] {
    std::error_code ignored;
    for (const auto &entry : fs::directory_iterator(fds, ignored)) {
      if (fs::read_symlink(entry.path(), ignored) == input) return true;
    }
    return false;
  };
  for (int i = 0; i < 2000 && !waiting(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(waiting()) << "the pipe was never opened";
  kill(running.pid, SIGINT);
  // The clip, each time the reader opens the pipe.
  const std::string clip = ReadBytes(BgraClip());
  const PipeFeeder feeder(input, clip);
  const RunResult run = WaitForVantrel(running);
  EXPECT_EQ(run.exit_status, 128 + SIGINT) << Describe(run);
  EXPECT_EQ(InterruptedAfter(run, "nothing was written to '" + (folder / "o.gif").string() + "'"),
            0);
  EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"in.avi"});
}

// SIGINT while the write to a full pipe blocks: the write resumes, the GIF
// ends whole with the frames done, and the status is 130.
TEST(CliOutputTest, SigintWhileAWriteToAFullPipeBlocks) {
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  ChildSetup setup;
  setup.stdout_fd = ends[1];
  const RunningVantrel running = StartVantrel({"-q", LongClip(), "-"}, setup);
  close(ends[1]);
  // Full once the pipe holds its capacity; then the writes behind it block.
  const int capacity = fcntl(ends[0], F_GETPIPE_SZ);
  int held = 0;
  for (int i = 0; i < 2000 && held < capacity; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ioctl(ends[0], FIONREAD, &held);
  }
  ASSERT_EQ(held, capacity) << "the pipe never filled";
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  kill(running.pid, SIGINT);
  std::string bytes;
  char chunk[65536];
  for (ssize_t n; (n = read(ends[0], chunk, sizeof chunk)) > 0;) bytes.append(chunk, size_t(n));
  close(ends[0]);
  const RunResult run = WaitForVantrel(running);
  EXPECT_EQ(run.exit_status, 128 + SIGINT) << Describe(run);
  const int done = InterruptedAfter(run, "standard output holds them as a whole GIF");
  EXPECT_GT(done, 0);
  const fs::path gif = NewFolder("full_pipe") / "got.gif";
  std::ofstream(gif, std::ios::binary) << bytes;
  EXPECT_EQ(FramesIn(gif), done);
}

// A named pipe as the output is written as a descriptor once a reader
// opens it; while none does, the first signal ends the wait, with nothing
// written.
TEST(CliOutputTest, ANamedPipeAsTheOutput) {
  signal(SIGPIPE, SIG_IGN);
  const fs::path folder = NewFolder("fifo_output");
  const fs::path fifo = folder / "out.gif";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  {
    const RunningVantrel running = StartVantrel({"-f", "0-5", BgraClip(), fifo.string()});
    std::string bytes;
    std::thread reader([&] {
      const int fd = open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
      char chunk[65536];
      for (ssize_t n; fd >= 0 && (n = read(fd, chunk, sizeof chunk)) > 0;) {
        bytes.append(chunk, static_cast<size_t>(n));
      }
      if (fd >= 0) close(fd);
    });
    const RunResult run = WaitForVantrel(running);
    reader.join();
    EXPECT_EQ(run.exit_status, 0) << Describe(run);
    EXPECT_TRUE(HoldsSixFrames(bytes, 0, bytes.size()));
  }
  const RunningVantrel waiting = StartVantrel({BgraClip(), fifo.string()});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  kill(waiting.pid, SIGINT);
  EXPECT_TRUE(EndsWithin(waiting, std::chrono::seconds(3))) << "a second signal was needed";
  const RunResult run = WaitForVantrel(waiting);
  EXPECT_EQ(run.exit_status, 128 + SIGINT) << Describe(run);
  EXPECT_EQ(InterruptedAfter(run, "nothing was written to '" + fifo.string() + "'"), 0);
  EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"out.gif"});
}

}  // namespace
