// How the pictures stay those of the export written whole:
//
// `shown` is always what a decoder shows. Drawing a frame never makes a
// pixel transparent (index 0 leaves the canvas as it is), and a disposal
// clears only its own frame's rectangle. So when frame n has pixels
// transparent that the canvas shows opaque, frame n - 1, which is still
// held, gets disposal 2 ("restore to background", transparent here) over a
// rectangle that covers them; otherwise it gets disposal 1 and stays on the
// canvas. When its rectangle does not cover them, frame n - 1 is encoded
// again over the smallest rectangle holding both its changes and those
// pixels: its own picture where it changes the canvas, 0 around that (the
// canvas there already showed that picture). That needs only `shown`,
// which holds frame n - 1's picture until the disposal is applied.
//
// After the disposal, frame n is compared with `shown`: its rectangle is
// the bounding box of the pixels that differ, and inside it the pixels that
// already show the right index may be 0 (MaskUnchanged). Every pixel frame
// n has transparent is then transparent on the canvas already, so every
// pixel that differs is opaque in frame n and is drawn.
#include "export/optimized_frames.h"

#include <new>

#include "gif/gif_format.h"
#include "export/gif_splice.h"

namespace {

// Encodes the rectangle `r` of `image`; the block is only kept when the
// splice can read it, so that writing it later cannot fail.
GlobalBlock EncodeRect(const FixedPalette *palette, uint8_t *image, int stride, const Rect &r,
                       DWORD *length) {
  GlobalBlock block(
      EncodeIndexImage(palette, PixelAt(image, stride, r), r.width, r.height, stride, length));
  EncodedFrameLayout layout;
  if (block && !ReadEncodedFrame(block.get(), *length, &layout)) block.reset();
  return block;
}

// Writes the held frame with `disposal` and lets it go.
void WriteHeld(OptimizedFrames *c, uint8_t disposal, FILE *out) {
  const FramePlacement placement{static_cast<uint16_t>(c->held_rect.left),
                                 static_cast<uint16_t>(c->held_rect.top), disposal};
  if (SpliceFrame(out, c->held.get(), c->held_length, c->written == 0, c->held_delay,
                  c->loop_count, placement)) {
    ++c->written;
  }
  c->held.reset();
}

// Encodes the held frame again over `target`, which holds its rectangle's
// changes: its own picture where it changes the canvas, 0 elsewhere. The
// pixels around its changes are cleared in `shown` for this; the disposal
// clears all of `target` next anyway. False, with the frame held as it
// was, when it cannot be encoded.
bool WidenHeld(OptimizedFrames *c, const FixedPalette *palette, const Rect &target) {
  FillAround(c->shown.get(), c->stride, target, c->held_changed, 0);
  DWORD length = 0;
  GlobalBlock block = EncodeRect(palette, c->shown.get(), c->stride, target, &length);
  if (!block) return false;
  c->held = std::move(block);
  c->held_length = length;
  c->held_rect = target;
  return true;
}

}  // namespace

bool StartOptimizedFrames(int width, int height, int loop_count, OptimizedFrames *frames) {
  *frames = OptimizedFrames{};
  frames->width = width;
  frames->height = height;
  frames->stride = IndexStride(width);
  frames->loop_count = loop_count;
  // One row more than the frame: the encoder is handed rectangles inside
  // these images, and the platform may read the last row's whole stride.
  const size_t bytes = static_cast<size_t>(frames->stride) * (static_cast<size_t>(height) + 1);
  frames->shown.reset(new (std::nothrow) uint8_t[bytes]());
  frames->next.reset(new (std::nothrow) uint8_t[bytes]());
  frames->model.reset(new (std::nothrow) LzwModel);
  return frames->shown && frames->next && frames->model;
}

bool AddOptimizedFrame(OptimizedFrames *c, const FixedPalette *palette, const uint8_t *pixels,
                     int threshold, uint16_t delay_cs, FILE *out) {
  uint8_t *shown = c->shown.get();
  uint8_t *next = c->next.get();
  const size_t stride = static_cast<size_t>(c->stride);
  IndexFrame(palette, pixels, c->width, c->height, threshold, next, stride);

  const bool first = !c->held && c->written == 0;
  uint8_t disposal = gif::kDisposeKeep;
  if (c->held) {
    const Rect cleared = ClearedRect(shown, next, c->width, c->height, stride);
    if (!IsEmpty(cleared)) {
      disposal = gif::kDisposeToBackground;
      if (!Contains(c->held_rect, cleared) &&
          !WidenHeld(c, palette, Union(c->held_changed, cleared))) {
        return false;
      }
      FillRect(shown, stride, c->held_rect, 0);
    }
  }

  // The first frame is whole, so the file's screen and tables are the
  // frame's; a frame that changes nothing is one transparent pixel, so
  // every frame keeps its delay.
  const Rect whole{0, 0, c->width, c->height};
  const Rect changed = first ? whole : ChangedRect(shown, next, c->width, c->height, stride);
  const Rect rect = IsEmpty(changed) ? Rect{0, 0, 1, 1} : changed;
  if (IsEmpty(changed)) next[0] = 0;
  DWORD length = 0;
  GlobalBlock block = EncodeRect(palette, next, c->stride, rect, &length);
  if (!block) return false;
  // Which of the pixels that need not be written as 0 give the shorter data
  // depends on the picture: 0s win in dithered areas, the picture's own
  // indices where its rows repeat. So the rectangle is encoded both ways
  // when it has such pixels, and the shorter is kept.
  if (!first && HasFreePixels(next, shown, stride, rect) &&
      MaskUnchanged(next, shown, stride, rect, c->model.get())) {
    DWORD masked_length = 0;
    GlobalBlock masked = EncodeRect(palette, next, c->stride, rect, &masked_length);
    if (!masked) return false;
    if (masked_length < length) {
      block = std::move(masked);
      length = masked_length;
    }
  }

  if (c->held) WriteHeld(c, disposal, out);
  DrawRect(shown, next, stride, rect);
  c->held = std::move(block);
  c->held_length = length;
  c->held_delay = delay_cs;
  c->held_rect = rect;
  c->held_changed = changed;
  return true;
}

void FlushOptimizedFrames(OptimizedFrames *c, FILE *out) {
  // Decoders start from a clear canvas when the animation loops back to its
  // first frame, which is written whole, so the last frame's disposal does
  // not change what is shown; it is 2, as every frame of the export written
  // whole has it.
  if (c->held) WriteHeld(c, gif::kDisposeToBackground, out);
}
