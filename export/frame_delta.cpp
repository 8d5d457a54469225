/*
 * Compares index images, one byte per pixel with 0 as transparent, to find the rectangle in which
 * the next image differs from the shown one, and edits pixels inside such rectangles. The two
 * searches only read; the fills, the masking and the drawing write in place. Masking a frame
 * before drawing it leaves the canvas as it would be without masking, since a masked pixel already
 * matches the canvas and drawing skips 0.
 */
#include "export/frame_delta.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

bool IsEmpty(const Rect &r) { return r.width <= 0 || r.height <= 0; }

Rect Union(const Rect &a, const Rect &b) {
  // An empty rectangle must not stretch the box: one at 0,0 joined with {5, 5, 2, 2} would
  // otherwise give {0, 0, 7, 7}.
  if (IsEmpty(a)) return b;
  if (IsEmpty(b)) return a;
  const int left = std::min(a.left, b.left);
  const int top = std::min(a.top, b.top);
  const int right = std::max(a.left + a.width, b.left + b.width);
  const int bottom = std::max(a.top + a.height, b.top + b.height);
  return Rect{left, top, right - left, bottom - top};
}

bool Contains(const Rect &outer, const Rect &inner) {
  if (IsEmpty(inner)) return true;
  return inner.left >= outer.left && inner.top >= outer.top &&
         inner.left + inner.width <= outer.left + outer.width &&
         inner.top + inner.height <= outer.top + outer.height;
}

Rect ChangedRect(const uint8_t *shown, const uint8_t *next, int w, int h, size_t stride) {
  const size_t row_bytes = static_cast<size_t>(w);
  auto row_differs = [&](int y) {
    const size_t at = static_cast<size_t>(y) * stride;
    return std::memcmp(shown + at, next + at, row_bytes) != 0;
  };
  int top = 0;
  while (top < h && !row_differs(top)) ++top;
  if (top == h) return Rect{};
  // Needs no bound of its own, as row `top` differs and stops the loop there at the latest.
  int bottom = h - 1;
  while (!row_differs(bottom)) --bottom;
  // Each row only needs to be looked at outside the columns found so far.
  int left = w;
  int right = -1;
  for (int y = top; y <= bottom; ++y) {
    const uint8_t *a = shown + static_cast<size_t>(y) * stride;
    const uint8_t *b = next + static_cast<size_t>(y) * stride;
    for (int x = 0; x < left; ++x) {
      if (a[x] != b[x]) {
        left = x;
        break;
      }
    }
    for (int x = w - 1; x > right; --x) {
      if (a[x] != b[x]) {
        right = x;
        break;
      }
    }
  }
  // With changes at columns 3 and 6 only, left is 3, right is 6 and the width 4.
  return Rect{left, top, right - left + 1, bottom - top + 1};
}

// Bounds the pixels that go from a colour to 0, which DrawRect cannot bring about because it skips
// 0.
Rect ClearedRect(const uint8_t *shown, const uint8_t *next, int w, int h, size_t stride) {
  int left = w, right = -1, top = h, bottom = -1;
  for (int y = 0; y < h; ++y) {
    const uint8_t *a = shown + static_cast<size_t>(y) * stride;
    const uint8_t *b = next + static_cast<size_t>(y) * stride;
    int first = -1, last = -1;
    for (int x = 0; x < w; ++x) {
      if (a[x] != 0 && b[x] == 0) {
        if (first < 0) first = x;
        last = x;
      }
    }
    if (first < 0) continue;
    left = std::min(left, first);
    right = std::max(right, last);
    top = std::min(top, y);
    bottom = y;
  }
  if (bottom < 0) return Rect{};
  return Rect{left, top, right - left + 1, bottom - top + 1};
}

void FillRect(uint8_t *image, size_t stride, const Rect &r, uint8_t value) {
  if (IsEmpty(r)) return;
  for (int y = 0; y < r.height; ++y) {
    std::memset(PixelAt(image, stride, r) + static_cast<size_t>(y) * stride, value,
                static_cast<size_t>(r.width));
  }
}

void FillAround(uint8_t *image, size_t stride, const Rect &outer, const Rect &inner,
                uint8_t value) {
  if (IsEmpty(inner)) {
    FillRect(image, stride, outer, value);
    return;
  }
  const int inner_bottom = inner.top + inner.height;
  const int outer_bottom = outer.top + outer.height;
  const int inner_right = inner.left + inner.width;
  const int outer_right = outer.left + outer.width;
  // The strips above and below take the full outer width, the side ones only the inner height, so
  // none overlap. `inner` must lie within `outer`; where their edges meet, the strip is empty and
  // FillRect skips it.
  FillRect(image, stride, Rect{outer.left, outer.top, outer.width, inner.top - outer.top}, value);
  FillRect(image, stride, Rect{outer.left, inner_bottom, outer.width, outer_bottom - inner_bottom},
           value);
  FillRect(image, stride, Rect{outer.left, inner.top, inner.left - outer.left, inner.height},
           value);
  FillRect(image, stride, Rect{inner_right, inner.top, outer_right - inner_right, inner.height},
           value);
}

void MaskUnchanged(uint8_t *next, const uint8_t *shown, size_t stride, const Rect &r) {
  if (IsEmpty(r)) return;
  const size_t offset = static_cast<size_t>(r.top) * stride + static_cast<size_t>(r.left);
  // Nothing is written before the first pixel, so an unchanged one starts 0s.
  int previous = -1;
  for (int y = 0; y < r.height; ++y) {
    uint8_t *out = next + offset + static_cast<size_t>(y) * stride;
    const uint8_t *canvas = shown + offset + static_cast<size_t>(y) * stride;
    for (int x = 0; x < r.width; ++x) {
      // A pixel equal to the one written before it keeps its index, so that the run goes on. Next
      // 5 5 7 over canvas 9 5 7 becomes 5 5 0. `previous` carries over from one row's end to the
      // next row's start.
      if (out[x] == canvas[x] && out[x] != previous) out[x] = 0;
      previous = out[x];
    }
  }
}

void DrawRect(uint8_t *shown, const uint8_t *next, size_t stride, const Rect &r) {
  if (IsEmpty(r)) return;
  const size_t offset = static_cast<size_t>(r.top) * stride + static_cast<size_t>(r.left);
  for (int y = 0; y < r.height; ++y) {
    uint8_t *canvas = shown + offset + static_cast<size_t>(y) * stride;
    const uint8_t *drawn = next + offset + static_cast<size_t>(y) * stride;
    for (int x = 0; x < r.width; ++x) {
      if (drawn[x] != 0) canvas[x] = drawn[x];
    }
  }
}
