// An open descriptor as the output (standard output, /dev/fd/N): the export
// writes into a pipe, and a second thread copies what comes out of it to the
// descriptor with write(2), as it comes. So the descriptor is written as the
// shell opened it: an appending file is appended to, a group's file goes on
// from where the group is, a deleted file still gets the bytes, and nothing
// is ever opened or replaced by name.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

class DescriptorCopy {
 public:
  DescriptorCopy() = default;
  ~DescriptorCopy();
  DescriptorCopy(const DescriptorCopy &) = delete;
  DescriptorCopy &operator=(const DescriptorCopy &) = delete;

  // Starts copying to `descriptor`. False, with errno set, when no pipe or
  // thread can be had.
  bool Start(int descriptor);

  // The name the export opens to write into the pipe.
  const std::string &name() const { return name_; }

  // The system's error of a failed write to the descriptor, or 0. Once a
  // write fails the pipe is closed, so the export's next write fails too.
  int error();

  // Waits until all the export wrote has reached the descriptor (the export
  // must have closed its end) and returns error().
  int Finish();

  // Bytes that reached the descriptor.
  int64_t bytes();

 private:
  void Copy();

  int descriptor_ = -1;
  int read_end_ = -1;
  int write_end_ = -1;  // kept open until Finish, so the export can open it by name
  std::string name_;
  std::thread worker_;
  std::mutex mutex_;
  int error_ = 0;
  int64_t bytes_ = 0;
};
