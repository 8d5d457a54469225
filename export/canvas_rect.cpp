#include "export/canvas_rect.h"

#include <algorithm>
#include <cstring>

bool IsEmpty(const Rect &r) { return r.width <= 0 || r.height <= 0; }

Rect Union(const Rect &a, const Rect &b) {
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
  return Rect{left, top, right - left + 1, bottom - top + 1};
}

Rect ClearedRect(const uint8_t *shown, const uint8_t *next, int w, int h, size_t stride) {
  int left = w, right = -1, top = h, bottom = -1;
  for (int y = 0; y < h; ++y) {
    const uint8_t *a = shown + static_cast<size_t>(y) * stride;
    const uint8_t *b = next + static_cast<size_t>(y) * stride;
    // Most rows have none: a pass without branches first, which the
    // compiler vectorises.
    uint8_t any = 0;
    for (int x = 0; x < w; ++x) any |= static_cast<uint8_t>((a[x] != 0) & (b[x] == 0));
    if (!any) continue;
    int first = 0, last = w - 1;
    while (!(a[first] != 0 && b[first] == 0)) ++first;
    while (!(a[last] != 0 && b[last] == 0)) --last;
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

void CopyRect(uint8_t *to, const uint8_t *from, size_t stride, const Rect &r) {
  if (IsEmpty(r)) return;
  const size_t offset = static_cast<size_t>(r.top) * stride + static_cast<size_t>(r.left);
  for (int y = 0; y < r.height; ++y) {
    const size_t at = offset + static_cast<size_t>(y) * stride;
    std::memcpy(to + at, from + at, static_cast<size_t>(r.width));
  }
}
