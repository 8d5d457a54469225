#include "cli/output/output_plan.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "language/translation.h"
#include "gif/gif_format.h"
#include "export/output_file.h"

namespace {

// Links followed before giving up, as the system does.
constexpr int kMaxLinks = 40;

// Times a name is looked at again when another program made or removed it
// meanwhile (another export's check that a new name can be made, say).
constexpr int kPlanAttempts = 8;

std::string CannotWrite(const std::string &name, int error) {
  return Format(_("cannot write '%s': %s"), name.c_str(), std::strerror(error));
}

// The descriptor a name stands for: "-" and /dev/stdout 1, /dev/stderr 2,
// /dev/fd/N and /proc/self/fd/N N; -1 for any other name.
int DescriptorOf(const std::string &name) {
  if (name == "-" || name == "/dev/stdout") return STDOUT_FILENO;
  if (name == "/dev/stderr") return STDERR_FILENO;
  for (const char *prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    const size_t length = std::strlen(prefix);
    if (name.compare(0, length, prefix) != 0 || name.size() == length) continue;
    const std::string digits = name.substr(length);
    if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) return -1;
    return std::atoi(digits.c_str());
  }
  return -1;
}

bool IsStandardOutput(const struct stat &status) {
  struct stat out;
  return fstat(STDOUT_FILENO, &out) == 0 && out.st_dev == status.st_dev &&
         out.st_ino == status.st_ino;
}

// Messages go to stderr when the GIF may reach the same reader as stdout.
bool SharesStandardOutput(const struct stat &status) {
  return IsStandardOutput(status) || S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode) ||
         S_ISCHR(status.st_mode);
}

PlanResult PlanDescriptor(const std::string &name, int fd, OutputPlan *plan, std::string *error) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0) {
    *error = CannotWrite(name, errno);
    return PlanResult::kRefused;
  }
  if ((flags & O_ACCMODE) == O_RDONLY) {
    *error = Format(_("'%s' is not open for writing"), name.c_str());
    return PlanResult::kRefused;
  }
  if (isatty(fd)) {
    *error = _("will not write a GIF to a terminal: redirect standard output or name a file");
    return PlanResult::kUsageError;
  }
  struct stat status;
  plan->way = WriteWay::kDescriptor;
  plan->descriptor = fd;
  plan->is_stdout =
      fd == STDOUT_FILENO || (fstat(fd, &status) == 0 && SharesStandardOutput(status));
  return PlanResult::kWrite;
}

// Where a chain of links that ends nowhere would put its file: each link's
// target in turn, relative ones from the link's own folder.
std::string FollowDanglingLinks(std::string path) {
  for (int hop = 0; hop < kMaxLinks; ++hop) {
    struct stat status;
    if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) break;
    std::vector<char> target(PATH_MAX);
    const ssize_t length = readlink(path.c_str(), target.data(), target.size() - 1);
    if (length <= 0) break;
    const std::string next(target.data(), static_cast<size_t>(length));
    const size_t slash = path.rfind('/');
    path.erase(next[0] == '/' || slash == std::string::npos ? 0 : slash + 1);
    path += next;
  }
  return path;
}

