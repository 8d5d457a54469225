// The vantrel program on inputs that can be read only once: standard input
// from a pipe or a file, a stream from ffmpeg, a FIFO. Each makes the very
// GIF the same clip makes as a file. The copy kept of such an input has no
// name in the temporary folder at any moment, so nothing is left there
// however the program ends. And inputs named through FFmpeg's protocols:
// files only unless the user allows the network, and a server that stalls
// gives way to the first signal.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "support/cli_harness.h"
#include "support/export_messages.h"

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
  EXPECT_EQ(run.err,
            "vantrel: interrupted after 0 frames; nothing was written to '" + out.string() + "'\n");
  EXPECT_FALSE(fs::exists(out));
  EXPECT_TRUE(fs::is_empty(temporary));
}

// Each protocol that reads another URL is refused before anything is read,
// so no name can reach the output through one; a file: name is the file, and
// is refused as the output like the file itself.
TEST(CliInputTest, ProtocolsNeverReachTheOutput) {
  const fs::path folder = NewFolder("protocols");
  const fs::path gif = folder / "in.gif";
  ASSERT_EQ(RunVantrel({"-q", Clip(), gif.string()}).exit_status, 0);
  const std::string bytes = ReadBytes(gif);
  const std::string name = gif.string();
  struct Row {
    std::string input;
    std::vector<std::string> options;
    const char *said;
  };
  const Row kRows[] = {
      {"concat:" + name, {}, "names FFmpeg's concat: protocol, which vantrel does not read"},
      {"concat:" + name, {"--allow-network"}, "names FFmpeg's concat: protocol"},
      {"subfile,,start,0,end,0,,:" + name, {}, "names FFmpeg's subfile: protocol"},
      {"async:file:" + name, {}, "names FFmpeg's async: protocol"},
      {"cache:" + name, {}, "names FFmpeg's cache: protocol"},
      {"crypto:" + name, {}, "crypto: protocol, which only --allow-network allows"},
      {"http://127.0.0.1:9/in.gif", {}, "http: protocol, which only --allow-network allows"},
      {"file:" + name, {}, "is the input file; choose another output"},
  };
  for (const Row &r : kRows) {
    SCOPED_TRACE(r.input);
    std::vector<std::string> args = r.options;
    args.insert(args.end(), {"-q", r.input, name});
    const RunResult run = RunVantrel(args);
    EXPECT_EQ(run.exit_status, 1) << Describe(run);
    EXPECT_NE(run.err.find(r.said), std::string::npos) << run.err;
    EXPECT_TRUE(ReadBytes(gif) == bytes) << "the input was written";
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"in.gif"});
  }
}

// Zeros into the pipe whose write end is `fd`, as `cat /dev/zero` sends
// them, until its reader goes away (SIGPIPE is ignored here); then closed.
void FeedZeros(int fd) {
  const std::string zeros(1 << 16, '\0');
  while (write(fd, zeros.data(), zeros.size()) > 0) {
  }
  close(fd);
}

