// An output that is a file, or is to be one: what vantrel refuses before it
// reads anything, what it replaces and how (beside the output, or in place
// where a rename cannot work), and that the replace keeps the old file's
// permissions, is private while it is written and reaches the disk before
// its name, and that another user who may write the folder cannot make the
// file beside the output a link to anything else. Rows that need an
// ordinary user run as one, also under root. Rows that need what a machine
// may lack (mount namespaces, FUSE, tracing) say so by name where it is
// missing, and only they are left out.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <map>
#include <string>
#include <vector>

#include "support/cli_harness.h"

namespace {

const std::string kOldGif = "GIF89a, an earlier export\n";

std::string BgraClip() { return MakeClip("bgra.avi", "-c:v rawvideo -pix_fmt bgra"); }

void Write(const fs::path &path, const std::string &bytes, fs::perms mode = fs::perms(0644)) {
  std::ofstream(path, std::ios::binary) << bytes;
  fs::permissions(path, mode);
}

bool Shell(const std::string &command) {
  const bool ok = std::system(command.c_str()) == 0;
  EXPECT_TRUE(ok) << command;
  return ok;
}

// What a machine may not offer a test: what it is for, and a shell command
// that uses it and fails where it is missing.
struct Facility {
  const char *what;
  const char *probe;
};
const Facility kMountNamespaces = {"mount namespaces (unshare --mount), for mounts of a row's own",
                                   "unshare --mount --propagation private true"};
const Facility kFuse = {"FUSE (/dev/fuse), for a FAT file system in user space",
                        "[ -c /dev/fuse ] && exec 3<>/dev/fuse"};
const Facility kTracing = {"tracing (ptrace), for strace", "strace -qq -o /dev/null true"};

// "" where this machine offers `facility`, else a line saying that it does
// not and why, for the test's output; tried once. A tool of the test
// suite's own packages that is not installed is a failure, not a lack.
std::string Missing(const Facility &facility) {
  static std::map<const Facility *, std::string> known;
  const auto found = known.find(&facility);
  if (found != known.end()) return found->second;
  std::string said;
  FILE *probe = popen((std::string(facility.probe) + " </dev/null 2>&1").c_str(), "r");
  int status = -1;
  if (probe) {
    char chunk[512];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, probe)) > 0;) said.append(chunk, n);
    status = pclose(probe);
  }
  said = said.substr(0, said.find('\n'));
  std::string missing;
  if (status != 0 && WIFEXITED(status) && WEXITSTATUS(status) == 127) {
    ADD_FAILURE() << "cannot run `" << facility.probe << "`: " << said
                  << " (scripts/deps.sh check installs the test suite's tools)";
  } else if (status != 0) {
    missing = std::string("NOT RUN: this machine does not offer ") + facility.what + ": `" +
              facility.probe + "` fails" + (said.empty() ? "" : ": " + said);
  }
  return known[&facility] = missing;
}

mode_t Umask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// What each row makes in its folder; it returns the output to name.
std::string NewOutput(const fs::path &folder) { return (folder / "out.gif").string(); }

std::string NotAGif(const fs::path &folder) {
  fs::copy_file(BgraClip(), folder / "precious.avi");
  return (folder / "precious.avi").string();
}

std::string EmptyFile(const fs::path &folder) {
  Write(folder / "out.gif", "");
  return NewOutput(folder);
}

std::string ReadOnlyGif(const fs::path &folder) {
  Write(folder / "out.gif", kOldGif, fs::perms(0444));
  GiveToOrdinaryUser(folder);
  GiveToOrdinaryUser(folder / "out.gif");
  return NewOutput(folder);
}

std::string ReadOnlyGifOfRoot(const fs::path &folder) {
  Write(folder / "out.gif", kOldGif, fs::perms(0444));
  return NewOutput(folder);
}

// out.gif, the user's and writable, in a folder the user may not write.
std::string GifInLockedFolder(const fs::path &folder) {
  fs::create_directory(folder / "locked");
  Write(folder / "locked" / "out.gif", kOldGif, fs::perms(0640));
  GiveToOrdinaryUser(folder / "locked");
  GiveToOrdinaryUser(folder / "locked" / "out.gif");
  fs::permissions(folder / "locked", fs::perms(0555));
  return (folder / "locked" / "out.gif").string();
}

