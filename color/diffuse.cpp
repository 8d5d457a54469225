#include "color/diffuse.h"

#include <array>
#include <cstddef>
#include <cstring>

#include "color/diffuse_kernels.h"
#include "color/palette.h"
#include "color/simd.h"

namespace {

using namespace diffusion;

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

struct Quantised {
  uint8_t level;  // the nearest of 0, 51, ..., 255
  int8_t error;   // channel - level
};
constexpr std::array<Quantised, 256> MakeQuantised() {
  std::array<Quantised, 256> q{};
  for (int c = 0; c < 256; ++c) {
    const int level = NearestCubeLevel(c) * kCubeStep;
    q[c] = Quantised{static_cast<uint8_t>(level), static_cast<int8_t>(c - level)};
  }
  return q;
}
constexpr auto kQuantised = MakeQuantised();

inline int Clamp(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

#if VANTREL_SSE2
namespace lanes {

// Blue, green, red and alpha of one pixel as four 16-bit lanes.
inline __m128i Load(const uint8_t *pixel) {
  int32_t bytes;
  std::memcpy(&bytes, pixel, 4);
  return _mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), _mm_setzero_si128());
}

// Packing back to bytes clamps every channel to 0..255.
inline void Store(uint8_t *pixel, __m128i lanes) {
  const int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(lanes, lanes));
  std::memcpy(pixel, &bytes, 4);
}

inline void Add(uint8_t *pixel, __m128i shares) {
  Store(pixel, _mm_add_epi16(Load(pixel), shares));
}

inline __m128i Clamp(__m128i v) {
  return _mm_min_epi16(_mm_max_epi16(v, _mm_setzero_si128()), _mm_set1_epi16(255));
}

// The least channel value whose nearest cube level is `level` (1..5).
constexpr int RoundsUpTo(int level) { return kCubeStep * level - kCubeStep / 2; }
static_assert(NearestCubeLevel(RoundsUpTo(1)) == 1 && NearestCubeLevel(RoundsUpTo(1) - 1) == 0);
static_assert(kCubeLevels == 6, "Quantise compares with the five values that round up");

// Writes the nearest levels of v's colour lanes (alpha kept) to `pixel` and
// returns the errors, twice over (lanes 0-3 and 4-7); alpha's error is 0.
// The level is a step for every value rounding up to a level above 0 (26,
// 77, 128, 179, 230) that the channel reaches: five compares side by side,
// no multiply, since this lies on the path from one pixel to the next.
inline __m128i Quantise(uint8_t *pixel, __m128i v) {
  const __m128i colour_lanes = _mm_set_epi16(0, 0, 0, 0, 0, -1, -1, -1);
  const __m128i step = _mm_set1_epi16(kCubeStep);
  auto reaches = [&](int level) {
    const int16_t below = static_cast<int16_t>(RoundsUpTo(level) - 1);
    return _mm_and_si128(_mm_cmpgt_epi16(v, _mm_set1_epi16(below)), step);
  };
  const __m128i level = _mm_add_epi16(
      _mm_add_epi16(_mm_add_epi16(reaches(1), reaches(2)), _mm_add_epi16(reaches(3), reaches(4))),
      reaches(5));
  const __m128i error = _mm_and_si128(colour_lanes, _mm_sub_epi16(v, level));
  Store(pixel, _mm_sub_epi16(v, error));
  return _mm_unpacklo_epi64(error, error);
}

inline __m128i High(__m128i v) { return _mm_srli_si128(v, 8); }

}  // namespace lanes

// The kernels over one row away from the frame's edges, x = first, first +
// step, ... for `count` pixels, with the rows below that they reach. Blue,
// green, red and alpha are 16-bit lanes, so each share is a few vector
// operations for all channels, and each addition is clamped as it is made,
// in the same order as the general loop makes them. The pixels of the same
// row that receive shares are carried in registers until they are visited.

// The light kernel's taps as its row loop makes them: the next pixel, then
// behind, below and ahead in the row below.
constexpr int kLightNext = WeightAt(kLightTaps, +1, 0);
constexpr int kLightBehind = WeightAt(kLightTaps, -1, 1);
constexpr int kLightBelow = WeightAt(kLightTaps, 0, 1);
constexpr int kLightAhead = WeightAt(kLightTaps, +1, 1);
static_assert(kLightNext == 8 - 1, "the next pixel's share is 8e - e");
static_assert(kLightAhead == 1, "the share ahead below is e's own");
static_assert(kLightNext + kLightBehind + kLightBelow + kLightAhead == WeightSum(kLightTaps),
              "every tap is made");
