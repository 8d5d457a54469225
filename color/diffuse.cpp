#include "color/diffuse.h"

#include <array>
#include <cstddef>

namespace {

struct Tap {
  int dx;  // along the row; mirrored taps follow the direction of travel
  int dy;
  int weight;
  bool mirrored;
};

// Floyd-Steinberg, weights over 16.
constexpr Tap kLightTaps[] = {
    {+1, 0, 7, true}, {-1, 1, 3, true}, {0, 1, 5, true}, {+1, 1, 1, true}};

// Jarvis-Judice-Ninke, weights over 48. Only the current row follows the
// direction of travel; the rows below are symmetric. The weight-1 taps always
// round to zero (|error| <= 25) and are left out.
constexpr Tap kFullTaps[] = {
    {+1, 0, 7, true},  {+2, 0, 5, true},  {-2, 1, 3, false}, {-1, 1, 5, false},
    {0, 1, 7, false},  {+1, 1, 5, false}, {+2, 1, 3, false}, {-1, 2, 3, false},
    {0, 2, 5, false},  {+1, 2, 3, false}};

constexpr int LightShare(int weight, int error) { return (weight * error + 8) >> 4; }
constexpr int FullShare(int weight, int error) { return weight * error / 48; }

constexpr int kMaxError = 25;  // |c - nearest level| for levels 51 apart

// Per tap, the share of every possible error, so the pixel loop only looks
// shares up.
template <size_t kTaps>
using ShareTable = std::array<std::array<int8_t, 2 * kMaxError + 1>, kTaps>;

template <size_t kTaps>
constexpr ShareTable<kTaps> MakeShares(const Tap (&taps)[kTaps], int (*share)(int, int)) {
  ShareTable<kTaps> table{};
  for (size_t t = 0; t < kTaps; ++t)
    for (int e = -kMaxError; e <= kMaxError; ++e)
      table[t][e + kMaxError] = static_cast<int8_t>(share(taps[t].weight, e));
  return table;
}

constexpr ShareTable<4> kLightShares = MakeShares(kLightTaps, LightShare);
constexpr ShareTable<10> kFullShares = MakeShares(kFullTaps, FullShare);

// Clamp to 0..255 by lookup, for a channel plus a share of at most 11.
constexpr int kClampOffset = 16;
constexpr std::array<uint8_t, 256 + 2 * kClampOffset> MakeClamp() {
  std::array<uint8_t, 256 + 2 * kClampOffset> clamp{};
  for (int v = -kClampOffset; v < 256 + kClampOffset; ++v)
    clamp[v + kClampOffset] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
  return clamp;
}
constexpr auto kClamp = MakeClamp();

struct Quantised {
  uint8_t level;  // the nearest of 0, 51, ..., 255
  int8_t error;   // channel - level
};
constexpr std::array<Quantised, 256> MakeQuantised() {
  std::array<Quantised, 256> q{};
  for (int c = 0; c < 256; ++c) {
    const int level = (c + 25) / 51 * 51;
    q[c] = Quantised{static_cast<uint8_t>(level), static_cast<int8_t>(c - level)};
  }
  return q;
}
constexpr auto kQuantised = MakeQuantised();

template <size_t kTaps>
void Diffuse(uint8_t *pixels, int width, int height, const Tap (&taps)[kTaps],
             const ShareTable<kTaps> &shares) {
  // Taps reach at most 2 columns and 2 rows; pixels that far from the edges
  // take the path without bounds checks.
  constexpr int kReach = 2;
  const ptrdiff_t row_bytes = static_cast<ptrdiff_t>(width) * 4;
  for (int y = 0; y < height; ++y) {
    const int step = (y % 2 == 0) ? 1 : -1;
    ptrdiff_t offsets[kTaps];  // byte offset of each tap's target on this row
    for (size_t t = 0; t < kTaps; ++t) {
      const int dx = taps[t].mirrored ? taps[t].dx * step : taps[t].dx;
      offsets[t] = taps[t].dy * row_bytes + dx * 4;
    }
    const bool rows_below = y + kReach < height;
    int x = step > 0 ? 0 : width - 1;
    for (int n = 0; n < width; ++n, x += step) {
      uint8_t *p = pixels + y * row_bytes + static_cast<ptrdiff_t>(x) * 4;
      const Quantised qb = kQuantised[p[0]], qg = kQuantised[p[1]], qr = kQuantised[p[2]];
      p[0] = qb.level;
      p[1] = qg.level;
      p[2] = qr.level;
      if (rows_below && x >= kReach && x < width - kReach) {
        for (size_t t = 0; t < kTaps; ++t) {
          uint8_t *target = p + offsets[t];
          const auto &share = shares[t];
          target[0] = kClamp[target[0] + share[qb.error + kMaxError] + kClampOffset];
          target[1] = kClamp[target[1] + share[qg.error + kMaxError] + kClampOffset];
          target[2] = kClamp[target[2] + share[qr.error + kMaxError] + kClampOffset];
        }
      } else {
        for (size_t t = 0; t < kTaps; ++t) {
          const int dx = taps[t].mirrored ? taps[t].dx * step : taps[t].dx;
          const auto &share = shares[t];
          AddErrorShare(pixels, width, height, x + dx, y + taps[t].dy,
                        share[qr.error + kMaxError], share[qg.error + kMaxError],
                        share[qb.error + kMaxError]);
        }
      }
    }
  }
}

inline int Clamp(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

}  // namespace

void AddErrorShare(uint8_t *pixels, int width, int height, int x, int y, int share_r,
                   int share_g, int share_b) {
  if (x < 0 || x >= width || y < 0 || y >= height) return;
  uint8_t *p = pixels + (static_cast<size_t>(y) * width + x) * 4;
  p[0] = static_cast<uint8_t>(Clamp(p[0] + share_b));
  p[1] = static_cast<uint8_t>(Clamp(p[1] + share_g));
  p[2] = static_cast<uint8_t>(Clamp(p[2] + share_r));
}

void DiffuseError(uint8_t *pixels, int width, int height, int mode) {
  if (!pixels || width <= 0 || height <= 0) return;
  if (mode == kLightKernelMode) {
    Diffuse(pixels, width, height, kLightTaps, kLightShares);
  } else {
    Diffuse(pixels, width, height, kFullTaps, kFullShares);
  }
}
