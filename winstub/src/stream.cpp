// A COM memory stream over a movable global block that grows as it is written.
// Its references may be taken and dropped from any thread; reading, writing
// and seeking are for one thread at a time, as with any stream.
#include <objidl.h>

#include <atomic>
#include <cstring>
#include <new>

#include "state.h"

namespace {

using winstub::internal::BlockData;
using winstub::internal::LiveCounters;
using winstub::internal::ResizeMovable;

// Bytes are reached through a 64-bit position and a logical size, kept apart from the block's
// capacity. Release destroys the object, so it must be created with new, which the private
// destructor enforces.
class MemoryStream final : public IStream {
 public:
  // A block passed in counts as already filled: its whole size is readable from position 0, and
  // writes overwrite it before they extend it.
  MemoryStream(HGLOBAL block, bool delete_on_release)
      : block_(block), delete_on_release_(delete_on_release), size_(GlobalSize(block)) {
    ++LiveCounters().streams;
  }

  // Refuses every interface and takes no reference.
  HRESULT QueryInterface(const IID &, void **object) override {
    if (object) *object = nullptr;
    return E_FAIL;
  }
  ULONG AddRef() override { return ++references_; }
  ULONG Release() override {
    // The result is kept in a local because the counter is gone after delete this.
    ULONG left = --references_;
    if (left == 0) {
      if (delete_on_release_) GlobalFree(block_);
      --LiveCounters().streams;
      delete this;
    }
    return left;
  }

  HRESULT Read(void *buffer, ULONG bytes, ULONG *bytes_read) override {
    // A position at or past the end gives 0 rather than an unsigned wraparound, so such a read
    // succeeds with a count of 0.
    ULONGLONG available = position_ < size_ ? size_ - position_ : 0;
    ULONG count = bytes < available ? bytes : static_cast<ULONG>(available);
    if (count) std::memcpy(buffer, BlockData(block_) + position_, count);
    position_ += count;
    if (bytes_read) *bytes_read = count;
    return S_OK;
  }

  HRESULT Write(const void *buffer, ULONG bytes, ULONG *bytes_written) override {
    if (bytes_written) *bytes_written = 0;
    ULONGLONG end = position_ + bytes;
    if (end > size_) {
      if (end > GlobalSize(block_)) {
        // Doubling keeps small appends from resizing each time: with a capacity of 100, an end of
        // 101 gives 200, while an end of 300 gives 300. The cast check rejects sizes that SIZE_T
        // can't hold. Failure leaves size and position unchanged.
        ULONGLONG capacity = GlobalSize(block_) * 2;
        if (capacity < end) capacity = end;
        if (capacity != static_cast<SIZE_T>(capacity) ||
            !ResizeMovable(block_, static_cast<SIZE_T>(capacity))) {
          return E_OUTOFMEMORY;
        }
      }
      size_ = end;
    }
    // The address is fetched again here because growing may have moved the storage.
    if (bytes) std::memcpy(BlockData(block_) + position_, buffer, bytes);
    position_ = end;
    if (bytes_written) *bytes_written = bytes;
    return S_OK;
  }

  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER *new_position) override {
    LONGLONG base;
    switch (origin) {
      case STREAM_SEEK_SET: base = 0; break;
      case STREAM_SEEK_CUR: base = static_cast<LONGLONG>(position_); break;
      case STREAM_SEEK_END: base = static_cast<LONGLONG>(size_); break;
      default: return STG_E_INVALIDFUNCTION;
    }
    // A target before the start fails and leaves the position alone; one past the end is accepted
    // without growing the block.
    if (base + move.QuadPart < 0) return STG_E_INVALIDFUNCTION;
    position_ = static_cast<ULONGLONG>(base + move.QuadPart);
    if (new_position) new_position->QuadPart = position_;
    return S_OK;
  }

 private:
  ~MemoryStream() = default;

  HGLOBAL block_;
  bool delete_on_release_;
  ULONGLONG size_;  // bytes written so far (the block may be larger)
  ULONGLONG position_ = 0;
  std::atomic<ULONG> references_{1};
};

}  // namespace

HRESULT CreateStreamOnHGlobal(HGLOBAL block, BOOL delete_on_release, LPSTREAM *stream) {
  if (!stream) return E_INVALIDARG;
  *stream = nullptr;
  // Checked before anything is allocated, so an injected failure has nothing to undo.
  if (winstub::internal::FaultDue(winstub::Fault::kCreateStream)) return E_OUTOFMEMORY;
  bool own_block = false;
  if (!block) {
    block = GlobalAlloc(GMEM_MOVEABLE, 0);
    if (!block) return E_OUTOFMEMORY;
    own_block = true;
  } else if (!BlockData(block)) {
    return E_INVALIDARG;
  }
  // A block allocated here is freed with the stream even if delete_on_release is false.
  MemoryStream *created = new (std::nothrow) MemoryStream(block, delete_on_release || own_block);
  if (!created) {
    // The caller's own block stays untouched on failure, whatever delete_on_release says.
    if (own_block) GlobalFree(block);
    return E_OUTOFMEMORY;
  }
  *stream = created;
  return S_OK;
}