static_assert(AllMirrored(kLightTaps));

void DiffuseLightRow(uint8_t *row, uint8_t *below, int first, int count, int step) {
  const __m128i weights_behind_below =
      _mm_set_epi16(kLightBelow, kLightBelow, kLightBelow, kLightBelow, kLightBehind, kLightBehind,
                    kLightBehind, kLightBehind);
  const __m128i rounding = _mm_set1_epi16(kLightRounding);
  uint8_t *p = row + static_cast<ptrdiff_t>(first) * 4;
  uint8_t *q = below + static_cast<ptrdiff_t>(first) * 4;
  const ptrdiff_t ahead = static_cast<ptrdiff_t>(step) * 4;
  __m128i v = lanes::Load(p);
  for (int n = 0; n < count; ++n, p += ahead, q += ahead) {
    const __m128i errors = lanes::Quantise(p, v);
    // LightShare. The share for the pixel visited next is on the path from
    // one pixel to the next: 7e by shift and subtract.
    const __m128i share_next = _mm_srai_epi16(
        _mm_add_epi16(_mm_sub_epi16(_mm_slli_epi16(errors, 3), errors), rounding), kLightShift);
    v = lanes::Clamp(_mm_add_epi16(lanes::Load(p + ahead), share_next));
    const __m128i shares_behind_below = _mm_srai_epi16(
        _mm_add_epi16(_mm_mullo_epi16(errors, weights_behind_below), rounding), kLightShift);
    const __m128i share_ahead = _mm_srai_epi16(_mm_add_epi16(errors, rounding), kLightShift);
    lanes::Add(q - ahead, shares_behind_below);
    lanes::Add(q, lanes::High(shares_behind_below));
    lanes::Add(q + ahead, share_ahead);
  }
  lanes::Store(p, v);  // visited next, holding its share
}

// The full kernel's three weights, as its row loop places them: the rows
// below are symmetric, and the current row follows the direction of travel.
constexpr int kFull7 = WeightAt(kFullTaps, +1, 0);
constexpr int kFull5 = WeightAt(kFullTaps, +2, 0);
constexpr int kFull3 = WeightAt(kFullTaps, -2, 1);
static_assert(WeightAt(kFullTaps, 0, 1) == kFull7);
static_assert(WeightAt(kFullTaps, -1, 1) == kFull5 && WeightAt(kFullTaps, +1, 1) == kFull5 &&
              WeightAt(kFullTaps, 0, 2) == kFull5);
static_assert(WeightAt(kFullTaps, +2, 1) == kFull3 && WeightAt(kFullTaps, -1, 2) == kFull3 &&
              WeightAt(kFullTaps, +1, 2) == kFull3);
static_assert(2 * kFull7 + 4 * kFull5 + 4 * kFull3 == WeightSum(kFullTaps), "every tap is made");
static_assert(MirroredInRowOnly(kFullTaps));

// FullShare, w * e / 48 truncated toward zero, for |w * e| up to the
// largest weight's share: the magnitude by reciprocal (exact in that
// range), then the sign.
constexpr int kFullReciprocal = Reciprocal16(kFullDivisor);
static_assert(IsExactReciprocal16(kFullDivisor, 0, kFull7 *kMaxError));
inline __m128i FullShares(__m128i errors, __m128i weights) {
  const __m128i product = _mm_mullo_epi16(errors, weights);
  const __m128i sign = _mm_srai_epi16(product, 15);
  const __m128i magnitude = _mm_sub_epi16(_mm_xor_si128(product, sign), sign);
  const __m128i quotient =
      _mm_mulhi_epu16(magnitude, _mm_set1_epi16(static_cast<int16_t>(kFullReciprocal)));
  return _mm_sub_epi16(_mm_xor_si128(quotient, sign), sign);
}

