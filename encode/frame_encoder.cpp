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

// Records why the call gives up; always null, for `return Fail(...)`.
BYTE *Fail(EncodeFailure *why, EncodeStep step, long status = 0) {
  *why = EncodeFailure{step, status};
  return nullptr;
}

// w x h x 4, or 0 when that does not fit the address space or a padded row
// would not fit an int.
SIZE_T IndexImageBytes(int width, int height) {
  if (width > INT_MAX - 3) return 0;
  const unsigned long long bytes =
      4ULL * static_cast<unsigned>(width) * static_cast<unsigned>(height);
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

const char *DescribeEncodeStep(EncodeStep step) {
  switch (step) {
    case EncodeStep::kNone: return "no failure";
    case EncodeStep::kNoFrame: return "no frame to encode";
    case EncodeStep::kSize: return "a frame size the encoder cannot hold";
    case EncodeStep::kStartup: return "GDI+ did not start";
    case EncodeStep::kIndexImage: return "no memory for the index image";
    case EncodeStep::kBitmap: return "GDI+ could not make the bitmap";
    case EncodeStep::kNoGifEncoder: return "GDI+ has no GIF encoder";
    case EncodeStep::kStream: return "no memory stream for the encoded frame";
    case EncodeStep::kSave: return "the GIF encoder failed";
    case EncodeStep::kLength: return "the encoded frame's length could not be read";
    case EncodeStep::kCopy: return "no memory for the encoded frame";
    case EncodeStep::kRead: return "the encoded frame could not be read back";
  }
  return "an unknown step failed";
}

bool RanOutOfMemory(const EncodeFailure &failure) {
  switch (failure.step) {
    case EncodeStep::kIndexImage:
    case EncodeStep::kCopy: return true;
    case EncodeStep::kBitmap: return failure.status == Gdiplus::OutOfMemory;
    case EncodeStep::kStream: return failure.status == 0 || failure.status == E_OUTOFMEMORY;
    default: return false;
  }
}

namespace {

// Starts GDI+ for one encoding; false, with the failure recorded, when it
// does not start.
bool StartGdiplus(GdiplusSession *session, EncodeFailure *why) {
  Gdiplus::GdiplusStartupInput startup;
  startup.GdiplusVersion = 1;
  startup.DebugEventCallback = nullptr;
  startup.SuppressBackgroundThread = FALSE;
  startup.SuppressExternalCodecs = FALSE;
  const Gdiplus::Status started = Gdiplus::GdiplusStartup(&session->token, &startup, nullptr);
  if (started != Gdiplus::Ok) {
    session->token = 0;  // nothing to shut down
    Fail(why, EncodeStep::kStartup, started);
    return false;
  }
  return true;
}

// The platform's part of an encoding, with GDI+ started: a bitmap over the
// index image, the palette, the GIF encoder into a memory stream, and the
// stream's bytes copied into a GMEM_FIXED block that the caller owns. Null,
// with the failure recorded, on any failure; everything taken is released.
BYTE *EncodeStarted(const FixedPalette *palette, uint8_t *indices, int width, int height,
                    int stride, DWORD *length, EncodeFailure *why) {
  // The wrapper lives in GDI+ memory. It is allocated here rather than by its
  // class operator new, which cannot report a failed allocation. The bitmap
  // reads the index image in place, so it is released before the image.
  void *wrapper = GdipAlloc(sizeof(Gdiplus::Bitmap));
  if (!wrapper) return Fail(why, EncodeStep::kBitmap, Gdiplus::OutOfMemory);
  std::unique_ptr<Gdiplus::Bitmap, BitmapDeleter> bitmap(
      ::new (wrapper) Gdiplus::Bitmap(width, height, stride, PixelFormat8bppIndexed, indices));
  const Gdiplus::Status created = bitmap->GetLastStatus();
  if (created != Gdiplus::Ok) return Fail(why, EncodeStep::kBitmap, created);
  bitmap->SetPalette(reinterpret_cast<const Gdiplus::ColorPalette *>(palette));

  CLSID gif_encoder;
  if (FindGifEncoder(&gif_encoder) < 0) return Fail(why, EncodeStep::kNoGifEncoder);

  HGLOBAL stream_block = GlobalAlloc(GMEM_MOVEABLE, 0);
  if (!stream_block) return Fail(why, EncodeStep::kStream);
  IStream *raw_stream = nullptr;
  const HRESULT opened = CreateStreamOnHGlobal(stream_block, TRUE, &raw_stream);
  if (opened != S_OK || !raw_stream) {
    GlobalFree(stream_block);
    return Fail(why, EncodeStep::kStream, opened);
  }
  std::unique_ptr<IStream, StreamReleaser> stream(raw_stream);  // frees stream_block

  const Gdiplus::Status saved = bitmap->Save(stream.get(), &gif_encoder, nullptr);
  if (saved != Gdiplus::Ok) return Fail(why, EncodeStep::kSave, saved);

  LARGE_INTEGER zero;
  zero.QuadPart = 0;
  ULARGE_INTEGER end;
  end.QuadPart = 0;
  const HRESULT measured = stream->Seek(zero, STREAM_SEEK_END, &end);
  if (FAILED(measured)) return Fail(why, EncodeStep::kLength, measured);
  if (end.QuadPart == 0 || end.QuadPart > 0xFFFFFFFFu) return Fail(why, EncodeStep::kLength);
  const HRESULT rewound = stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  if (FAILED(rewound)) return Fail(why, EncodeStep::kLength, rewound);
  const DWORD encoded_bytes = static_cast<DWORD>(end.QuadPart);

  GlobalBlock encoded(static_cast<BYTE *>(GlobalAlloc(GMEM_FIXED, encoded_bytes)));
  if (!encoded) return Fail(why, EncodeStep::kCopy);
  // A short read would hand back a block with garbage at its end.
  ULONG read = 0;
  const HRESULT copied = stream->Read(encoded.get(), encoded_bytes, &read);
  if (FAILED(copied)) return Fail(why, EncodeStep::kRead, copied);
  if (read != encoded_bytes) return Fail(why, EncodeStep::kRead);
  if (length) *length = encoded_bytes;
  return encoded.release();
}

}  // namespace

ULONG_PTR HoldGdiplus(EncodeFailure *failure) {
  EncodeFailure ignored;
  EncodeFailure *why = failure ? failure : &ignored;
  *why = EncodeFailure{};
  GdiplusSession held;
  if (!StartGdiplus(&held, why)) return 0;
  const ULONG_PTR token = held.token;
  held.token = 0;  // the caller's now
  return token;
}

void ReleaseGdiplus(ULONG_PTR token) {
  if (token) Gdiplus::GdiplusShutdown(token);
}

BYTE *EncodeFrame(const FixedPalette *palette, const uint8_t *pixels, int width, int height,
                  DWORD *length, int threshold, EncodeFailure *failure,
                  const PaletteSearch *chosen) {
  EncodeFailure ignored;
  EncodeFailure *why = failure ? failure : &ignored;
  *why = EncodeFailure{};
  if (!pixels || !palette) return Fail(why, EncodeStep::kNoFrame);
  // Four bytes per pixel are reserved and one used, which always leaves room
  // for rows padded to the multiple of 4 the platform's bitmaps require.
  const SIZE_T index_bytes = width > 0 && height > 0 ? IndexImageBytes(width, height) : 0;
  if (index_bytes == 0) return Fail(why, EncodeStep::kSize);

  GdiplusSession gdiplus;
  if (!StartGdiplus(&gdiplus, why)) return nullptr;
  GlobalBlock indices(static_cast<BYTE *>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, index_bytes)));
  if (!indices) return Fail(why, EncodeStep::kIndexImage);
  const int stride = IndexStride(width);
  IndexFrame(palette, pixels, width, height, threshold, indices.get(), stride, chosen);
  return EncodeStarted(palette, indices.get(), width, height, stride, length, why);
}
