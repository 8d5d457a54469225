#include "cli/output/descriptor_output.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace {

// Writes all of `data` to `fd`, waiting where the descriptor is non-blocking
// and full. The system's error, or 0.
int WriteAll(int fd, const char *data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd ready{fd, POLLOUT, 0};
      poll(&ready, 1, -1);
      continue;
    }
    if (n <= 0) return n < 0 ? errno : EIO;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace

DescriptorCopy::~DescriptorCopy() { Finish(); }

bool DescriptorCopy::Start(int descriptor) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return false;
  descriptor_ = descriptor;
  read_end_ = ends[0];
  write_end_ = ends[1];
  name_ = "/proc/self/fd/" + std::to_string(write_end_);
  try {
    worker_ = std::thread(&DescriptorCopy::Copy, this);
  } catch (const std::system_error &) {
    close(read_end_);
    close(write_end_);
    read_end_ = write_end_ = -1;
    errno = EAGAIN;
    return false;
  }
  return true;
}

void DescriptorCopy::Copy() {
  char chunk[64 * 1024];
  for (;;) {
    const ssize_t n = read(read_end_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    const int failed = WriteAll(descriptor_, chunk, static_cast<size_t>(n));
    std::lock_guard<std::mutex> lock(mutex_);
    if (failed) {
      error_ = failed;
      break;
    }
    bytes_ += n;
  }
  // The export's next write into the pipe now fails.
  close(read_end_);
  read_end_ = -1;
}

int DescriptorCopy::error() {
  std::lock_guard<std::mutex> lock(mutex_);
  return error_;
}

int DescriptorCopy::Finish() {
  if (write_end_ >= 0) close(write_end_);
  write_end_ = -1;
  if (worker_.joinable()) worker_.join();
  return error();
}

int64_t DescriptorCopy::bytes() {
  std::lock_guard<std::mutex> lock(mutex_);
  return bytes_;
}
