#include "support/cli_harness.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <thread>
#include <utility>

#include "cli/texts/report.h"
#include "reader/video_source.h"
#include "color/diffuse.h"
#include "color/palette.h"
#include "encode/frame_encoder.h"
#include "support/export_messages.h"
#include "support/gif_animation.h"

namespace {

class ScratchCleaner : public testing::Environment {
 public:
  // Runs once, after the last test. The error code keeps a failed removal from throwing.
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(ScratchFolder(), ignored);
  }
};
// Registered during static initialisation, since googletest must know its environments before the
// tests run. It takes ownership of the object, so nothing here deletes it.
const testing::Environment *const kScratchCleaner =
    testing::AddGlobalTestEnvironment(new ScratchCleaner);

}  // namespace

const fs::path &ScratchFolder() {
  // Made at the first call and shared by the whole process. mkdtemp replaces the six X in the
  // string's own buffer, so name holds the real path afterwards; the folder starts with mode 0700.
  static const fs::path path = [] {
    std::string name = (fs::temp_directory_path() / "vantrel_cli_test.XXXXXX").string();
    if (!mkdtemp(name.data())) ADD_FAILURE() << "cannot make a temporary folder";
    // Reachable for the ordinary user some runs are made as.
    chmod(name.c_str(), 0755);
    return fs::path(name);
  }();
  return path;
}

fs::path NewFolder(const std::string &name) {
  fs::path folder = ScratchFolder() / name;
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  fs::create_directories(folder);
  return folder;
}

// Gives packed BGRA rows. Red grows across and green down, each from 0 to 255, while blue and
// alpha shift with k, so that a wrong frame or a misplaced pixel shows. Width and height must be
// at least 2, because the gradients divide by one less than each.
std::vector<uint8_t> ClipFrame(int width, int height, int k) {
  std::vector<uint8_t> bytes(size_t(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t *p = &bytes[(size_t(y) * width + x) * 4];
      p[0] = static_cast<uint8_t>(40 + 7 * k);
      p[1] = static_cast<uint8_t>(y * 255 / (height - 1));
      p[2] = static_cast<uint8_t>(x * 255 / (width - 1));
      // The first four columns stay opaque. Elsewhere alpha is a ramp that wraps at 256: x = 40, y
      // = 0, k = 0 gives 36 x 9 = 324, stored as 68.
      p[3] = x < 4 ? 255 : static_cast<uint8_t>((x - 4) * 9 + y * 3 + 6 * k);
    }
  }
  return bytes;
}

// The arguments reach a shell as they stand, so callers quote their own paths, as MakeClip does. A
// failure is recorded on the running test as well as returned.
bool RunFfmpeg(const std::string &arguments) {
  const std::string command =
      std::string("'") + VANTREL_FFMPEG + "' -nostdin -v error -y " + arguments;
  const bool ok = std::system(command.c_str()) == 0;
  EXPECT_TRUE(ok) << command;
  return ok;
}

std::string WriteClip(const fs::path &path, const std::vector<std::vector<uint8_t>> &frames,
                      const std::string &options, const std::string &rate) {
  const fs::path raw = path.string() + ".bgra";
  {
    std::ofstream out(raw, std::ios::binary);
    for (const std::vector<uint8_t> &frame : frames) {
      out.write(reinterpret_cast<const char *>(frame.data()), std::streamsize(frame.size()));
    }
  }
  RunFfmpeg("-f rawvideo -pix_fmt bgra -s " + std::to_string(kClipWidth) + "x" +
            std::to_string(kClipHeight) + " -framerate " + rate + " -i '" + raw.string() + "' " +
            options + " '" + path.string() + "'");
  return path.string();
}

std::string MakeClip(const std::string &file, const std::string &options, const std::string &rate) {
  static std::map<std::string, std::string> made;
  const auto known = made.find(file);
  if (known != made.end()) return known->second;
  std::vector<std::vector<uint8_t>> frames;
  frames.reserve(kClipFrames);
  for (int k = 0; k < kClipFrames; ++k) frames.push_back(ClipFrame(kClipWidth, kClipHeight, k));
  std::string path = WriteClip(ScratchFolder() / file, frames, options, rate);
  made[file] = path;
  return path;
}

RunResult RunVantrel(const std::vector<std::string> &args, rlim_t data_limit_bytes,
                     rlim_t file_limit_bytes) {
  return WaitForVantrel(StartVantrel(args, data_limit_bytes, file_limit_bytes));
}

