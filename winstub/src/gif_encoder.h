#pragma once

#include <gdiplus.h>

#include <vector>

namespace winstub::internal {

// Writes one 8-bit indexed image as a complete single-frame GIF89a file:
// header, logical screen descriptor with the palette as global colour table,
// a graphic control extension (delay 0, transparency on the first palette
// entry whose alpha is 0), one image descriptor without a local table, the
// LZW data and the trailer. False if the palette is missing or a write fails.
bool WriteIndexedGif(IStream *stream, const BYTE *pixels, int width, int height, int stride,
                     const std::vector<Gdiplus::ARGB> &palette);

}  // namespace winstub::internal
