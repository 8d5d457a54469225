// One frame in, one complete single-frame GIF image out, through the
// platform's GIF encoder.
#pragma once

#include <windows.h>

#include <cstdint>

#include "color/palette.h"

// Indexes the w x h frame (B, G, R, A bytes, rows bottom-up) into `indices`
// (one byte per pixel, rows top-down, `stride_bytes` apart): 0 where alpha <=
// threshold, otherwise the palette's nearest colour. So -1 makes every pixel
// opaque and 255 or more every pixel transparent. Row padding is untouched.
void IndexFrame(const FixedPalette *palette, const uint8_t *pixels, int width, int height,
                int threshold, uint8_t *indices, size_t stride_bytes);

// Row stride of the index image: the platform's bitmaps need a multiple of 4.
constexpr int IndexStride(int width) { return (width + 3) & ~3; }

// Encodes the frame as a single-frame GIF with the fixed palette as its
// colour table and index 0 transparent. Returns a GMEM_FIXED global block the
// caller frees with GlobalFree, and stores its byte length in *length when
// given; returns null on any failure, having released everything it took.
// Starts and shuts down GDI+ itself; a missing frame never starts it.
BYTE *EncodeFrame(const FixedPalette *palette, const uint8_t *pixels, int width, int height,
                  DWORD *length, int threshold);

// Looks up the platform's encoder for "image/gif": copies its class
// identifier to *clsid and returns its position in the encoder list, or -1.
int FindGifEncoder(CLSID *clsid);
