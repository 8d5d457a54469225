// The edited file as the host's reader holds it open for an export.
#pragma once

#include "host/filter.h"

// The host's source handle, closed by the host on every way out.
class Source {
 public:
  Source() = default;
  ~Source() { Close(); }
  Source(const Source &) = delete;
  Source &operator=(const Source &) = delete;
  // Takes `handle` (null: none), which `host` closes.
  void Reset(EXFUNC *host, AVI_FILE_HANDLE handle) {
    Close();
    host_ = host;
    handle_ = handle;
  }
  AVI_FILE_HANDLE get() const { return handle_; }
  void Close() {
    if (handle_) host_->avi_file_close(handle_);
    handle_ = nullptr;
  }

 private:
  EXFUNC *host_ = nullptr;
  AVI_FILE_HANDLE handle_ = nullptr;
};