// A /tmp-like folder with root's out.gif, writable by all.
std::string OthersGifInStickyFolder(const fs::path &folder) {
  fs::create_directory(folder / "sticky");
  fs::permissions(folder / "sticky", fs::perms(01777));
  Write(folder / "sticky" / "out.gif", kOldGif, fs::perms(0666));
  return (folder / "sticky" / "out.gif").string();
}

std::string MountedGif(const fs::path &folder) {
  Write(folder / "out.gif", kOldGif);
  Write(folder / "mounted.gif", kOldGif);
  return NewOutput(folder);
}

std::string GifOnATinyDevice(const fs::path &folder) {
  Write(folder / "out.gif", kOldGif);
  fs::create_directory(folder / "tiny");
  return NewOutput(folder);
}

std::string NameTooLong(const fs::path &folder) {
  return (folder / (std::string(252, 'x') + ".gif")).string();
}

std::string NameFatRefuses(const fs::path &folder) {
  fs::create_directory(folder / "fat");
  Shell("/sbin/mkfs.fat -C '" + (folder / "fat.img").string() + "' 1024 >/dev/null");
  return (folder / "fat" / "a:b.gif").string();
}

std::string LoopOfLinks(const fs::path &folder) {
  fs::create_symlink("b", folder / "a.gif");
  fs::create_symlink("a.gif", folder / "b");
  return (folder / "a.gif").string();
}

std::string Folder(const fs::path &folder) {
  fs::create_directory(folder / "adir");
  return (folder / "adir").string();
}

std::string FolderNamedGif(const fs::path &folder) {
  fs::create_directory(folder / "adir.gif");
  return (folder / "adir.gif").string();
}

std::string PrivateGifOfTheUser(const fs::path &folder) {
  Write(folder / "private.gif", kOldGif, fs::perms(0600));
  GiveToOrdinaryUser(folder / "private.gif");
  return (folder / "private.gif").string();
}

std::string HardLinkedGif(const fs::path &folder) {
  Write(folder / "out.gif", kOldGif);
  fs::create_hard_link(folder / "out.gif", folder / "other.gif");
  return NewOutput(folder);
}

enum class Outcome {
  kGif,             // `gif` holds frames 0-5, with its old mode and owner if it was there
  kKept,            // every file in the folder is as it was: refused before reading
  kFailedKept,      // every file in the folder is as it was, after a failed export
  kDamagedAndKept,  // a failed copy: the whole clip's GIF is kept in TMPDIR
};

struct FileRow {
  const char *name;
  std::string (*prepare)(const fs::path &folder);
  std::vector<std::string> options;
  int exit_status;
  const char *err;  // stderr exactly, "{out}" standing for the output
  Outcome outcome;
  const char *gif = "out.gif";  // for kGif, in the folder
  bool ordinary_user = false;   // run as an ordinary user
  bool needs_root = false;      // prepares another user's file or a mount
  // Run by sh in a mount namespace of its own before vantrel ("$@"),
  // "{folder}" standing for the row's folder.
  const char *wrapper = nullptr;
  const char *unchanged = nullptr;  // a file that keeps its bytes
};

void PrintTo(const FileRow &row, std::ostream *out) { *out << row.name; }

const char kNotAGifErr[] = "vantrel: '{out}' exists and is not a GIF; --force (-y) replaces it\n";

