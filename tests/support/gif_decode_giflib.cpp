
/*
 * Has giflib unpack a GIF held in memory and copies out the first image's raster, one byte per
 * index.
 */
#include <cstring>

#include "support/gif_decode.h"
#include "support/giflib_util.h"

bool DecodeFirstImage(const uint8_t *data, size_t size, DecodedImage *image, std::string *error) {
  GifMemoryReader reader{data, size};
  int code = 0;
  GifFileType *gif = DGifOpen(&reader, ReadGifMemory, &code);
  if (!gif) {
    *error = GifErrorString(code);
    return false;
  }
  bool ok = DGifSlurp(gif) == GIF_OK && gif->ImageCount >= 1;
  if (ok) {
    const SavedImage &first = gif->SavedImages[0];
    image->width = first.ImageDesc.Width;
    image->height = first.ImageDesc.Height;
    image->indices.assign(first.RasterBits,
                          first.RasterBits + static_cast<size_t>(image->width) * image->height);
  } else {
    *error = GifErrorString(gif->Error);
  }
  // Reached whether or not the read succeeded. Closing frees giflib's raster, which is why the
  // indices were copied first.
  DGifCloseFile(gif, &code);
  return ok;
}
