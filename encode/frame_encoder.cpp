#include "encode/frame_encoder.h"

#include <objidl.h>
// windows.h must come before the GDI+ header.
#include <gdiplus.h>

#include <climits>
#include <cstring>
#include <cwchar>
#include <memory>
#include <new>

namespace {

using Gdiplus::DllExports::GdipAlloc;
using Gdiplus::DllExports::GdipFree;

struct GdiplusSession {
  ULONG_PTR token = 0;
  ~GdiplusSession() {
    if (token) Gdiplus::GdiplusShutdown(token);
  }
};

struct GlobalFreer {
  void operator()(void *block) const { GlobalFree(block); }
};
using GlobalBlock = std::unique_ptr<BYTE, GlobalFreer>;

struct StreamReleaser {
  void operator()(IStream *stream) const { stream->Release(); }
};

struct GdipFreer {
  void operator()(void *block) const { GdipFree(block); }
};

// Deleting the wrapper disposes of the native image and frees the wrapper's
// GDI+ memory, as the wrapper's own delete would.
struct BitmapDeleter {
  void operator()(Gdiplus::Bitmap *bitmap) const {
    bitmap->~Bitmap();
    GdipFree(bitmap);
  }
};

// w x h x 4, or 0 when that does not fit the address space or a padded row
// would not fit an int.
SIZE_T IndexImageBytes(int width, int height) {
  if (width > INT_MAX - 3) return 0;
  const unsigned long long bytes = 4ULL * static_cast<unsigned>(width) * static_cast<unsigned>(height);
  return bytes == static_cast<SIZE_T>(bytes) ? static_cast<SIZE_T>(bytes) : 0;
}

}  // namespace

int FindGifEncoder(CLSID *clsid) {
  UINT count = 0;
  UINT size = 0;
  Gdiplus::DllExports::GdipGetImageEncodersSize(&count, &size);
  if (size == 0) return -1;
  std::unique_ptr<Gdiplus::ImageCodecInfo, GdipFreer> encoders(
      static_cast<Gdiplus::ImageCodecInfo *>(GdipAlloc(size)));
  if (!encoders) return -1;
  Gdiplus::DllExports::GdipGetImageEncoders(count, size, encoders.get());
  for (UINT i = 0; i < count; ++i) {
    if (std::wcscmp(encoders.get()[i].MimeType, L"image/gif") == 0) {
      std::memcpy(clsid, &encoders.get()[i].Clsid, sizeof(CLSID));
      return static_cast<int>(i);
    }
  }
  return -1;
}

BYTE *EncodeFrame(const FixedPalette *palette, const uint8_t *pixels, int width, int height,
                  DWORD *length, int threshold) {
  if (!pixels || !palette || width <= 0 || height <= 0) return nullptr;

  GdiplusSession gdiplus;
  Gdiplus::GdiplusStartupInput startup;
  startup.GdiplusVersion = 1;
  startup.DebugEventCallback = nullptr;
  startup.SuppressBackgroundThread = FALSE;
  startup.SuppressExternalCodecs = FALSE;
  Gdiplus::GdiplusStartup(&gdiplus.token, &startup, nullptr);

  // Four bytes per pixel are reserved and one used, which always leaves room
  // for rows padded to the multiple of 4 the platform's bitmaps require.
  const SIZE_T index_bytes = IndexImageBytes(width, height);
  if (index_bytes == 0) return nullptr;
  GlobalBlock indices(static_cast<BYTE *>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, index_bytes)));
  if (!indices) return nullptr;
  const int stride = IndexStride(width);
  IndexFrame(palette, pixels, width, height, threshold, indices.get(), stride);

  // The wrapper lives in GDI+ memory. It is allocated here rather than by its
  // class operator new, which cannot report a failed allocation. The bitmap
  // reads the index image in place, so it is released before the image.
  void *wrapper = GdipAlloc(sizeof(Gdiplus::Bitmap));
  if (!wrapper) return nullptr;
  std::unique_ptr<Gdiplus::Bitmap, BitmapDeleter> bitmap(::new (wrapper) Gdiplus::Bitmap(
      width, height, stride, PixelFormat8bppIndexed, indices.get()));
  if (bitmap->GetLastStatus() != Gdiplus::Ok) return nullptr;
  bitmap->SetPalette(reinterpret_cast<const Gdiplus::ColorPalette *>(palette));

  CLSID gif_encoder;
  if (FindGifEncoder(&gif_encoder) < 0) return nullptr;

  HGLOBAL stream_block = GlobalAlloc(GMEM_MOVEABLE, 0);
  if (!stream_block) return nullptr;
  IStream *raw_stream = nullptr;
  if (CreateStreamOnHGlobal(stream_block, TRUE, &raw_stream) != S_OK || !raw_stream) {
    GlobalFree(stream_block);
    return nullptr;
  }
  std::unique_ptr<IStream, StreamReleaser> stream(raw_stream);  // frees stream_block

  if (bitmap->Save(stream.get(), &gif_encoder, nullptr) != Gdiplus::Ok) return nullptr;

  LARGE_INTEGER zero;
  zero.QuadPart = 0;
  ULARGE_INTEGER end;
  end.QuadPart = 0;
  stream->Seek(zero, STREAM_SEEK_END, &end);
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  const DWORD encoded_bytes = static_cast<DWORD>(end.QuadPart);

  GlobalBlock encoded(static_cast<BYTE *>(GlobalAlloc(GMEM_FIXED, encoded_bytes)));
  if (!encoded) return nullptr;
  // A short read would hand back a block with garbage at its end.
  ULONG read = 0;
  if (FAILED(stream->Read(encoded.get(), encoded_bytes, &read)) || read != encoded_bytes) {
    return nullptr;
  }
  if (length) *length = encoded_bytes;
  return encoded.release();
}
