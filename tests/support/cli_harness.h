// Runs the real `vantrel` program as a child process on clips made with the
// ffmpeg tool, and works out what its GIF must hold from the frames the
// program's own reader delivers (Linux only).
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "cli/options/options.h"
#include "support/gif_animation.h"
#include "support/gif_compose.h"

namespace fs = std::filesystem;

constexpr int kClipWidth = 32;
constexpr int kClipHeight = 24;
constexpr int kClipFrames = 30;

// This test program's own temporary folder, removed when the program ends.
const fs::path &ScratchFolder();

// A new, empty folder in the scratch folder.
fs::path NewFolder(const std::string &name);

// Frame k of the test clips as B, G, R, A bytes, rows top-down: red rising
// to the right, green rising downwards, blue stepping with k; an opaque strip
// down the left edge and, right of it, alpha ramps that slide with k, so each
// frame has a transparent shape of its own.
std::vector<uint8_t> ClipFrame(int width, int height, int k);

// Encodes `frames` (B, G, R, A, kClipWidth x kClipHeight each) at `rate`
// into `path` with the ffmpeg output options `options`. Returns the path.
std::string WriteClip(const fs::path &path, const std::vector<std::vector<uint8_t>> &frames,
                      const std::string &options, const std::string &rate = "30000/1001");

// Encodes kClipFrames frames of ClipFrame at `rate` into `file` in the scratch
// folder with the ffmpeg output options `options`; made once per program.
// Returns the clip's path.
std::string MakeClip(const std::string &file, const std::string &options,
                     const std::string &rate = "30000/1001");

// Runs ffmpeg with `arguments`, quiet but for errors; false when it fails.
bool RunFfmpeg(const std::string &arguments);

struct RunResult {
  int exit_status = -1;  // -1 when the program did not exit by itself
  int signal = 0;        // the signal that ended it, if one did
  std::string out;       // everything written on stdout
  std::string err;       // everything written on stderr
};

// Runs vantrel with `args` (argv[1]...), stdin from /dev/null. A nonzero
// `data_limit_bytes` caps the child's data segment and private mappings, a
// nonzero `file_limit_bytes` the size of any file it writes.
RunResult RunVantrel(const std::vector<std::string> &args, rlim_t data_limit_bytes = 0,
                     rlim_t file_limit_bytes = 0);

// The locale the program runs in unless a test says otherwise: English in
// UTF-8, so vantrel's own lines are English and the export's messages come
// out as the plug-in's own words followed by their English.
extern const std::vector<std::string> kTestLocale;
// A Japanese locale, and an English one, as a user has them.
extern const std::vector<std::string> kJapaneseLocale;
extern const std::vector<std::string> kEnglishLocale;

// A vantrel started and not yet waited for.
struct RunningVantrel {
  pid_t pid = -1;
  fs::path out_path;
  fs::path err_path;
};

// How the child is started.
struct ChildSetup {
  rlim_t data_limit_bytes = 0;  // caps its data segment and private mappings when nonzero
  rlim_t file_limit_bytes = 0;  // caps the size of any file it writes when nonzero
  // Changes to the child's environment from this program's: "NAME=value"
  // sets a variable, "NAME" alone removes it.
  std::vector<std::string> environment = kTestLocale;
  // As an ordinary user: "nobody" when the tests run as root, which also
  // makes the scratch folder and a copy of vantrel reachable for it.
  bool ordinary_user = false;
  std::vector<int> ignored_signals;  // ignored when vantrel starts, as nohup does
  // A command that runs vantrel, which it is given as its last words (the
  // program and its arguments), such as a shell that mounts a file first.
  std::vector<std::string> wrapper;
  int stdout_fd = -1;  // vantrel's stdout, instead of a file the harness reads
  int stdin_fd = -1;   // its stdin, instead of /dev/null
};

// A ChildSetup::wrapper that runs `script` with sh in a mount namespace of
// its own, as root, before vantrel: the script ends with exec "$@".
std::vector<std::string> InMountNamespace(const std::string &script);

RunningVantrel StartVantrel(const std::vector<std::string> &args, const ChildSetup &setup);
RunningVantrel StartVantrel(const std::vector<std::string> &args, rlim_t data_limit_bytes = 0,
                            rlim_t file_limit_bytes = 0,
                            const std::vector<std::string> &environment = kTestLocale);