// The row below is written, at its distance from `row`.
// NOLINTNEXTLINE(readability-non-const-parameter)
void DiffuseFullRow(uint8_t *row, uint8_t *below, int first, int count, int step) {
  const ptrdiff_t row_bytes = below - row;
  uint8_t *p = row + static_cast<ptrdiff_t>(first) * 4;
  const ptrdiff_t ahead = static_cast<ptrdiff_t>(step) * 4;
  __m128i v = lanes::Load(p);             // the pixel being visited
  __m128i next = lanes::Load(p + ahead);  // one ahead, its shares so far added
  for (int n = 0; n < count; ++n, p += ahead) {
    const __m128i errors = lanes::Quantise(p, v);
    const __m128i shares_7_5 = FullShares(
        errors, _mm_set_epi16(kFull5, kFull5, kFull5, kFull5, kFull7, kFull7, kFull7, kFull7));
    const __m128i shares_3 = FullShares(errors, _mm_set1_epi16(kFull3));
    const __m128i shares_5 = lanes::High(shares_7_5);
    // The rows below are symmetric: left to right whatever the direction.
    uint8_t *q = p + row_bytes;
    lanes::Add(q - 8, shares_3);
    lanes::Add(q - 4, shares_5);
    lanes::Add(q, shares_7_5);
    lanes::Add(q + 4, shares_5);
    lanes::Add(q + 8, shares_3);
    q += row_bytes;
    lanes::Add(q - 4, shares_3);
    lanes::Add(q, shares_5);
    lanes::Add(q + 4, shares_3);
    v = lanes::Clamp(_mm_add_epi16(next, shares_7_5));
    next = lanes::Clamp(_mm_add_epi16(lanes::Load(p + 2 * ahead), shares_5));
  }
  lanes::Store(p, v);  // the two visited next, holding their shares
  lanes::Store(p + ahead, next);
}
#endif  // VANTREL_SSE2

// A kernel's own loop over a row's interior: row, the row below, first x,
// pixel count, direction.
using InteriorRow = void (*)(uint8_t *, uint8_t *, int, int, int);

// Serpentine rows; every pixel within reach of the frame's edges goes
// through AddErrorShare, which skips targets outside the frame, and each
// row's interior through the kernel's own loop when it has one (without
// one, every pixel takes the general path).
template <size_t kTaps>
void Diffuse(uint8_t *pixels, int width, int height, const Tap (&taps)[kTaps],
             const ShareTable<kTaps> &shares, InteriorRow interior) {
  constexpr int kReach = 2;  // taps reach at most 2 columns and 2 rows
  const ptrdiff_t row_bytes = static_cast<ptrdiff_t>(width) * 4;
  for (int y = 0; y < height; ++y) {
    const int step = (y % 2 == 0) ? 1 : -1;
    const bool has_interior = interior && y + kReach < height && width > 2 * kReach;
    int x = step > 0 ? 0 : width - 1;
    for (int n = 0; n < width; ++n, x += step) {
      if (has_interior && n == kReach) {
        // From the third pixel to the third last.
        const int count = width - 2 * kReach;
        interior(pixels + y * row_bytes, pixels + (y + 1) * row_bytes, x, count, step);
        n += count - 1;
        x += (count - 1) * step;
        continue;
      }
      uint8_t *p = pixels + y * row_bytes + static_cast<ptrdiff_t>(x) * 4;
      const Quantised qb = kQuantised[p[0]], qg = kQuantised[p[1]], qr = kQuantised[p[2]];
      p[0] = qb.level;
      p[1] = qg.level;
      p[2] = qr.level;
      for (size_t t = 0; t < kTaps; ++t) {
        const int dx = taps[t].mirrored ? taps[t].dx * step : taps[t].dx;
        const auto &share = shares[t];
        AddErrorShare(pixels, width, height, x + dx, y + taps[t].dy, share[qr.error + kMaxError],
                      share[qg.error + kMaxError], share[qb.error + kMaxError]);
      }
    }
  }
}

}  // namespace

void AddErrorShare(uint8_t *pixels, int width, int height, int x, int y, int share_r, int share_g,
                   int share_b) {
  if (x < 0 || x >= width || y < 0 || y >= height) return;
  uint8_t *p = pixels + (static_cast<size_t>(y) * width + x) * 4;
  p[0] = static_cast<uint8_t>(Clamp(p[0] + share_b));
  p[1] = static_cast<uint8_t>(Clamp(p[1] + share_g));
  p[2] = static_cast<uint8_t>(Clamp(p[2] + share_r));
}

void DiffuseError(uint8_t *pixels, int width, int height, int mode) {
  if (!pixels || width <= 0 || height <= 0) return;
#if VANTREL_SSE2
  const InteriorRow light_interior = DiffuseLightRow, full_interior = DiffuseFullRow;
#else
  const InteriorRow light_interior = nullptr, full_interior = nullptr;
#endif
  if (KernelForMode(mode) == DiffusionKernel::kLight) {
    Diffuse(pixels, width, height, kLightTaps, kLightShares, light_interior);
  } else {
    Diffuse(pixels, width, height, kFullTaps, kFullShares, full_interior);
  }
}
