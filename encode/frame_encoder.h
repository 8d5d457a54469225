// One frame in, one complete single-frame GIF image out, through the
// platform's GIF encoder.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

#include "color/palette.h"

class PaletteSearch;

// Frees a global memory block, for owning the encoder's blocks.
struct GlobalFreer {
  void operator()(void *block) const { GlobalFree(block); }
};
using GlobalBlock = std::unique_ptr<BYTE, GlobalFreer>;

// Indexes the w x h frame (B, G, R, A bytes, rows bottom-up) into `indices`
// (one byte per pixel, rows top-down, `stride_bytes` apart): 0 where alpha <=
// threshold, otherwise the palette's nearest colour. So -1 makes every pixel
// opaque and 255 or more every pixel transparent. Row padding is untouched.
// With `chosen`, a search over `palette` chosen for the clip, the nearest
// colour is the one PaletteSearch finds; otherwise it is FindNearestColor's.
void IndexFrame(const FixedPalette *palette, const uint8_t *pixels, int width, int height,
                int threshold, uint8_t *indices, size_t stride_bytes,
                const PaletteSearch *chosen = nullptr);

// Row stride of the index image: the platform's bitmaps need a multiple of 4.
constexpr int IndexStride(int width) { return (width + 3) & ~3; }

// The step at which an EncodeFrame call gave up.
enum class EncodeStep {
  kNone,          // the call succeeded
  kNoFrame,       // no frame buffer or palette
  kSize,          // a size that is not positive or does not fit memory
  kStartup,       // GdiplusStartup failed
  kIndexImage,    // no memory for the index image
  kBitmap,        // the bitmap could not be made over the index image
  kNoGifEncoder,  // the platform lists no GIF encoder
  kStream,        // no memory stream
  kSave,          // the GIF encoder failed
  kLength,        // the stream did not tell its length
  kCopy,          // no memory for the encoded frame
  kRead,          // the stream gave back less than it holds
};

// What an encoding ran into: the step, and the platform's status or result
// code from it (0 when the step has none).
struct EncodeFailure {
  EncodeStep step = EncodeStep::kNone;
  long status = 0;
};

// Encodes the frame as a single-frame GIF with `palette` (its first
// palette->count entries) as its colour table and index 0 transparent,
// indexed as IndexFrame indexes it with `chosen`. Returns a GMEM_FIXED global
// block the caller frees with GlobalFree, and stores its byte length in
// *length when given; returns null on any failure, having released everything
// it took, and stores why in *failure when given (kNone on success). Starts
// and shuts down GDI+ itself; a missing frame never starts it. Safe to call
// from several threads at once while GDI+ is held (HoldGdiplus).
BYTE *EncodeFrame(const FixedPalette *palette, const uint8_t *pixels, int width, int height,
                  DWORD *length, int threshold, EncodeFailure *failure = nullptr,
                  const PaletteSearch *chosen = nullptr);

// Holds GDI+ started for a run of encodings, so that encodings on several
// threads never see it shut down under them: call once before the first
// thread encodes and ReleaseGdiplus once every one has stopped. Each
// encoding still starts and shuts down GDI+ itself, within the hold. Returns
// the hold's token, or 0 when GDI+ did not start, with why in *failure when
// given.
ULONG_PTR HoldGdiplus(EncodeFailure *failure = nullptr);

// Ends a hold HoldGdiplus took; 0 (no hold) is ignored.
void ReleaseGdiplus(ULONG_PTR token);

// The step in a few English words, for a host's own messages.
const char *DescribeEncodeStep(EncodeStep step);

// True when the encoding gave up because memory ran out.
bool RanOutOfMemory(const EncodeFailure &failure);

// Looks up the platform's encoder for "image/gif": copies its class
// identifier to *clsid and returns its position in the encoder list, or -1.
int FindGifEncoder(CLSID *clsid);