RunResult RunVantrel(const std::vector<std::string> &args, const ChildSetup &setup);

// True until `running` has ended; it is left for WaitForVantrel to collect.
bool StillRunning(const RunningVantrel &running);

// Writes `bytes` once to each reader that opens the named pipe at `path`,
// one after another, on a thread of its own, until it is destroyed, which
// frees the thread wherever it waits; each reader has a pipe of its own (a
// fresh one takes the name as a reader opens it). `on_open()` runs once each
// reader has the pipe open, before the bytes go; it may wait for the test.
class PipeFeeder {
 public:
  PipeFeeder(
      fs::path path, std::string bytes, std::function<void()> on_open = [] {});
  ~PipeFeeder();
  PipeFeeder(const PipeFeeder &) = delete;
  PipeFeeder &operator=(const PipeFeeder &) = delete;

 private:
  void Feed();

  const fs::path path_;
  const std::string bytes_;
  const std::function<void()> on_open_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// Waits until `state()` holds, looking every millisecond, or until `running`
// has ended without it; whether it held. A minute without it, which no
// sound run comes near, is a failure rather than a hang.
bool WaitForState(const RunningVantrel &running, const std::function<bool()> &state);

// The ordinary user of ChildSetup, and hands `path` to that user (a no-op
// when the tests do not run as root).
uid_t OrdinaryUser();
gid_t OrdinaryGroup();
void GiveToOrdinaryUser(const fs::path &path);
// Waits for it to end and collects what it wrote.
RunResult WaitForVantrel(const RunningVantrel &running);

// True when it ends within `wait`; otherwise it is killed, so that a test of
// a wait that should end cannot hang. WaitForVantrel collects it after.
bool EndsWithin(const RunningVantrel &running, std::chrono::milliseconds wait);

// The line vantrel prints after its completion message, without the time
// taken (see WithoutTimeTaken): "wrote NAME: N frames of W x H, S.SS s,
// SIZE", N the count of `delays_cs`, S their sum, W x H the clips' size and
// SIZE `bytes` as vantrel writes sizes.
std::string WroteLine(const std::string &name, const std::vector<int> &delays_cs, uintmax_t bytes,
                      int width = kClipWidth, int height = kClipHeight);

// `out` without the time taken at the end of each summary line (", in 0.3 s",
// "、処理時間 0.3 秒"), which differs from run to run.
std::string WithoutTimeTaken(const std::string &out);

// What a run printed, for failure messages.
std::string Describe(const RunResult &run);

// The names in `folder`, sorted.
std::vector<std::string> FolderNames(const fs::path &folder);

std::string ReadBytes(const fs::path &path);

// Index images, one per frame, rows top-down without padding.
using IndexFrames = std::vector<std::vector<uint8_t>>;

// What the export makes of frames first..last of `clip` read through the
// program's reader: each frame diffused as `dither` says, then indexed with
// `threshold`.
IndexFrames ExpectedIndices(const std::string &clip, int first, int last, int threshold,
                            Dither dither);

// Number of frames the program's reader can deliver from `path`; -1 when it
// cannot open it.
int ReaderFrameCount(const std::string &path);

// `count` delays that repeat `cycle` from the first frame on.
std::vector<int> RepeatDelays(const std::vector<int> &cycle, int count);

// The GIF at `path` decoded with giflib; a test failure, and no frames, when
// it cannot be read.
DecodedAnimation DecodeGifFile(const fs::path &path);

// The GIF at `path` as a decoder shows it (ComposeAnimation); a test
// failure, and no frames, when it cannot be read.
ComposedAnimation ComposeGifFile(const fs::path &path);

// The file at `path` decodes as a looping, transparent animation of the
// index images `frames` at kClipWidth x kClipHeight with the fixed palette
// as its global colour table, `delays_cs`, `loop_count`, disposal 2 and
// transparent index 0 on every frame.
testing::AssertionResult HoldsAnimation(const fs::path &path, const IndexFrames &frames,
                                        const std::vector<int> &delays_cs, int loop_count);

// stderr is the plug-in's `warning` on its own ("vantrel: " warning), maybe
// after lines of the host's or reader's own ("vantrel: ..."), which must
// contain `detail` when that is given.
testing::AssertionResult WarnedWith(const RunResult &run, const std::string &warning,
                                    const char *detail = nullptr);