const std::vector<FileRow> &Rows() {
  // clang-format off
  static const std::vector<FileRow> rows = {
      // The arguments swapped: the video is not replaced unless the user says so.
      {"not_a_gif", NotAGif, {}, 1, kNotAGifErr, Outcome::kKept},
      {"not_a_gif_forced", NotAGif, {"--force"}, 0,
       "vantrel: warning: '{out}' does not end in .gif; it will hold a GIF\n", Outcome::kGif,
       "precious.avi"},
      {"empty_file_counts_as_a_gif", EmptyFile, {}, 0, "", Outcome::kGif},
      {"new_file", NewOutput, {}, 0, "", Outcome::kGif},
      {"read_only_for_its_owner", ReadOnlyGif, {}, 1, "vantrel: '{out}' is read-only\n",
       Outcome::kKept, "out.gif", true},
      {"read_only_replaced_by_root", ReadOnlyGifOfRoot, {}, 0, "", Outcome::kGif, "out.gif",
       false, true},
      // Written in place, from the temporary folder.
      {"writable_gif_in_a_locked_folder", GifInLockedFolder, {}, 0, "", Outcome::kGif,
       "locked/out.gif", true},
      {"others_gif_in_a_sticky_folder", OthersGifInStickyFolder, {}, 0, "", Outcome::kGif,
       "sticky/out.gif", true, true},
      {"mount_point", MountedGif, {}, 0, "", Outcome::kGif, "mounted.gif", false, true,
       "mount --bind {folder}/mounted.gif {folder}/out.gif && exec \"$@\"", "out.gif"},
      // The temporary folder is full: the line names it, not the output.
      {"in_place_with_a_full_temporary_folder", MountedGif, {}, 1,
       "vantrel: cannot write the GIF in the temporary folder '{tmp}': No space left on device; "
       "'{out}' is as it was\n"
       "vantrel: 書き出しファイルへの書き込みに失敗しました (writing the output file failed)\n",
       Outcome::kFailedKept, "out.gif", false, true,
       "mount --bind {folder}/mounted.gif {folder}/out.gif && "
       "mount -t tmpfs -o size=4k tmpfs {folder}_tmp && exec \"$@\""},
      {"copy_in_fails_part_way", GifOnATinyDevice, {}, 1, nullptr, Outcome::kDamagedAndKept,
       "out.gif", false, true,
       "mount -t tmpfs -o size=4k tmpfs {folder}/tiny && printf GIF89a > {folder}/tiny/f && "
       "mount --bind {folder}/tiny/f {folder}/out.gif && exec \"$@\"",
       "out.gif"},
      // Decided before anything is read.
      {"name_too_long", NameTooLong, {}, 1,
       "vantrel: cannot write '{out}': File name too long\n", Outcome::kKept},
      {"name_fat_refuses", NameFatRefuses, {}, 1,
       "vantrel: cannot create '{out}': Operation not permitted\n", Outcome::kKept, "out.gif",
       false, true, "fusefat -o rw+ {folder}/fat.img {folder}/fat >/dev/null 2>&1 && \"$@\"; s=$?; "
                    "umount {folder}/fat; exit $s"},
      {"loop_of_links", LoopOfLinks, {}, 1,
       "vantrel: cannot write '{out}': Too many levels of symbolic links\n", Outcome::kKept},
      {"folder", Folder, {}, 1, "vantrel: '{out}' is a folder\n", Outcome::kKept},
      {"folder_named_gif", FolderNamedGif, {}, 1, "vantrel: '{out}' is a folder\n",
       Outcome::kKept},
      // The replace keeps what the old file had.
      {"private_gif_of_the_user", PrivateGifOfTheUser, {}, 0, "", Outcome::kGif, "private.gif"},
      {"hard_link_split", HardLinkedGif, {}, 0, "", Outcome::kGif, "out.gif", false, false,
       nullptr, "other.gif"},
  };
  // clang-format on
  return rows;
}

// Every name under `folder` with its bytes (folders and links as markers).
void Snapshot(const fs::path &folder, const fs::path &under,
              std::map<std::string, std::string> *files) {
  for (const fs::directory_entry &entry : fs::directory_iterator(folder / under)) {
    const fs::path name = under / entry.path().filename();
    const fs::file_status status = entry.symlink_status();
    if (fs::is_symlink(status)) {
      (*files)[name] = "link to " + fs::read_symlink(entry.path()).string();
    } else if (fs::is_directory(status)) {
      (*files)[name] = "folder";
      Snapshot(folder, name, files);
    } else {
      (*files)[name] = ReadBytes(entry.path());
    }
  }
}

std::map<std::string, std::string> Snapshot(const fs::path &folder) {
  std::map<std::string, std::string> files;
  Snapshot(folder, "", &files);
  return files;
}

std::string Replaced(std::string text, const std::string &key, const std::string &value) {
  for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
  return text;
}

class CliOutputFileTest : public testing::TestWithParam<FileRow> {};

