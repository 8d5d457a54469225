#include "reader/picture_turn.h"

#include <cstdlib>
#include <cstring>

namespace {

// Matrix terms this close to 0 (1/64 in 16.16) are 0: a file's matrix may
// hold the rounding of a sine.
bool IsZero(int32_t term) { return std::abs(static_cast<int64_t>(term)) < (1 << 10); }

struct Described {
  PictureTurn turn;
  int degrees;
  bool mirrored;
};

// Every turn there is, each as a player names it.
constexpr Described kTurns[] = {
    {{false, false, false}, 0, false}, {{true, false, true}, 90, false},
    {{false, true, true}, 180, false}, {{true, true, false}, 270, false},
    {{false, true, false}, 0, true},   {{true, true, true}, 90, true},
    {{false, false, true}, 180, true}, {{true, false, false}, 270, true},
};

}  // namespace

// The matrix takes stored pixel (p, q), y downwards, to (a p + c q, b p + d q)
// on screen, moved into view.
PictureTurn TurnOfDisplayMatrix(const int32_t matrix[9]) {
  const int32_t a = matrix[0], b = matrix[1], c = matrix[3], d = matrix[4];
  if (IsZero(b) && IsZero(c) && !IsZero(a) && !IsZero(d)) return {false, a < 0, d < 0};
  if (IsZero(a) && IsZero(d) && !IsZero(b) && !IsZero(c)) return {true, b < 0, c < 0};
  return {};
}

void DescribeTurn(const PictureTurn &turn, int *degrees, bool *mirrored) {
  for (const Described &d : kTurns) {
    if (d.turn.transpose == turn.transpose && d.turn.from_right == turn.from_right &&
        d.turn.from_bottom == turn.from_bottom) {
      *degrees = d.degrees;
      *mirrored = d.mirrored;
      return;
    }
  }
}

void UprightSize(const PictureTurn &turn, int width, int height, int *upright_width,
                 int *upright_height) {
  *upright_width = turn.transpose ? height : width;
  *upright_height = turn.transpose ? width : height;
}

// Each upright row is a row or a column of the stored picture, read forward
// or backward.
void CopyTurned(const uint8_t *from, ptrdiff_t from_stride, int width, int height,
                const PictureTurn &turn, uint8_t *top, ptrdiff_t stride) {
  const size_t row = static_cast<size_t>(width) * 4;
  if (!turn.transpose && !turn.from_right) {
    const ptrdiff_t first = turn.from_bottom ? ptrdiff_t{height - 1} * from_stride : 0;
    const ptrdiff_t step = turn.from_bottom ? -from_stride : from_stride;
    if (step == stride &&
        (stride == static_cast<ptrdiff_t>(row) || -stride == static_cast<ptrdiff_t>(row))) {
      const ptrdiff_t lowest = stride < 0 ? ptrdiff_t{height - 1} * stride : 0;
      std::memcpy(top + lowest, from + first + lowest, row * height);
      return;
    }
    for (int y = 0; y < height; ++y) {
      std::memcpy(top + ptrdiff_t{y} * stride, from + first + ptrdiff_t{y} * step, row);
    }
    return;
  }
  int upright_width = 0, upright_height = 0;
  UprightSize(turn, width, height, &upright_width, &upright_height);
  // Along an upright row: across the stored one, or down the stored column.
  const ptrdiff_t along =
      turn.transpose ? (turn.from_bottom ? -from_stride : from_stride) : (turn.from_right ? -4 : 4);
  for (int y = 0; y < upright_height; ++y) {
    int x0 = 0, y0 = 0;  // the stored pixel the upright row starts at
    if (turn.transpose) {
      x0 = turn.from_right ? width - 1 - y : y;
      y0 = turn.from_bottom ? height - 1 : 0;
    } else {
      x0 = turn.from_right ? width - 1 : 0;
      y0 = turn.from_bottom ? height - 1 - y : y;
    }
    const uint8_t *in = from + ptrdiff_t{y0} * from_stride + ptrdiff_t{x0} * 4;
    uint8_t *out = top + ptrdiff_t{y} * stride;
    for (int x = 0; x < upright_width; ++x, in += along, out += 4) std::memcpy(out, in, 4);
  }
}