// An input that never ends, copied as standard input: the copy stops at its
// bound, with one line, also with --quiet, that names the bound and how to
// raise it; nothing is left in the temporary folder. A small temporary folder
// bounds it to what the folder can spare. A closed standard input is named.
TEST(CliInputTest, TheCopyOfStandardInputIsBounded) {
  signal(SIGPIPE, SIG_IGN);
  const fs::path folder = NewFolder("bounded_copy");
  const fs::path temporary = NewFolder("bounded_copy_tmp");
  const fs::path out = folder / "o.gif";
  struct Row {
    const char *name;
    std::vector<std::string> options;
    const char *mount;  // a file system mounted on the temporary folder, as mount -o takes it
    std::string said;
  };
  const Row kRows[] = {
      {"the limit",
       {"--copy-limit", "1M"},
       nullptr,
       "vantrel: standard input is larger than 1 MB, the most vantrel copies of an input it "
       "can read only once; --copy-limit SIZE raises that\n"},
      {"a small temporary folder",
       {},
       "size=4m",
       "vantrel: standard input is larger than the 4.0 MB the temporary folder '" +
           temporary.string() +
           "' can spare (its free space less 5% of its size); TMPDIR names "
           "another folder\n"},
  };
  for (const Row &r : kRows) {
    SCOPED_TRACE(r.name);
    if (r.mount && geteuid() != 0) {
      GTEST_SKIP() << "only root mounts a small temporary folder";
    }
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    ChildSetup setup;
    setup.stdin_fd = ends[0];
    setup.environment.push_back("TMPDIR=" + temporary.string());
    if (r.mount) {
      setup.wrapper = InMountNamespace(std::string("mount -t tmpfs -o ") + r.mount + " tmpfs '" +
                                       temporary.string() + "' && exec \"$@\"");
    }
    std::vector<std::string> args = r.options;
    args.insert(args.end(), {"-q", "-", out.string()});
    const RunningVantrel running = StartVantrel(args, setup);
    close(ends[0]);
    std::thread feeder(FeedZeros, ends[1]);
    EXPECT_TRUE(EndsWithin(running, std::chrono::seconds(20))) << "the copy went on";
    const RunResult run = WaitForVantrel(running);
    feeder.join();
    EXPECT_EQ(run.exit_status, 1) << Describe(run);
    EXPECT_TRUE(WarnedWith(run, expected::kOpenSourceFailed.text, r.said.c_str()));
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_TRUE(fs::is_empty(temporary));
  }

  ChildSetup closing;
  closing.wrapper = {"sh", "-c", "exec \"$@\" <&-", "sh"};
  const RunResult closed = RunVantrel({"-q", "-", out.string()}, closing);
  EXPECT_EQ(closed.exit_status, 1) << Describe(closed);
  EXPECT_EQ(closed.err,
            "vantrel: standard input is closed: give INPUT as a file, or send one into a pipe\n");
  EXPECT_TRUE(fs::is_empty(folder));
}

// A server that takes the connection and never answers, on this machine.
struct StalledServer {
  int listening = -1;
  int port = 0;
  StalledServer() {
    listening = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listening, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        listen(listening, 4) != 0 ||
        getsockname(listening, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
      ADD_FAILURE() << "no server";
    }
    port = ntohs(address.sin_port);
  }
  ~StalledServer() { close(listening); }
  // The connection a client made within `wait`, or -1.
  int Accept(std::chrono::milliseconds wait) const {
    pollfd ready{listening, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(wait.count())) != 1) return -1;
    return accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
  }
};

// Network input opens only when the user allows it; a read that waits on a
// server that never answers ends on the first signal, with nothing written.
TEST(CliInputTest, NetworkInputOnlyWhenAllowedAndASignalEndsItsWait) {
  signal(SIGPIPE, SIG_IGN);
  const StalledServer server;
  const fs::path folder = NewFolder("stalled_server");
  const fs::path out = folder / "out.gif";
  const std::string where = "127.0.0.1:" + std::to_string(server.port);
  for (const std::string &url : {"http://" + where + "/clip.avi", "tcp://" + where}) {
    SCOPED_TRACE(url);
    const RunResult refused = RunVantrel({url, out.string()});
    EXPECT_EQ(refused.exit_status, 1) << Describe(refused);
    EXPECT_NE(refused.err.find("--allow-network"), std::string::npos) << refused.err;
    EXPECT_EQ(server.Accept(std::chrono::milliseconds(0)), -1) << "connected without leave";

    const RunningVantrel running = StartVantrel({"--allow-network", url, out.string()});
    const int connection = server.Accept(std::chrono::seconds(10));
    ASSERT_GE(connection, 0) << "never connected";
    // The request is on its way or read; the answer never comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    kill(running.pid, SIGINT);
    EXPECT_TRUE(EndsWithin(running, std::chrono::seconds(5))) << "a second signal was needed";
    const RunResult run = WaitForVantrel(running);
    close(connection);
    EXPECT_EQ(run.exit_status, 128 + SIGINT) << Describe(run);
    EXPECT_EQ(run.err, "vantrel: interrupted after 0 frames; nothing was written to '" +
                           out.string() + "'\n");
    EXPECT_TRUE(fs::is_empty(folder));
  }
}

}  // namespace