TEST_P(CliOutputFileTest, WritesOnlyWhatIsSound) {
  const FileRow &row = GetParam();
  if (row.needs_root && geteuid() != 0) {
    GTEST_SKIP() << "only root makes another user's file or a mount";
  }
  if (row.wrapper) {
    std::string missing = Missing(kMountNamespaces);
    if (missing.empty() && std::strstr(row.wrapper, "fusefat")) missing = Missing(kFuse);
    if (!missing.empty()) GTEST_SKIP() << missing;
  }
  const fs::path folder = NewFolder(row.name);
  const fs::path tmp = NewFolder(std::string(row.name) + "_tmp");
  fs::permissions(tmp, fs::perms(01777));
  const std::string output = row.prepare(folder);
  const fs::path gif = folder / row.gif;
  struct stat old_status;
  const bool gif_existed = lstat(gif.c_str(), &old_status) == 0;
  const std::map<std::string, std::string> before = Snapshot(folder);

  ChildSetup setup;
  setup.ordinary_user = row.ordinary_user;
  setup.environment.push_back("TMPDIR=" + tmp.string());
  if (row.wrapper) {
    setup.wrapper = InMountNamespace(Replaced(row.wrapper, "{folder}", folder.string()));
  }
  std::vector<std::string> args = row.options;
  args.push_back("-q");
  // The whole clip where the GIF is to be too large for a place, else six frames.
  if (row.outcome == Outcome::kGif || row.outcome == Outcome::kKept) {
    args.insert(args.end(), {"-f", "0-5"});
  }
  // An input that is not there: a refusal shows the output was judged first.
  const bool refused = row.exit_status != 0 && row.outcome == Outcome::kKept;
  args.push_back(refused ? (ScratchFolder() / "no_such_input.avi").string() : BgraClip());
  args.push_back(output);
  const RunResult run = RunVantrel(args, setup);

  EXPECT_EQ(run.exit_status, row.exit_status) << Describe(run);
  EXPECT_EQ(run.out, "");
  if (row.err) {
    EXPECT_EQ(run.err, Replaced(Replaced(row.err, "{out}", output), "{tmp}", tmp.string()));
  }
  if (row.unchanged) {
    EXPECT_EQ(ReadBytes(folder / row.unchanged), kOldGif);
  }
  std::map<std::string, std::string> after = Snapshot(folder);
  switch (row.outcome) {
    case Outcome::kKept:
    case Outcome::kFailedKept:
      EXPECT_EQ(after, before);
      EXPECT_TRUE(fs::is_empty(tmp));
      break;
    case Outcome::kGif: {
      EXPECT_TRUE(HoldsAnimation(gif, ExpectedIndices(BgraClip(), 0, 5, 127, Dither::kNone),
                                 RepeatDelays({3, 3, 4}, 6), 0));
      struct stat status;
      ASSERT_EQ(stat(gif.c_str(), &status), 0);
      if (gif_existed) {
        EXPECT_EQ(status.st_mode, old_status.st_mode);
        EXPECT_EQ(status.st_uid, old_status.st_uid);
        EXPECT_EQ(status.st_gid, old_status.st_gid);
      } else {
        EXPECT_EQ(status.st_mode & 07777, 0666 & ~Umask());
      }
      std::map<std::string, std::string> expected = before;
      expected.erase(row.gif);
      after.erase(row.gif);
      EXPECT_EQ(after, expected) << "a file was left or lost";
      EXPECT_TRUE(fs::is_empty(tmp));
      break;
    }
    case Outcome::kDamagedAndKept: {
      const std::string start = "vantrel: '" + output +
                                "' is damaged: writing it failed: No space left on device; "
                                "the whole GIF is kept in '";
      ASSERT_EQ(run.err.rfind(start, 0), 0u) << run.err;
      const std::string kept = run.err.substr(start.size(), run.err.size() - start.size() - 2);
      EXPECT_EQ(run.err, start + kept + "'\n");
      EXPECT_EQ(fs::path(kept).parent_path().parent_path(), tmp);
      EXPECT_TRUE(
          HoldsAnimation(kept, ExpectedIndices(BgraClip(), 0, kClipFrames - 1, 127, Dither::kNone),
                         RepeatDelays({3, 3, 4}, kClipFrames), 0));
      break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, CliOutputFileTest, testing::ValuesIn(Rows()),
                         [](const testing::TestParamInfo<FileRow> &info) {
                           return std::string(info.param.name);
                         });

// The replace reaches the disk in order: the new file's data before its
// name points at it, and the rename itself after.
TEST(CliOutputFileDurabilityTest, FileFlushedBeforeTheRenameAndTheFolderAfter) {
  if (const std::string missing = Missing(kTracing); !missing.empty()) GTEST_SKIP() << missing;
  const fs::path folder = NewFolder("durability");
  Write(folder / "out.gif", kOldGif);
  const fs::path log = ScratchFolder() / "durability.strace";
  ChildSetup setup;
  // The leak checker of a sanitized build cannot run under a tracer.
  const char *asan = std::getenv("ASAN_OPTIONS");
  setup.environment.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan + std::string(":") : "") +
                              "detect_leaks=0");
  setup.wrapper = {"strace", "-f",        "-qq",
                   "-y",     "-e",        "trace=fsync,fdatasync,rename,renameat,renameat2",
                   "-o",     log.string()};
  const RunResult run =
      RunVantrel({"-q", "-f", "0-5", BgraClip(), (folder / "out.gif").string()}, setup);
  ASSERT_EQ(run.exit_status, 0) << Describe(run);
  // The calls as strace shows them, each with the names of its files.
  std::vector<std::string> calls;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) calls.push_back(line);
  auto first = [&](const std::string &call, const std::string &name, size_t from) {
    for (size_t i = from; i < calls.size(); ++i) {
      if (calls[i].find(call) != std::string::npos && calls[i].find(name) != std::string::npos &&
          calls[i].find(" = 0") != std::string::npos) {
        return i;
      }
    }
    return calls.size();
  };
  const size_t rename = first("rename", "/out.gif\"", 0);
  ASSERT_LT(rename, calls.size()) << "no rename to out.gif in\n" << ReadBytes(log);
  const size_t temp_flush = first("fsync(", "/vtl", 0);
  EXPECT_LT(temp_flush, rename) << "the file is not flushed before the rename\n" << ReadBytes(log);
  EXPECT_LT(first("fsync(", "<" + folder.string() + ">", rename), calls.size())
      << "the folder is not flushed after the rename\n"
      << ReadBytes(log);
}

