#include <gif_lib.h>

#include <cstring>

#include "support/gif_decode.h"

namespace {

struct Reader {
  const uint8_t *data;
  size_t size;
  size_t at;
};

int ReadMemory(GifFileType *gif, GifByteType *out, int count) {
  Reader *r = static_cast<Reader *>(gif->UserData);
  size_t n = r->size - r->at < static_cast<size_t>(count) ? r->size - r->at : count;
  std::memcpy(out, r->data + r->at, n);
  r->at += n;
  return static_cast<int>(n);
}

}  // namespace

bool DecodeFirstImage(const uint8_t *data, size_t size, DecodedImage *image, std::string *error) {
  Reader reader{data, size, 0};
  int code = 0;
  GifFileType *gif = DGifOpen(&reader, ReadMemory, &code);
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
  DGifCloseFile(gif, &code);
  return ok;
}
