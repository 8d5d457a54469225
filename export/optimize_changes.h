// What changes from one frame to the next, for the optimized export, on
// index images: the canvas a decoder shows and the next frame, both w x h,
// one byte per pixel, rows top-down and `stride` bytes apart, index 0
// transparent.
#pragma once

#include <cstddef>
#include <cstdint>

// A rectangle of pixels; empty when its width or height is 0.
struct Rect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

bool IsEmpty(const Rect &r);

// The smallest rectangle holding both; an empty one adds nothing.
Rect Union(const Rect &a, const Rect &b);

// True when every pixel of `inner` lies in `outer`; always for an empty
// `inner`.
bool Contains(const Rect &outer, const Rect &inner);

// The smallest rectangle holding every pixel whose index differs between
// `shown` and `next`; empty when none does.
Rect ChangedRect(const uint8_t *shown, const uint8_t *next, int w, int h, size_t stride);

// The smallest rectangle holding every pixel that `shown` has opaque and
// `next` has transparent: drawing never makes a pixel transparent, so only
// a disposal can clear these. Empty when there are none.
Rect ClearedRect(const uint8_t *shown, const uint8_t *next, int w, int h, size_t stride);

// Sets every pixel of `r` in `image` to `value`.
void FillRect(uint8_t *image, size_t stride, const Rect &r, uint8_t value);

// Sets every pixel of `outer` that is not in `inner` to `value`.
void FillAround(uint8_t *image, size_t stride, const Rect &outer, const Rect &inner,
                uint8_t value);

// A model of the dictionary the GIF encoder's LZW builds as it reads an
// image, for choosing the pixels whose index is free; reused from frame to
// frame.
struct LzwModel {
  static constexpr int kSlots = 8192;  // twice the codes a dictionary holds
  uint32_t keys[kSlots];               // prefix code << 8 | index, plus 1; 0: empty
  uint16_t codes[kSlots];
};

// Within `r`, chooses for each pixel of `next` that equals `shown` and is
// not transparent whether to keep its index or to write 0 (transparent: the
// canvas shows it through); every other pixel is kept. The choice follows
// `model` through the rectangle in the order the encoder reads it (left to
// right, row after row): the index that extends the string the encoder is
// matching, and otherwise 0.
bool MaskUnchanged(uint8_t *next, const uint8_t *shown, size_t stride, const Rect &r,
                   LzwModel *model);

// True when some pixel of `r` is the same, and not transparent, in `next`
// and `shown`: one MaskUnchanged may write as 0.
bool HasFreePixels(const uint8_t *next, const uint8_t *shown, size_t stride, const Rect &r);

// What the canvas shows after `next`'s rectangle `r` is drawn on it: every
// pixel of `r` that is not transparent in `next` is copied into `shown`.
void DrawRect(uint8_t *shown, const uint8_t *next, size_t stride, const Rect &r);

// The first pixel of `r` in `image`.
inline uint8_t *PixelAt(uint8_t *image, size_t stride, const Rect &r) {
  return image + static_cast<size_t>(r.top) * stride + static_cast<size_t>(r.left);
}