// The file beside `output` in its folder, or an empty path.
fs::path FileBeside(const fs::path &folder) {
  std::error_code ignored;
  for (const fs::directory_entry &entry : fs::directory_iterator(folder, ignored)) {
    if (entry.path().filename().string().rfind("vtl", 0) == 0) return entry.path();
  }
  return {};
}

// While the export runs, the file beside the output is its owner's alone,
// whatever the old file's mode; once in place it has the old file's mode,
// owner and group. The export is made to stand part way, for as long as the
// test looks, by a library preloaded into it: once some frames are in the
// file beside, it waits there for a byte from a named pipe of the test's.
TEST(CliOutputFilePrivacyTest, TheFileBesideIsPrivateWhileItIsWritten) {
  const fs::path pipes = NewFolder("privacy_pipes");
  for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0644}}) {
    SCOPED_TRACE(testing::Message() << std::oct << mode);
    const fs::path folder = NewFolder("privacy");
    const fs::path gif = folder / "private.gif";
    Write(gif, kOldGif, fs::perms(mode));
    GiveToOrdinaryUser(gif);
    const fs::path stall = pipes / ("stall" + std::to_string(mode));
    ASSERT_EQ(mkfifo(stall.c_str(), 0600), 0);

    ChildSetup setup;
    const char *asan = std::getenv("ASAN_OPTIONS");
    setup.environment.push_back(std::string("LD_PRELOAD=") + VANTREL_STALL_OUTPUT);
    setup.environment.push_back("VANTREL_TEST_STALL=" + stall.string());
    setup.environment.push_back("VANTREL_TEST_STALL_BYTES=2000");
    // The sanitizers' runtime would refuse to come after the preloaded one.
    setup.environment.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") +
                                ":verify_asan_link_order=0");
    const RunningVantrel running = StartVantrel({"-q", BgraClip(), gif.string()}, setup);
    // Standing: the preloaded write has the pipe open, waiting.
    int release = -1;
    const bool stands = WaitForState(running, [&] {
      release = open(stall.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      return release >= 0;
    });
    struct stat beside {};
    const bool seen = stands && stat(FileBeside(folder).c_str(), &beside) == 0;
    if (release >= 0) {
      EXPECT_EQ(write(release, "x", 1), 1);
      close(release);
    }
    const RunResult run = WaitForVantrel(running);

    ASSERT_EQ(run.exit_status, 0) << Describe(run);
    ASSERT_TRUE(stands) << "the export never stood part way";
    ASSERT_TRUE(seen) << "no file beside the output while the export stood";
    EXPECT_GT(beside.st_size, 0) << "the frames before were not in the file beside";
    EXPECT_EQ(beside.st_mode & 07777, mode_t{0600});
    struct stat status;
    ASSERT_EQ(stat(gif.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, mode);
    EXPECT_EQ(status.st_uid, OrdinaryUser());
    EXPECT_EQ(status.st_gid, OrdinaryGroup());
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"private.gif"});
  }
}

