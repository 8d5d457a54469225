#include "cli/output_path.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Links followed before giving up, as the system does.
constexpr int kMaxLinks = 40;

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
    path = next[0] == '/' || slash == std::string::npos ? next : path.substr(0, slash + 1) + next;
  }
  return path;
}

bool IsStandardOutput(const struct stat &status) {
  struct stat out;
  return fstat(STDOUT_FILENO, &out) == 0 && out.st_dev == status.st_dev &&
         out.st_ino == status.st_ino;
}

}  // namespace

OutputPath ResolveOutputPath(const std::string &output) {
  const bool dash = output == "-";
  OutputPath resolved{dash ? "/dev/stdout" : output, dash};
  struct stat status;
  const bool exists = stat(resolved.path.c_str(), &status) == 0;
  if (exists) {
    resolved.is_stdout = resolved.is_stdout || IsStandardOutput(status) ||
                         S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode) ||
                         S_ISCHR(status.st_mode);
  }
  struct stat link;
  if (lstat(resolved.path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return resolved;
  if (!exists) {
    resolved.path = FollowDanglingLinks(resolved.path);
  } else if (S_ISREG(status.st_mode)) {
    if (char *real = realpath(resolved.path.c_str(), nullptr)) {
      resolved.path = real;
      free(real);
    }
  }
  return resolved;
}
