/*
 * Reads a GIF's palette indices through GDI+. The bytes pass through a global memory block, a
 * stream over it and a bitmap, whose rows are copied out. The bitmap is disposed of before its
 * stream is released, and both go before GdiplusShutdown.
 */
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <cstring>

#include "support/gif_decode.h"

using namespace Gdiplus;

bool DecodeFirstImage(const uint8_t *data, size_t size, DecodedImage *image, std::string *error) {
  ULONG_PTR token = 0;
  GdiplusStartupInput input;
  if (GdiplusStartup(&token, &input, nullptr) != Ok) {
    *error = "GdiplusStartup failed";
    return false;
  }
  bool ok = false;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
  IStream *stream = nullptr;
  if (block) {
    std::memcpy(GlobalLock(block), data, size);
    GlobalUnlock(block);
    // TRUE makes the stream own the block and free it on its last release, so the block is freed
    // here only when no stream was made.
    if (CreateStreamOnHGlobal(block, TRUE, &stream) != S_OK) GlobalFree(block);
  }
  GpBitmap *bitmap = nullptr;
  if (!stream) {
    *error = "no stream";
  } else if (DllExports::GdipCreateBitmapFromStream(stream, &bitmap) != Ok) {
    *error = "GDI+ could not decode the GIF";
  } else {
    UINT width = 0, height = 0;
    DllExports::GdipGetImageWidth(bitmap, &width);
    DllExports::GdipGetImageHeight(bitmap, &height);
    Rect whole(0, 0, width, height);
    BitmapData locked;
    if (DllExports::GdipBitmapLockBits(bitmap, &whole, ImageLockModeRead, PixelFormat8bppIndexed,
                                       &locked) != Ok) {
      *error = "GDI+ would not hand out 8-bit indices";
    } else {
      image->width = width;
      image->height = height;
      image->indices.resize(static_cast<size_t>(width) * height);
      // Rows are copied one by one because Stride can exceed the width: rows padded to four bytes
      // take 8 bytes for 7 pixels.
      for (UINT y = 0; y < height; ++y) {
        std::memcpy(&image->indices[y * width],
                    static_cast<const BYTE *>(locked.Scan0) + y * locked.Stride, width);
      }
      DllExports::GdipBitmapUnlockBits(bitmap, &locked);
      ok = true;
    }
    DllExports::GdipDisposeImage(bitmap);
  }
  if (stream) stream->Release();
  GdiplusShutdown(token);
  return ok;
}
