// Small pieces of reading GIFs with giflib that tests and tools share.
#pragma once

#include <gif_lib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

// Reading a GIF held in memory: DGifOpen(&reader, ReadGifMemory, &error).
// The bytes and the reader must outlive the giflib handle.
struct GifMemoryReader {
  const void *data;
  size_t size;
  size_t at = 0;
};

inline int ReadGifMemory(GifFileType *gif, GifByteType *out, int count) {
  GifMemoryReader *r = static_cast<GifMemoryReader *>(gif->UserData);
  const size_t left = r->size - r->at;
  const size_t n = left < static_cast<size_t>(count) ? left : static_cast<size_t>(count);
  std::memcpy(out, static_cast<const uint8_t *>(r->data) + r->at, n);
  r->at += n;
  return static_cast<int>(n);
}

// The loop count from an application block "NETSCAPE2.0" followed by the
// sub-block 1, lo, hi among `blocks`; -1 when there is none.
inline int GifLoopCount(const ExtensionBlock *blocks, int count) {
  for (int i = 0; i + 1 < count; ++i) {
    const ExtensionBlock &app = blocks[i];
    const ExtensionBlock &data = blocks[i + 1];
    if (app.Function == APPLICATION_EXT_FUNC_CODE && app.ByteCount == 11 &&
        std::memcmp(app.Bytes, "NETSCAPE2.0", 11) == 0 && data.Function == CONTINUE_EXT_FUNC_CODE &&
        data.ByteCount == 3 && data.Bytes[0] == 1) {
      return data.Bytes[1] | data.Bytes[2] << 8;
    }
  }
  return -1;
}
