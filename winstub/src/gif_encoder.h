#pragma once

#include <gdiplus.h>

#include <cstdint>
#include <vector>

namespace winstub::internal {

// Builds one 8-bit indexed image as a complete single-frame GIF89a file in
// *file (replacing its contents): header, logical screen descriptor with the
// palette padded to a power of two entries as global colour table, a graphic
// control extension (delay 0, transparency on the first palette entry whose
// alpha is 0), one image descriptor without a local table, the LZW data in
// sub-blocks and the trailer. Rows are `stride` bytes apart, top-down. False,
// with *file unspecified, if the palette is empty or holds more than 256
// entries, or a side is outside 1..65535 (a GIF stores 16-bit sizes), or
// stride is less than width. Throws std::bad_alloc when memory runs out.
bool BuildIndexedGif(const BYTE *pixels, int width, int height, int stride,
                     const std::vector<Gdiplus::ARGB> &palette, std::vector<uint8_t> *file);

// Writes the file BuildIndexedGif makes to `stream` in one write. False if
// it cannot be built, memory runs out, or the stream fails or takes fewer
// bytes than given.
bool WriteIndexedGif(IStream *stream, const BYTE *pixels, int width, int height, int stride,
                     const std::vector<Gdiplus::ARGB> &palette);

}  // namespace winstub::internal
