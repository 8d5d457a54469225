
/*
 * Reads a GIF from memory through giflib, which expands the whole file in one call, then copies
 * sizes, colours, indices and control values into plain structs that outlive giflib's own data.
 * The caller's animation is replaced only when that read succeeds; otherwise the error text is
 * set.
 */
#include <cstring>
#include <utility>

#include "support/gif_animation.h"
#include "support/giflib_util.h"

namespace {}  // namespace

bool DecodeAnimation(const uint8_t *data, size_t size, DecodedAnimation *animation,
                     std::string *error) {
  GifMemoryReader reader{data, size};
  int code = 0;
  GifFileType *gif = DGifOpen(&reader, ReadGifMemory, &code);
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
        // Red 0x12, green 0x34 and blue 0x56 become 0x123456.
        animation->colours.push_back(uint32_t{c.Red} << 16 | uint32_t{c.Green} << 8 | c.Blue);
      }
    }
    for (int i = 0; i < gif->ImageCount; ++i) {
      const SavedImage &image = gif->SavedImages[i];
      // Blocks that precede an image are stored with it, so a loop block at the start of the file
      // is found with the first image.
      if (i == 0) {
        animation->loop_count = GifLoopCount(image.ExtensionBlocks, image.ExtensionBlockCount);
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
      // Without a readable control block the three fields keep their -1 defaults.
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
  // Frees the rasters and colour map, so it must follow the copying and the reading of gif->Error.
  DGifCloseFile(gif, &code);
  return ok;
}