RunResult RunVantrel(const std::vector<std::string> &args, const ChildSetup &setup) {
  return WaitForVantrel(StartVantrel(args, setup));
}

const std::vector<std::string> kTestLocale = {"LANG", "LC_MESSAGES", "LC_ALL=C.UTF-8",
                                              "LANGUAGE"};
const std::vector<std::string> kJapaneseLocale = {"LANG", "LC_MESSAGES", "LC_ALL=ja_JP.UTF-8",
                                                  "LANGUAGE"};
const std::vector<std::string> kEnglishLocale = {"LANG=en_US.UTF-8", "LC_MESSAGES", "LC_ALL",
                                                 "LANGUAGE"};

namespace {

// getpwnam hands out storage that later calls may overwrite, hence the copy. Its string members
// still point there, so use only the numeric ids.
const passwd &Nobody() {
  static const passwd user = [] {
    const passwd *found = getpwnam("nobody");
    if (!found) ADD_FAILURE() << "no user nobody";
    return found ? *found : passwd{};
  }();
  return user;
}

bool AsRoot() { return geteuid() == 0; }

// A copy of vantrel the ordinary user can run, wherever the build lies.
const std::string &BinaryFor(bool ordinary_user) {
  static const std::string own = VANTREL_BINARY;
  // Without root the ordinary user is the one running the tests, and the built binary serves as it
  // is. As root, one copy is made at first need and used by all later runs.
  if (!ordinary_user || !AsRoot()) return own;
  static const std::string copy = [] {
    const fs::path folder = ScratchFolder() / "bin";
    fs::create_directories(folder);
    fs::copy_file(VANTREL_BINARY, folder / "vantrel", fs::copy_options::overwrite_existing);
    chmod((folder / "vantrel").c_str(), 0755);
    return (folder / "vantrel").string();
  }();
  return copy;
}

}  // namespace

uid_t OrdinaryUser() { return AsRoot() ? Nobody().pw_uid : geteuid(); }
gid_t OrdinaryGroup() { return AsRoot() ? Nobody().pw_gid : getegid(); }

// lchown changes a symbolic link itself, not its target, and a folder's contents keep their owner.
// Without root there is nothing to do.
void GiveToOrdinaryUser(const fs::path &path) {
  if (AsRoot() && lchown(path.c_str(), OrdinaryUser(), OrdinaryGroup()) != 0) {
    ADD_FAILURE() << "cannot give " << path << " to nobody";
  }
}

RunningVantrel StartVantrel(const std::vector<std::string> &args, rlim_t data_limit_bytes,
                            rlim_t file_limit_bytes, const std::vector<std::string> &environment) {
  ChildSetup setup;
  setup.data_limit_bytes = data_limit_bytes;
  setup.file_limit_bytes = file_limit_bytes;
  setup.environment = environment;
  return StartVantrel(args, setup);
}