std::string FolderOf(const std::string &path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The first bytes are a GIF's signature, or there are none.
bool HoldsGifOrNothing(const std::string &path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  char head[gif::kHeaderBytes];
  size_t got = 0;
  for (ssize_t n; got < sizeof head && (n = read(fd, head + got, sizeof head - got)) > 0;) {
    got += static_cast<size_t>(n);
  }
  close(fd);
  return got == 0 || (got == sizeof head && (std::memcmp(head, gif::kSignature87a, got) == 0 ||
                                             std::memcmp(head, gif::kSignature89a, got) == 0));
}

// A file mounted over a name (a bind mount) cannot be renamed over.
bool IsMountPoint(const std::string &path, const struct stat &file, const struct stat &folder) {
  struct statx extended;
  if (statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS, &extended) == 0 &&
      (extended.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT)) {
    return (extended.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  }
  return file.st_dev != folder.st_dev;
}

// Whether a file written beside `path` can be renamed over it.
bool CanReplace(const std::string &path, const struct stat &file) {
  const std::string folder_name = FolderOf(path);
  struct stat folder;
  if (stat(folder_name.c_str(), &folder) != 0 || access(folder_name.c_str(), W_OK | X_OK) != 0) {
    return false;
  }
  // In a sticky folder only the file's owner, the folder's or root may.
  const uid_t user = geteuid();
  if ((folder.st_mode & S_ISVTX) && user != 0 && file.st_uid != user && folder.st_uid != user) {
    return false;
  }
  return !IsMountPoint(path, file, folder);
}

PlanResult PlanFile(const Options &options, const std::string &path, const struct stat &file,
                    OutputPlan *plan, std::string *error) {
  const std::string &name = options.output;
  if (IsSameFile(path.c_str(), options.input.c_str())) {
    *error = InputAsOutput(name);
    return PlanResult::kRefused;
  }
  if (access(path.c_str(), W_OK) != 0) {
    *error = errno == EACCES || errno == EPERM ? Format(_("'%s' is read-only"), name.c_str())
                                               : CannotWrite(name, errno);
    return PlanResult::kRefused;
  }
  if (!options.force && !HoldsGifOrNothing(path)) {
    *error = Format(_("'%s' exists and is not a GIF; --force (-y) replaces it"), name.c_str());
    return PlanResult::kRefused;
  }
  plan->way = CanReplace(path, file) ? WriteWay::kBeside : WriteWay::kInPlace;
  plan->path = path;
  plan->is_stdout = IsStandardOutput(file);
  plan->exists = true;
  return PlanResult::kWrite;
}

// Errors that any new file in the folder meets, the export's own too, which
// then says so as it opens its output, before the first frame.
bool RefusesAnyNewFile(int error) {
  return error == ENOENT || error == ENOTDIR || error == EACCES || error == EROFS ||
         error == ENOSPC || error == EDQUOT;
}

// A new output: the name is made and removed at once, so a name the file
// system refuses (too long, characters it does not take) is found now, not
// when the finished file is put in place.
PlanResult PlanNewFile(const std::string &name, const std::string &path, OutputPlan *plan,
                       std::string *error, bool *made_meanwhile) {
  plan->way = WriteWay::kBeside;
  plan->path = path;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (RefusesAnyNewFile(errno)) return PlanResult::kWrite;
    *made_meanwhile = errno == EEXIST;
    *error = Format(_("cannot create '%s': %s"), name.c_str(), std::strerror(errno));
    return PlanResult::kRefused;
  }
  close(fd);
  unlink(path.c_str());
  return PlanResult::kWrite;
}

}  // namespace

std::string InputAsOutput(const std::string &name) {
  return Format(_("'%s' is the input file; choose another output"), name.c_str());
}

PlanResult PlanOutput(const Options &options, OutputPlan *plan, std::string *error) {
  *plan = OutputPlan{};
  const std::string &name = options.output;
  const int fd = DescriptorOf(name);
  if (fd >= 0) return PlanDescriptor(name, fd, plan, error);
  PlanResult result = PlanResult::kRefused;
  for (int attempt = 0; attempt < kPlanAttempts; ++attempt) {
    struct stat status;
    if (stat(name.c_str(), &status) != 0) {
      if (errno != ENOENT) {
        *error = CannotWrite(name, errno);
        return PlanResult::kRefused;
      }
      bool made_meanwhile = false;
      result = PlanNewFile(name, FollowDanglingLinks(name), plan, error, &made_meanwhile);
      if (!made_meanwhile) return result;
      continue;
    }
    if (S_ISDIR(status.st_mode)) {
      *error = Format(_("'%s' is a folder"), name.c_str());
      return PlanResult::kRefused;
    }
    if (!S_ISREG(status.st_mode)) {
      plan->way = WriteWay::kStraight;
      plan->path = name;
      plan->is_stdout = SharesStandardOutput(status);
      plan->fifo = S_ISFIFO(status.st_mode);
      return PlanResult::kWrite;
    }
    std::string path = name;
    struct stat link;
    if (lstat(name.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      if (char *real = realpath(name.c_str(), nullptr)) {
        path = real;
        free(real);
      }
    }
    // A file refused that is gone now, found a moment ago, was another
    // program's: the name is looked at again.
    result = PlanFile(options, path, status, plan, error);
    const bool gone =
        result == PlanResult::kRefused && access(path.c_str(), F_OK) != 0 && errno == ENOENT;
    if (!gone) return result;
  }
  return result;
}
