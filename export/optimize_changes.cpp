#include "export/optimize_changes.h"

#include <algorithm>
#include <cstring>

#include "gif/gif_format.h"

bool IsEmpty(const Rect &r) { return r.width <= 0 || r.height <= 0; }

Rect Union(const Rect &a, const Rect &b) {
  // An empty Rect{} sits at 0,0 and would stretch the result: with {5,5,2,2} it would give
  // {0,0,7,7}.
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
  // Bytes between w and stride are not compared, so padding never counts as a change.
  const size_t row_bytes = static_cast<size_t>(w);
  auto row_differs = [&](int y) {
    const size_t at = static_cast<size_t>(y) * stride;
    return std::memcmp(shown + at, next + at, row_bytes) != 0;
  };
  int top = 0;
  while (top < h && !row_differs(top)) ++top;
  if (top == h) return Rect{};
  // Row `top` differs, so this search needs no bound of its own.
  int bottom = h - 1;
  while (!row_differs(bottom)) --bottom;
  // Each row only needs to be looked at outside the columns found so far.
  int left = w;
  int right = -1;
  for (int y = top; y <= bottom; ++y) {
    const uint8_t *a = shown + static_cast<size_t>(y) * stride;
    const uint8_t *b = next + static_cast<size_t>(y) * stride;
    // After a row differing at columns 4 to 6 of 10, later rows test only 0 to 3 and 9 down to 7.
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
  FillRect(image, stride, Rect{outer.left, outer.top, outer.width, inner.top - outer.top}, value);
  FillRect(image, stride, Rect{outer.left, inner_bottom, outer.width, outer_bottom - inner_bottom},
           value);
  FillRect(image, stride, Rect{outer.left, inner.top, inner.left - outer.left, inner.height},
           value);
  FillRect(image, stride, Rect{inner_right, inner.top, outer_right - inner_right, inner.height},
           value);
}

namespace {

void ClearModel(LzwModel *m, int *next_code) {
  std::memset(m->keys, 0, sizeof m->keys);
  *next_code = gif::kLzwFirstStringCode;
}

uint32_t Slot(uint32_t key) { return (key * 2654435761u >> 19) & (LzwModel::kSlots - 1); }

// The code of the string `prefix` followed by `index`, or -1.
int Find(const LzwModel *m, int prefix, uint8_t index) {
  const uint32_t key = (static_cast<uint32_t>(prefix) << 8 | index) + 1;
  for (uint32_t s = Slot(key);; s = (s + 1) & (LzwModel::kSlots - 1)) {
    if (m->keys[s] == key) return m->codes[s];
    if (m->keys[s] == 0) return -1;
  }
}

void Insert(LzwModel *m, int prefix, uint8_t index, int code) {
  const uint32_t key = (static_cast<uint32_t>(prefix) << 8 | index) + 1;
  uint32_t s = Slot(key);
  while (m->keys[s] != 0) s = (s + 1) & (LzwModel::kSlots - 1);
  m->keys[s] = key;
  m->codes[s] = static_cast<uint16_t>(code);
}

// True when the string of code `prefix` has an entry continued by `index`,
// or by 0 where the pixel is free to be 0.
bool Continues(const LzwModel *m, int prefix, uint8_t index, bool free) {
  return Find(m, prefix, index) >= 0 || (free && Find(m, prefix, 0) >= 0);
}

}  // namespace

bool MaskUnchanged(uint8_t *next, const uint8_t *shown, size_t stride, const Rect &r,
                   LzwModel *model) {
  if (IsEmpty(r)) return false;
  const size_t offset = static_cast<size_t>(r.top) * stride + static_cast<size_t>(r.left);
  bool masked = false;
  int next_code = 0;
  ClearModel(model, &next_code);
  int current = -1;  // the code of the string being matched
  for (int y = 0; y < r.height; ++y) {
    uint8_t *out = next + offset + static_cast<size_t>(y) * stride;
    const uint8_t *canvas = shown + offset + static_cast<size_t>(y) * stride;
    for (int x = 0; x < r.width; ++x) {
      const uint8_t own = out[x];
      const bool free = own == canvas[x] && own != 0;
      if (current < 0) {
        if (free) out[x] = 0;
      } else {
        const int extended = Find(model, current, own);
        const int by_zero = free ? Find(model, current, 0) : -1;
        // A string 0 extends is preferred: runs of 0 are what unchanged
        // areas hold most.
        if (by_zero >= 0) {
          out[x] = 0;
          current = by_zero;
        } else if (extended >= 0) {
          current = extended;
        } else {
          // The encoder writes the string's code here and starts a new one
          // with this pixel: 0, unless only the pixel's own index lets the
          // next pixel continue it.
          if (free) {
            const bool last = x + 1 == r.width;
            const bool own_leads =
                !last && Continues(model, own, out[x + 1], out[x + 1] == canvas[x + 1]);
            const bool zero_leads =
                !last && Continues(model, 0, out[x + 1], out[x + 1] == canvas[x + 1]);
            if (!own_leads || zero_leads) out[x] = 0;
          }
          if (next_code == gif::kLzwLastCode) {
            ClearModel(model, &next_code);
          } else {
            Insert(model, current, out[x], next_code++);
          }
          current = -1;
        }
      }
      masked = masked || out[x] != own;
      if (current < 0) current = out[x];
    }
  }
  return masked;
}

bool HasFreePixels(const uint8_t *next, const uint8_t *shown, size_t stride, const Rect &r) {
  if (IsEmpty(r)) return false;
  const size_t offset = static_cast<size_t>(r.top) * stride + static_cast<size_t>(r.left);
  for (int y = 0; y < r.height; ++y) {
    const uint8_t *a = next + offset + static_cast<size_t>(y) * stride;
    const uint8_t *b = shown + offset + static_cast<size_t>(y) * stride;
    for (int x = 0; x < r.width; ++x) {
      if (a[x] == b[x] && a[x] != 0) return true;
    }
  }
  return false;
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
