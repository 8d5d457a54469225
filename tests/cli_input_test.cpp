// The vantrel program on inputs that can be read only once: standard input
// from a pipe or a file, a stream from ffmpeg, a FIFO. Each makes the very
// GIF the same clip makes as a file. The copy kept of such an input has no
// name in the temporary folder at any moment, so nothing is left there
// however the program ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "support/cli_harness.h"

namespace {

std::string Clip() { return MakeClip("once.avi", "-c:v rawvideo -pix_fmt bgra"); }

std::string Quoted(const std::string &s) { return "'" + s + "'"; }

// Writes `bytes` into the FIFO at `path`, calling `between` after the first
// half. A reader gone by then leaves the rest unwritten (SIGPIPE is ignored
// here).
void FeedFifo(const fs::path &path, const std::string &bytes,
              const std::function<void()> &between) {
  const int fd = open(path.c_str(), O_WRONLY);
  if (fd < 0) return;
  const size_t half = bytes.size() / 2;
  if (write(fd, bytes.data(), half) == static_cast<ssize_t>(half)) {
    between();
    static_cast<void>(write(fd, bytes.data() + half, bytes.size() - half));
  }
  close(fd);
}

// True once process `pid` holds open a file of the file system of `folder`
// that has no name there or anywhere: its copy of the input, made in that
// folder. The open file itself is asked, not how the kernel names it.
bool HoldsNamelessCopy(pid_t pid, const fs::path &folder) {
  struct stat where;
  if (stat(folder.c_str(), &where) != 0) return false;
  const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
  std::error_code error;
  for (const fs::directory_entry &fd : fs::directory_iterator(fds, error)) {
    struct stat file;
    if (stat(fd.path().c_str(), &file) == 0 && S_ISREG(file.st_mode) && file.st_nlink == 0 &&
        file.st_dev == where.st_dev) {
      return true;
    }
  }
  return false;
}

TEST(CliInputTest, InputsReadOnceMakeTheGifTheFileMakes) {
  const std::string clip = Clip();
  const fs::path folder = NewFolder("read_once");
  const fs::path temporary = NewFolder("read_once_tmp");
  const std::string reference = (folder / "reference.gif").string();
  const RunResult made = RunVantrel({"--quiet", clip, reference});
  ASSERT_EQ(made.exit_status, 0) << Describe(made);
  const std::string want = ReadBytes(reference);

  const std::string vantrel = "TMPDIR=" + Quoted(temporary.string()) +
                              " LC_ALL=ja_JP.UTF-8 LANGUAGE=en " + Quoted(VANTREL_BINARY) +
                              " --quiet";
  struct Row {
    const char *name;
    std::string command;  // writes {out}
  };
  const Row rows[] = {
      {"pipe", "cat " + Quoted(clip) + " | " + vantrel + " - {out}"},
      {"file_as_standard_input", vantrel + " - {out} < " + Quoted(clip)},
      {"stream_from_ffmpeg", Quoted(VANTREL_FFMPEG) + " -nostdin -v error -i " + Quoted(clip) +
                                 " -c:v rawvideo -f nut - | " + vantrel + " - {out}"},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    const std::string out = (folder / (std::string(r.name) + ".gif")).string();
    std::string command = r.command;
    command.replace(command.find("{out}"), 5, Quoted(out));
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_TRUE(ReadBytes(out) == want) << "another GIF than the file's";
    EXPECT_TRUE(fs::is_empty(temporary)) << "left in the temporary folder";
  }

  // A FIFO is read once, and its writer may take its time.
  const fs::path fifo = folder / "clip.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string out = (folder / "fifo.gif").string();
  std::thread writer(FeedFifo, fifo, ReadBytes(clip),
                     [] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); });
  const RunResult run =
      WaitForVantrel(StartVantrel({"--quiet", fifo.string(), out}, 0, 0,
                                  {"LANG", "LC_MESSAGES", "LC_ALL=ja_JP.UTF-8", "LANGUAGE=en",
                                   "TMPDIR=" + temporary.string()}));
  writer.join();
  EXPECT_EQ(run.exit_status, 0) << Describe(run);
  EXPECT_TRUE(ReadBytes(out) == want) << "another GIF than the file's";
  EXPECT_TRUE(fs::is_empty(temporary)) << "left in the temporary folder";
}

// Stopped while it waits for the rest of its input, the program says so and
// ends without a GIF, and its copy was never in the temporary folder.
TEST(CliInputTest, InterruptedWhileReadingLeavesNothing) {
  const fs::path folder = NewFolder("interrupted_read");
  const fs::path temporary = NewFolder("interrupted_read_tmp");
  const fs::path fifo = folder / "clip.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  signal(SIGPIPE, SIG_IGN);
  const fs::path out = folder / "out.gif";
  const RunningVantrel running = StartVantrel(
      {fifo.string(), out.string()}, 0, 0,
      {"LANG", "LC_MESSAGES", "LC_ALL=ja_JP.UTF-8", "LANGUAGE=en", "TMPDIR=" + temporary.string()});
  // The writer holds back the second half until the program is stopped, so
  // the program is reading: its copy made, the first half written.
  std::promise<void> stopped;
  std::atomic<bool> half_written{false};
  std::thread writer(FeedFifo, fifo, ReadBytes(Clip()),
                     [&half_written, done = stopped.get_future().share()] {
                       half_written = true;
                       done.wait();
                     });
  EXPECT_TRUE(WaitForState(running, [&] {
    return half_written && HoldsNamelessCopy(running.pid, temporary);
  })) << "no copy without a name while reading";
  EXPECT_TRUE(fs::is_empty(temporary)) << "the copy has a name in the temporary folder";
  kill(running.pid, SIGINT);
  const RunResult run = WaitForVantrel(running);
  stopped.set_value();
  writer.join();
  EXPECT_EQ(run.exit_status, 128 + SIGINT) << Describe(run);
  EXPECT_EQ(run.err, "vantrel: interrupted after 0 frames\n");
  EXPECT_FALSE(fs::exists(out));
  EXPECT_TRUE(fs::is_empty(temporary));
}

}  // namespace
