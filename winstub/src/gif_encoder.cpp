#include "gif_encoder.h"

#include <gif_lib.h>

namespace winstub::internal {
namespace {

int WriteToStream(GifFileType *gif, const GifByteType *bytes, int count) {
  IStream *stream = static_cast<IStream *>(gif->UserData);
  ULONG written = 0;
  if (FAILED(stream->Write(bytes, static_cast<ULONG>(count), &written))) return 0;
  return static_cast<int>(written);
}

}  // namespace

bool WriteIndexedGif(IStream *stream, const BYTE *pixels, int width, int height, int stride,
                     const std::vector<Gdiplus::ARGB> &palette) {
  if (palette.empty()) return false;
  // A GIF colour table holds a power of two entries; unused ones stay black.
  int table_size = 2;
  int bits = 1;
  while (table_size < static_cast<int>(palette.size())) {
    table_size *= 2;
    ++bits;
  }
  ColorMapObject *colours = GifMakeMapObject(table_size, nullptr);
  if (!colours) return false;
  int transparent = -1;
  for (int i = 0; i < table_size; ++i) {
    Gdiplus::ARGB c = i < static_cast<int>(palette.size()) ? palette[i] : 0xFF000000u;
    colours->Colors[i] = GifColorType{static_cast<GifByteType>(c >> 16),
                                      static_cast<GifByteType>(c >> 8),
                                      static_cast<GifByteType>(c)};
    if (transparent < 0 && i < static_cast<int>(palette.size()) && (c >> 24) == 0) transparent = i;
  }

  int error = 0;
  GifFileType *gif = EGifOpen(stream, WriteToStream, &error);
  if (!gif) {
    GifFreeMapObject(colours);
    return false;
  }
  EGifSetGifVersion(gif, true);
  GifByteType control[4] = {
      static_cast<GifByteType>(transparent >= 0 ? 0x01 : 0x00),  // transparency flag
      0, 0,                                                      // delay
      static_cast<GifByteType>(transparent >= 0 ? transparent : 0)};
  bool ok = EGifPutScreenDesc(gif, width, height, bits, 0, colours) == GIF_OK &&
            EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, sizeof control, control) == GIF_OK &&
            EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) == GIF_OK;
  for (int y = 0; ok && y < height; ++y) {
    ok = EGifPutLine(gif, const_cast<GifByteType *>(pixels + static_cast<size_t>(y) * stride),
                     width) == GIF_OK;
  }
  GifFreeMapObject(colours);
  // Closing writes the trailer; it must run even after a failure to free the handle.
  bool closed = EGifCloseFile(gif, &error) == GIF_OK;
  return ok && closed;
}

}  // namespace winstub::internal