RunningVantrel StartVantrel(const std::vector<std::string> &args, const ChildSetup &setup) {
  static int runs = 0;
  RunningVantrel running;
  running.out_path = ScratchFolder() / ("run" + std::to_string(++runs) + ".out");
  running.err_path = ScratchFolder() / ("run" + std::to_string(runs) + ".err");
  const fs::path &out_path = running.out_path;
  const fs::path &err_path = running.err_path;

  std::vector<std::string> words = setup.wrapper;
  words.push_back(BinaryFor(setup.ordinary_user));
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char *> argv;
  argv.reserve(words.size() + 1);
  for (std::string &w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  // The child's environment, made before the fork.
  std::vector<std::string> variables;
  for (char **v = environ; *v; ++v) variables.push_back(*v);
  for (const std::string &change : setup.environment) {
    const std::string name = change.substr(0, change.find('='));
    std::erase_if(variables, [&](const std::string &v) { return v.rfind(name + "=", 0) == 0; });
    if (change.find('=') != std::string::npos) variables.push_back(change);
  }
  std::vector<char *> envp;
  envp.reserve(variables.size() + 1);
  for (std::string &v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);
  const bool drop = setup.ordinary_user && AsRoot();
  const uid_t user = drop ? Nobody().pw_uid : 0;
  const gid_t group = drop ? Nobody().pw_gid : 0;

  const pid_t child = fork();
  if (child < 0) {
    ADD_FAILURE() << "cannot start vantrel";
    return running;
  }
  if (child == 0) {
    // Only async-signal-safe calls from here to exec.
    const int in = setup.stdin_fd >= 0 ? setup.stdin_fd : open("/dev/null", O_RDONLY);
    const int out = setup.stdout_fd >= 0
                        ? setup.stdout_fd
                        : open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
      _exit(126);
    if (setup.data_limit_bytes) {
      const rlimit limit{setup.data_limit_bytes, setup.data_limit_bytes};
      if (setrlimit(RLIMIT_DATA, &limit) != 0) _exit(126);
    }
    if (setup.file_limit_bytes) {
      const rlimit limit{setup.file_limit_bytes, setup.file_limit_bytes};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    for (int signal_number : setup.ignored_signals) signal(signal_number, SIG_IGN);
    if (drop && (setgroups(0, nullptr) != 0 || setgid(group) != 0 || setuid(user) != 0)) _exit(126);
    execvpe(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  running.pid = child;
  return running;
}

std::vector<std::string> InMountNamespace(const std::string &script) {
  return {"unshare", "--mount", "--propagation", "private", "sh", "-c", script, "sh"};
}

bool EndsWithin(const RunningVantrel &running, std::chrono::milliseconds wait) {
  const auto until = std::chrono::steady_clock::now() + wait;
  while (std::chrono::steady_clock::now() < until) {
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(running.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == running.pid) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(running.pid, SIGKILL);
  return false;
}

// Call it once for each started child, since it reaps the process and deletes both output files
// after reading them.
RunResult WaitForVantrel(const RunningVantrel &running) {
  RunResult run;
  if (running.pid < 0) return run;
  const fs::path &out_path = running.out_path;
  const fs::path &err_path = running.err_path;
  int status = 0;
  // Goes round again when a signal interrupts the wait. Other errors repeat it too, so the pid
  // must be a child not yet waited for.
  while (waitpid(running.pid, &status, 0) < 0) {
  }
  // A child ends in one of these two ways, so the other field keeps its default.
  if (WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  run.out = ReadBytes(out_path);
  run.err = ReadBytes(err_path);
  fs::remove(out_path);
  fs::remove(err_path);
  return run;
}

bool StillRunning(const RunningVantrel &running) {
  siginfo_t info{};
  return running.pid > 0 && waitid(P_PID, running.pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == 0;
}

PipeFeeder::PipeFeeder(fs::path path, std::string bytes, std::function<void()> on_open)
    : path_(std::move(path)), bytes_(std::move(bytes)), on_open_(std::move(on_open)) {
  thread_ = std::thread(&PipeFeeder::Feed, this);
}

void PipeFeeder::Feed() {
  struct stat status {};
  const mode_t mode = stat(path_.c_str(), &status) == 0 ? status.st_mode & 07777 : 0600;
  const fs::path fresh = path_.string() + ".fresh";
  while (!stop_) {
    const int fd = open(path_.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) break;
    // Each reader gets the bytes once: while this reader still holds the
    // pipe, a second open of it would succeed at once and write them again
    // into the same reader. A fresh pipe takes the name, in one step, for
    // the next reader; this one ends once the bytes are written.
    if (mkfifo(fresh.c_str(), mode) == 0) rename(fresh.c_str(), path_.c_str());
    on_open_();
    if (!stop_) static_cast<void>(write(fd, bytes_.data(), bytes_.size()));
    close(fd);
  }
  done_ = true;
}

PipeFeeder::~PipeFeeder() {
  stop_ = true;
  // A reader opened and closed frees the thread wherever it waits: in the
  // open of the pipe, however late it gets there, or in a write.
  while (!done_) {
    const int fd = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  thread_.join();
}

bool WaitForState(const RunningVantrel &running, const std::function<bool()> &state) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!state()) {
    if (!StillRunning(running)) return state();
    if (std::chrono::steady_clock::now() > give_up) {
      ADD_FAILURE() << "waited a minute for a state of vantrel that never came";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

std::string WroteLine(const std::string &name, const std::vector<int> &delays_cs, uintmax_t bytes,
                      int width, int height) {
  int total_cs = 0;
  for (int d : delays_cs) total_cs += d;
  const std::string size = FileSizeText(static_cast<int64_t>(bytes));
  char line[1200];
  std::snprintf(line, sizeof line, "wrote %s: %zu frame%s of %d x %d, %d.%02d s, %s\n",
                name.c_str(), delays_cs.size(), delays_cs.size() == 1 ? "" : "s", width, height,
                total_cs / 100, total_cs % 100, size.c_str());
  return line;
}

std::string WithoutTimeTaken(const std::string &out) {
  std::string kept;
  for (size_t at = 0; at < out.size();) {
    const size_t end = std::min(out.find('\n', at), out.size());
    std::string line = out.substr(at, end - at);
    for (const auto &[head, unit] : {std::pair<std::string, std::string>{", in ", " s"},
                                     std::pair<std::string, std::string>{"、処理時間 ", " 秒"}}) {
      const size_t from = line.rfind(head);
      if (from == std::string::npos || !line.ends_with(unit)) continue;
      const std::string number =
          line.substr(from + head.size(), line.size() - unit.size() - from - head.size());
      const size_t point = number.find('.');
      if (point != std::string::npos && point > 0 &&
          (point + 2 == number.size() || point + 3 == number.size()) &&
          number.find_first_not_of("0123456789.") == std::string::npos) {
        line.erase(from);
      }
    }
    kept += line + (end < out.size() ? "\n" : "");
    at = end + 1;
  }
  return kept;
}

std::string Describe(const RunResult &run) {
  std::ostringstream text;
  text << "exit status " << run.exit_status;
  if (run.signal) text << ", killed by signal " << run.signal;
  text << "\nstdout: [" << run.out << "]\nstderr: [" << run.err << "]";
  return text.str();
}

// Directory iteration has no set order; sorting lets a test compare with a written-out list.
// Subfolders are named but not entered.
std::vector<std::string> FolderNames(const fs::path &folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry &entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string ReadBytes(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Covers frames first to last, both included. When the clip does not open or a frame is missing,
// the test is marked failed and the frames gathered so far are returned, so the result can be
// shorter than asked.
IndexFrames ExpectedIndices(const std::string &clip, int first, int last, int threshold,
                            Dither dither) {
  IndexFrames frames;
  VideoInfo info{};
  std::string error;
  VideoSource *source = OpenVideoSource(clip.c_str(), &info, &error);
  if (!source) {
    ADD_FAILURE() << error;
    return frames;
  }
  FixedPalette palette;
  BuildPalette(&palette);
  for (int f = first; f <= last; ++f) {
    uint8_t *pixels = GetVideoFrame(source, f);
    if (!pixels) {
      ADD_FAILURE() << "the reader gives no frame " << f << " of " << clip;
      // Leaves the loop rather than the function, so that the source is still closed.
      break;
    }
    // Diffusion alters the pixels in place and so has to come before they are turned into indices.
    if (dither != Dither::kNone) {
      DiffuseError(pixels, info.width, info.height, dither == Dither::kLight);
    }
    std::vector<uint8_t> indices(size_t(info.width) * info.height);
    IndexFrame(&palette, pixels, info.width, info.height, threshold, indices.data(),
               size_t(info.width));
    frames.push_back(std::move(indices));
  }
  CloseVideoSource(source);
  return frames;
}

// Gives -1 for a file the reader refuses, without failing the test, so that a refusal can itself
// be the expected outcome.
int ReaderFrameCount(const std::string &path) {
  VideoInfo info{};
  std::string error;
  VideoSource *source = OpenVideoSource(path.c_str(), &info, &error);
  if (!source) return -1;
  CloseVideoSource(source);
  return info.frame_count;
}

std::vector<int> RepeatDelays(const std::vector<int> &cycle, int count) {
  std::vector<int> delays;
  delays.reserve(static_cast<size_t>(count));
  for (int k = 0; k < count; ++k) delays.push_back(cycle[k % cycle.size()]);
  return delays;
}

DecodedAnimation DecodeGifFile(const fs::path &path) {
  const std::string bytes = ReadBytes(path);
  DecodedAnimation animation;
  std::string error;
  if (!DecodeAnimation(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), &animation,
                       &error)) {
    ADD_FAILURE() << "giflib cannot read " << path << ": " << error;
    // A fresh object, so that nothing half decoded reaches the caller.
    return DecodedAnimation{};
  }
  return animation;
}

ComposedAnimation ComposeGifFile(const fs::path &path) {
  const std::string bytes = ReadBytes(path);
  ComposedAnimation animation;
  std::string error;
  if (!ComposeAnimation(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), &animation,
                        &error)) {
    ADD_FAILURE() << "cannot compose " << path << ": " << error;
    return ComposedAnimation{};
  }
  return animation;
}

// Goes from the whole file down to single pixels and reports the first difference, which lets
// later checks rely on earlier ones. The picture must have the clip's own size, and delays_cs
// needs an entry for every expected frame.
testing::AssertionResult HoldsAnimation(const fs::path &path, const IndexFrames &frames,
                                        const std::vector<int> &delays_cs, int loop_count) {
  if (!fs::is_regular_file(path)) return testing::AssertionFailure() << path << " is no file";
  const std::string bytes = ReadBytes(path);
  DecodedAnimation gif;
  std::string error;
  if (!DecodeAnimation(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), &gif,
                       &error)) {
    return testing::AssertionFailure() << "giflib cannot read " << path << ": " << error;
  }
  if (gif.width != kClipWidth || gif.height != kClipHeight) {
    return testing::AssertionFailure() << "screen " << gif.width << "x" << gif.height;
  }
  if (gif.loop_count != loop_count) {
    return testing::AssertionFailure()
           << "loop count " << gif.loop_count << ", expected " << loop_count;
  }
  FixedPalette palette;
  BuildPalette(&palette);
  if (gif.colours.size() != 256) {
    return testing::AssertionFailure() << gif.colours.size() << " global colours";
  }
  for (int i = 0; i < 256; ++i) {
    // The mask drops the alpha byte, for which a GIF colour table has no place.
    if (gif.colours[i] != (palette.entries[i] & 0xFFFFFF)) {
      return testing::AssertionFailure()
             << "global colour " << i << " is " << std::hex << gif.colours[i]
             << ", the palette's is " << (palette.entries[i] & 0xFFFFFF);
    }
  }
  // Must come before the loop, which uses the expected count to index the decoded frames.
  if (gif.frames.size() != frames.size()) {
    return testing::AssertionFailure()
           << gif.frames.size() << " frames, expected " << frames.size();
  }
  for (size_t k = 0; k < frames.size(); ++k) {
    const DecodedFrame &got = gif.frames[k];
    // Disposal 2 clears a frame's area before the next is drawn, so that transparent pixels do not
    // show the previous picture. Index 0 is the palette's transparent entry.
    if (!got.has_control || got.disposal != 2 || got.transparent_index != 0 ||
        got.delay_cs != delays_cs[k]) {
      return testing::AssertionFailure()
             << "frame " << k << ": control block " << got.has_control << ", disposal "
             << got.disposal << ", transparent index " << got.transparent_index << ", delay "
             << got.delay_cs << "; expected delay " << delays_cs[k];
    }
    if (got.width != kClipWidth || got.height != kClipHeight) {
      return testing::AssertionFailure()
             << "frame " << k << " is " << got.width << "x" << got.height;
    }
    // Reads as many expected indices as were decoded, so each expected frame must hold at least
    // that many.
    const auto differ = std::mismatch(got.indices.begin(), got.indices.end(), frames[k].begin());
    if (differ.first != got.indices.end()) {
      const size_t at = differ.first - got.indices.begin();
      return testing::AssertionFailure()
             << "frame " << k << " pixel (" << at % kClipWidth << ", " << at / kClipWidth
             << ") is index " << int(*differ.first) << ", expected " << int(*differ.second);
    }
  }
  return testing::AssertionSuccess();
}

testing::AssertionResult WarnedWith(const RunResult &run, const std::string &warning,
                                    const char *detail) {
  const std::string own = "vantrel: " + expected::WithEnglish(warning) + "\n";
  const std::string &err = run.err;
  if (err.size() < own.size() || err.compare(err.size() - own.size(), own.size(), own) != 0) {
    return testing::AssertionFailure() << "stderr does not end with [" << own << "]\n"
                                       << Describe(run);
  }
  const std::string before = err.substr(0, err.size() - own.size());
  for (size_t line = 0; line < before.size(); line = before.find('\n', line) + 1) {
    if (before.compare(line, 9, "vantrel: ") != 0 || before.back() != '\n') {
      return testing::AssertionFailure() << "a line before the warning not vantrel's own\n"
                                         << Describe(run);
    }
  }
  if (detail && before.find(detail) == std::string::npos) {
    return testing::AssertionFailure() << "no line saying [" << detail << "]\n" << Describe(run);
  }
  return testing::AssertionSuccess();
}
