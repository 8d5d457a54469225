#include "reader/input_spool.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "language/translation.h"

namespace {

constexpr int kWaitMilliseconds = 100;  // between looks at `watch` while no bytes come
constexpr size_t kChunkBytes = 1 << 20;

// A name that opens the file behind an open descriptor afresh, with its own
// position, even once the file has no name in any folder.
std::string DescriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

bool IsFile(int fd) {
  struct stat status;
  return fstat(fd, &status) == 0 && (S_ISREG(status.st_mode) || S_ISBLK(status.st_mode));
}

// "cannot open INPUT: REASON", a format of that kind with the system's reason.
std::string Reason(const char *format, const std::string &input) {
  return Format(format, DescribeInput(input).c_str(), std::strerror(errno));
}

// A new file in the temporary folder, readable by its owner alone; its name
// is removed at once where the descriptor's own name opens it.
int MakeCopy(std::string *path, std::string *folder) {
  std::error_code ignored;
  *folder = std::filesystem::temp_directory_path(ignored).string();
  if (folder->empty()) *folder = "/tmp";
  std::string name = *folder + "/vantrel-input-XXXXXX";
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  *path = DescriptorPath(fd);
  if (access(path->c_str(), R_OK) == 0) {
    unlink(name.c_str());
  } else {
    *path = name;  // no such names here: the copy keeps its own until closed
  }
  return fd;
}

// A size as file managers show it: decimal units, one place below 10.
std::string SizeText(int64_t bytes) {
  const char *unit = "kB";
  double value = static_cast<double>(bytes) / 1e3;
  if (bytes >= 1'000'000'000) {
    unit = "GB";
    value = static_cast<double>(bytes) / 1e9;
  } else if (bytes >= 1'000'000) {
    unit = "MB";
    value = static_cast<double>(bytes) / 1e6;
  }
  return value < 10 && value != static_cast<int64_t>(value) ? Format("%.1f %s", value, unit)
                                                            : Format("%.0f %s", value, unit);
}

// What the folder's file system can spare for the copy: its free space less
// the margin left to others; -1 when it does not say.
int64_t SpareSpace(const std::string &folder) {
  struct statvfs status;
  if (statvfs(folder.c_str(), &status) != 0) return -1;
  const int64_t unit = static_cast<int64_t>(status.f_frsize);
  const int64_t free = static_cast<int64_t>(status.f_bavail) * unit;
  const int64_t margin = static_cast<int64_t>(status.f_blocks) * unit / 100 * kSpoolMarginPercent;
  return std::max<int64_t>(free - margin, 0);
}

// Why a copy stopped at `bound` bytes: the limit, or the folder's space.
std::string TooLarge(const std::string &input, int64_t limit, int64_t bound,
                     const std::string &folder) {
  if (bound == limit) {
    return Format(_("%s is larger than %s, the most vantrel copies of an input it can read only "
                    "once; --copy-limit SIZE raises that"),
                  DescribeInput(input).c_str(), SizeText(limit).c_str());
  }
  return Format(_("%s is larger than the %s the temporary folder '%s' can spare (its free space "
                  "less %d%% of its size); TMPDIR names another folder"),
                DescribeInput(input).c_str(), SizeText(bound).c_str(), folder.c_str(),
                kSpoolMarginPercent);
}

bool WriteAll(int fd, const uint8_t *bytes, size_t count) {
  while (count > 0) {
    const ssize_t written = write(fd, bytes, count);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    count -= static_cast<size_t>(written);
  }
  return true;
}

}  // namespace

std::string DescribeInput(const std::string &input) {
  return input == "-" ? _("standard input") : "'" + input + "'";
}

bool SpoolInput(const std::string &input, int64_t limit, SpoolWatch watch, void *context,
                SpooledInput *spooled, std::string *error) {
  const bool standard = input == "-";
  struct stat status;
  if (!standard && (stat(input.c_str(), &status) != 0 || !S_ISFIFO(status.st_mode))) {
    spooled->path = input;  // a file, or a name FFmpeg makes sense of itself
    return true;
  }
  if (standard && IsFile(STDIN_FILENO)) {
    spooled->path = DescriptorPath(STDIN_FILENO);
    return true;
  }
  if (standard && isatty(STDIN_FILENO)) {
    *error = _("standard input is a terminal: give a file, or send one into a pipe");
    return false;
  }
  // A FIFO opened without waiting for a writer: the wait is below, where
  // `watch` is asked.
  const int in = standard ? STDIN_FILENO : open(input.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (in < 0) {
    *error = Reason(_("cannot open %s: %s"), input);
    return false;
  }
  if (!standard) fcntl(in, F_SETFL, fcntl(in, F_GETFL) & ~O_NONBLOCK);
  std::string folder;
  const int out = MakeCopy(&spooled->path, &folder);
  if (out < 0) {
    *error = Format(_("cannot make a copy of %s in %s: %s"), DescribeInput(input).c_str(),
                    folder.c_str(), std::strerror(errno));
    if (!standard) close(in);
    return false;
  }
  spooled->fd = out;
  const int64_t spare = SpareSpace(folder);
  const int64_t bound = spare >= 0 ? std::min(limit, spare) : limit;
  std::vector<uint8_t> chunk(kChunkBytes);
  int64_t copied = 0;
  bool ok = true;
  for (;;) {
    if (!watch(context, copied, bound)) {
      error->clear();
      ok = false;
      break;
    }
    pollfd ready{in, POLLIN, 0};
    const int polled = poll(&ready, 1, kWaitMilliseconds);
    if (polled == 0 || (polled < 0 && errno == EINTR)) continue;
    const ssize_t got = polled < 0 ? -1 : read(in, chunk.data(), chunk.size());
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got < 0) {
      *error = Reason(_("cannot read %s: %s"), input);
      ok = false;
      break;
    }
    if (got == 0) break;
    if (got > bound - copied) {
      *error = TooLarge(input, limit, bound, folder);
      ok = false;
      break;
    }
    if (!WriteAll(out, chunk.data(), static_cast<size_t>(got))) {
      *error = Format(_("cannot keep a copy of %s in %s: %s"), DescribeInput(input).c_str(),
                      folder.c_str(), std::strerror(errno));
      ok = false;
      break;
    }
    copied += got;
  }
  if (!standard) close(in);
  if (!ok) CloseSpooledInput(spooled);
  return ok;
}

void CloseSpooledInput(SpooledInput *spooled) {
  if (spooled->fd < 0) return;
  close(spooled->fd);
  // Where the copy kept its name, the name goes too.
  if (spooled->path.rfind("/proc/", 0) != 0) unlink(spooled->path.c_str());
  spooled->fd = -1;
}
