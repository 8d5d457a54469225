// Linux stand-in for the COM memory stream the frame encoder writes into.
#pragma once

#include <windows.h>

#define STREAM_SEEK_SET 0
#define STREAM_SEEK_CUR 1
#define STREAM_SEEK_END 2

struct IUnknown {
  virtual HRESULT QueryInterface(const IID &iid, void **object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};

struct IStream : IUnknown {
  virtual HRESULT Read(void *buffer, ULONG bytes, ULONG *bytes_read) = 0;
  virtual HRESULT Write(const void *buffer, ULONG bytes, ULONG *bytes_written) = 0;
  virtual HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER *new_position) = 0;

 protected:
  ~IStream() = default;
};

typedef IStream *LPSTREAM;

// A stream over the global block `block` (a new, growable one when null).
// With delete_on_release the block is freed when the last reference goes.
HRESULT CreateStreamOnHGlobal(HGLOBAL block, BOOL delete_on_release, LPSTREAM *stream);