// Started in a child process as the ordinary user: each time a file beside
// the output appears in `folder`, puts a link to `target` in its place, as
// fast as it can, and writes a byte to `won` for each link put there. Runs
// until it is killed.
[[noreturn]] void PutLinksInPlaceOfNewFiles(const fs::path &folder, const fs::path &target,
                                            int won) {
  if (geteuid() == 0 &&
      (setgroups(0, nullptr) != 0 || setgid(OrdinaryGroup()) != 0 || setuid(OrdinaryUser()) != 0)) {
    _exit(2);
  }
  const int watch = inotify_init1(IN_CLOEXEC);
  if (watch < 0 || inotify_add_watch(watch, folder.c_str(), IN_CREATE) < 0) _exit(3);
  const std::string link = (folder / ".link").string();
  alignas(inotify_event) char events[4096];
  for (;;) {
    const ssize_t got = read(watch, events, sizeof events);
    for (ssize_t at = 0; at < got;) {
      const inotify_event *event = reinterpret_cast<const inotify_event *>(events + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (event->len == 0 || std::string(event->name).rfind("vtl", 0) != 0) continue;
      unlink(link.c_str());
      if (symlink(target.c_str(), link.c_str()) == 0 &&
          rename(link.c_str(), (folder / event->name).c_str()) == 0) {
        static_cast<void>(write(won, "x", 1));
      }
    }
  }
}

// Another user who may write the output's folder (mode 0777, as a shared
// folder has it) puts a link to a file of the exporting user's where the
// file beside the output appears, again and again, for a bounded time: the
// export writes the file it created and never the file the link names,
// whose bytes, mode and owner stay as they were.
TEST(CliOutputFileRaceTest, ALinkPutInPlaceOfTheFileBesideIsNeverFollowed) {
  const fs::path folder = NewFolder("race");
  fs::permissions(folder, fs::perms(0777));
  const fs::path victim = NewFolder("race_victim") / "precious.txt";
  Write(victim, "precious", fs::perms(0640));
  // The output's mode, which the file beside it takes before the rename.
  const fs::path output = folder / "out.gif";
  Write(output, kOldGif, fs::perms(0604));
  struct stat victim_before;
  ASSERT_EQ(stat(victim.c_str(), &victim_before), 0);

  int won[2];
  ASSERT_EQ(pipe2(won, O_CLOEXEC | O_NONBLOCK), 0);
  const pid_t racer = fork();
  ASSERT_GE(racer, 0);
  if (racer == 0) PutLinksInPlaceOfNewFiles(folder, victim, won[1]);
  close(won[1]);
  // The racer watches the folder before the first export starts.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  int runs = 0;
  int failed = 0;
  while (runs < 60 && std::chrono::steady_clock::now() < until) {
    const RunResult run = RunVantrel({"-q", "-f", "0-2", BgraClip(), output.string()});
    ++runs;
    if (run.exit_status != 0) {
      ++failed;
      // The link was found where the file was to be moved from, and refused.
      EXPECT_EQ(run.exit_status, 1) << Describe(run);
      EXPECT_NE(run.err.find("cannot write '" + output.string() + "'"), std::string::npos)
          << Describe(run);
    }
  }
  kill(racer, SIGKILL);
  waitpid(racer, nullptr, 0);
  char bytes[4096];
  ssize_t links = 0;
  for (ssize_t n; (n = read(won[0], bytes, sizeof bytes)) > 0;) links += n;
  close(won[0]);

  EXPECT_GT(links, 0) << "no link was ever put in place of the file beside the output";
  EXPECT_EQ(ReadBytes(victim), "precious");
  struct stat victim_after;
  ASSERT_EQ(stat(victim.c_str(), &victim_after), 0);
  EXPECT_EQ(victim_after.st_mode, victim_before.st_mode);
  EXPECT_EQ(victim_after.st_uid, victim_before.st_uid);
  EXPECT_EQ(victim_after.st_gid, victim_before.st_gid);
  // Whatever the race left, no file of the export's stays behind it (a link
  // the other user put in place late is theirs).
  for (const std::string &name : FolderNames(folder)) {
    if (fs::is_symlink(fs::symlink_status(folder / name))) continue;
    EXPECT_NE(name.rfind("vtl", 0), 0u) << name;
  }
  RecordProperty("exports", runs);
  RecordProperty("refused", failed);
}

}  // namespace
