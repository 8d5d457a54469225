#include "cli/output/staged_output.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "language/translation.h"

namespace {

// Copies all of `from` into `to`; the system's error, or 0.
int CopyBytes(int from, int to) {
  char chunk[64 * 1024];
  for (;;) {
    const ssize_t n = read(from, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = write(to, chunk + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return w < 0 ? errno : EIO;
      done += w;
    }
  }
}

}  // namespace

bool StageOutput(const std::string &output, StagedOutput *staged, std::string *error) {
  std::error_code failed;
  std::string folder = std::filesystem::temp_directory_path(failed).string();
  if (failed) folder = "/tmp";
  folder += "/vantrel.XXXXXX";
  if (!mkdtemp(folder.data())) {
    *error = Format(_("cannot write '%s' in place: no private folder in %s: %s"), output.c_str(),
                    folder.substr(0, folder.rfind('/')).c_str(), std::strerror(errno));
    return false;
  }
  const size_t slash = output.rfind('/');
  staged->folder = folder;
  staged->file = folder + "/" + (slash == std::string::npos ? output : output.substr(slash + 1));
  return true;
}

CopyResult CopyIntoOutput(const StagedOutput &staged, const std::string &output,
                          std::string *error) {
  const int from = open(staged.file.c_str(), O_RDONLY | O_CLOEXEC);
  if (from < 0) {
    RemoveStaged(staged);
    return CopyResult::kNothing;
  }
  const int to = open(output.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (to < 0) {
    *error = Format(_("cannot write '%s': %s; it is as it was, and the GIF is kept in '%s'"),
                    output.c_str(), std::strerror(errno), staged.file.c_str());
    close(from);
    return CopyResult::kUntouched;
  }
  int failed = CopyBytes(from, to);
  if (!failed && fsync(to) != 0 && errno != EINVAL && errno != ENOSYS) failed = errno;
  if (close(to) != 0 && !failed) failed = errno;
  close(from);
  if (failed) {
    *error = Format(_("'%s' is damaged: writing it failed: %s; the whole GIF is kept in '%s'"),
                    output.c_str(), std::strerror(failed), staged.file.c_str());
    return CopyResult::kDamaged;
  }
  RemoveStaged(staged);
  return CopyResult::kCopied;
}

void RemoveStaged(const StagedOutput &staged) {
  if (staged.folder.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(staged.folder, ignored);
}
