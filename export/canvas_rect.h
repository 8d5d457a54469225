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

// Copies the pixels of `r` from `from` to `to`.
void CopyRect(uint8_t *to, const uint8_t *from, size_t stride, const Rect &r);

// The first pixel of `r` in `image`.
inline uint8_t *PixelAt(uint8_t *image, size_t stride, const Rect &r) {
  return image + static_cast<size_t>(r.top) * stride + static_cast<size_t>(r.left);
}
