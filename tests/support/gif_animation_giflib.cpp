#include <gif_lib.h>

#include <cstring>
#include <utility>

#include "support/gif_animation.h"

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

// The loop count from an application block "NETSCAPE2.0" followed by the
// sub-block 1, lo, hi; -1 when there is none.
int LoopCount(const ExtensionBlock *blocks, int count) {
  for (int i = 0; i + 1 < count; ++i) {
    const ExtensionBlock &app = blocks[i];
    const ExtensionBlock &data = blocks[i + 1];
    if (app.Function == APPLICATION_EXT_FUNC_CODE && app.ByteCount == 11 &&
        std::memcmp(app.Bytes, "NETSCAPE2.0", 11) == 0 &&
        data.Function == CONTINUE_EXT_FUNC_CODE && data.ByteCount == 3 && data.Bytes[0] == 1) {
      return data.Bytes[1] | data.Bytes[2] << 8;
    }
  }
  return -1;
}

}  // namespace

bool DecodeAnimation(const uint8_t *data, size_t size, DecodedAnimation *animation,
                     std::string *error) {
  Reader reader{data, size, 0};
  int code = 0;
  GifFileType *gif = DGifOpen(&reader, ReadMemory, &code);
  if (!gif) {
    *error = GifErrorString(code);
    return false;
  }
  const bool ok = DGifSlurp(gif) == GIF_OK;
  if (ok) {
    *animation = DecodedAnimation{};
    animation->width = gif->SWidth;
    animation->height = gif->SHeight;
    if (const ColorMapObject *map = gif->SColorMap) {
      for (int i = 0; i < map->ColorCount; ++i) {
        const GifColorType &c = map->Colors[i];
        animation->colours.push_back(uint32_t{c.Red} << 16 | uint32_t{c.Green} << 8 | c.Blue);
      }
    }
    for (int i = 0; i < gif->ImageCount; ++i) {
      const SavedImage &image = gif->SavedImages[i];
      if (i == 0) {
        animation->loop_count = LoopCount(image.ExtensionBlocks, image.ExtensionBlockCount);
      }
      DecodedFrame frame;
      frame.width = image.ImageDesc.Width;
      frame.height = image.ImageDesc.Height;
      frame.indices.assign(image.RasterBits,
                           image.RasterBits + static_cast<size_t>(frame.width) * frame.height);
      for (int b = 0; b < image.ExtensionBlockCount; ++b) {
        if (image.ExtensionBlocks[b].Function == GRAPHICS_EXT_FUNC_CODE) frame.has_control = true;
      }
      GraphicsControlBlock control;
      if (frame.has_control && DGifSavedExtensionToGCB(gif, i, &control) == GIF_OK) {
        frame.delay_cs = control.DelayTime;
        frame.disposal = control.DisposalMode;
        frame.transparent_index = control.TransparentColor;
      }
      animation->frames.push_back(std::move(frame));
    }
  } else {
    *error = GifErrorString(gif->Error);
  }
  DGifCloseFile(gif, &code);
  return ok;
}
