// Why this equals the plain scan (distance 16 * max + sum of the channel
// distances, ties to the later index):
// - The cube entry with each channel rounded to its nearest level has the
//   least distance among cube entries, and no other cube entry ties it:
//   levels are an odd step apart, so each channel's nearest level is
//   unique, and any other choice makes that channel's distance, and the
//   sum, strictly larger.
// - Entries 9-17 and 39 repeat cube colours at lower indices, so they never
//   win: the cube entry is as near and comes later.
// - That leaves the grey ramp (18-38) and entries 1-8. Both come before the
//   cube, so they win only when strictly nearer, and entries 1-8 only when
//   strictly nearer than the ramp too.
// - Entries 1-7 are the colours of 0 and kHalf per channel but black, so the
//   nearest of them takes in each channel the nearer of 0 and kHalf (kHalf
//   on a tie: its index is the later one). Where that would be black, black
//   itself, later in the cube, is as near, so none of them wins.
#include "color/fixed_match.h"

#include <cstddef>
#include <cstring>

#include "color/fixed_match_facts.h"
#include "color/simd.h"

namespace {

using namespace fixed_match;

struct Tables {
  uint8_t level[256];             // nearest cube level 0..5
  uint8_t cube_distance[256];     // to that level
  uint8_t classic_distance[256];  // to the nearest of 0, kHalf, kSilver
};

constexpr Tables MakeTables() {
  Tables t{};
  for (int c = 0; c < 256; ++c) {
    const int level = NearestCubeLevel(c);
    const int cube = kCubeStep * level;
    t.level[c] = static_cast<uint8_t>(level);
    t.cube_distance[c] = static_cast<uint8_t>(c > cube ? c - cube : cube - c);
    const int to_half = c > kHalf ? c - kHalf : kHalf - c;
    const int to_silver = c > kSilver ? c - kSilver : kSilver - c;
    const int nearest = c < to_half ? c : to_half;
    t.classic_distance[c] = static_cast<uint8_t>(nearest < to_silver ? nearest : to_silver);
  }
  return t;
}

constexpr Tables kTables = MakeTables();

inline int Abs(int v) { return v < 0 ? -v : v; }
inline int Max3(int a, int b, int c) {
  const int m = a > b ? a : b;
  return m > c ? m : c;
}
inline int Min3(int a, int b, int c) {
  const int m = a < b ? a : b;
  return m < c ? m : c;
}
inline int Distance(int dr, int dg, int db) { return 16 * Max3(dr, dg, db) + dr + dg + db; }

inline int GreyDistance(int r, int g, int b, int ramp) {
  const int v = GreyRampValue(ramp);
  return Distance(Abs(r - v), Abs(g - v), Abs(b - v));
}

}  // namespace

bool IsFixedPalette(const FixedPalette *palette) {
  static const FixedPalette fixed = [] {
    FixedPalette p;
    BuildPalette(&p);
    return p;
  }();
  return std::memcmp(palette, &fixed, sizeof fixed) == 0;
}

int MatchFixedColor(uint32_t colour) {
  const int r = (colour >> 16) & 0xFF;
  const int g = (colour >> 8) & 0xFF;
  const int b = colour & 0xFF;

  const int dr = kTables.cube_distance[r];
  const int dg = kTables.cube_distance[g];
  const int db = kTables.cube_distance[b];
  int best_distance = Distance(dr, dg, db);
  int best_index = CubeIndex(kTables.level[r], kTables.level[g], kTables.level[b]);

  // Any grey v is at least half the spread away in the channel farthest
  // from it, and the three distances add up to at least the spread.
  const int high = Max3(r, g, b);
  const int low = Min3(r, g, b);
  const int spread = high - low;
  if (16 * ((spread + 1) / 2) + spread < best_distance) {
    // The distance to grey v is least at the middle of the channels' range
    // and grows away from it, so the nearest ramp step is one of the two
    // around that middle; the later one wins a tie.
    const int sum = high + low;
    const int below = (sum >= kMiddleOffset ? sum - kMiddleOffset : 0) / kMiddleDivisor;
    const int step_low = below < kLastRampStep ? below : kLastRampStep;
    const int step_high = below + 1 < kLastRampStep ? below + 1 : kLastRampStep;
    const int d_low = GreyDistance(r, g, b, step_low);
    const int d_high = GreyDistance(r, g, b, step_high);
    const int ramp = d_high <= d_low ? step_high : step_low;
    const int d = d_high <= d_low ? d_high : d_low;
    if (d < best_distance) {
      best_distance = d;
      best_index = kGreyRampFirst + ramp;
    }
  }

  // Entries 1-8 are no nearer than each channel's nearest of 0, kHalf and
  // kSilver, which is mostly far enough to settle it.
  if (Distance(kTables.classic_distance[r], kTables.classic_distance[g],
               kTables.classic_distance[b]) >= best_distance) {
    return best_index;
  }
  // Silver, then entries 1-7, each before every entry found so far.
  const int silver = Distance(Abs(r - kSilver), Abs(g - kSilver), Abs(b - kSilver));
  if (silver < best_distance) {
    best_distance = silver;
    best_index = kSilverIndex;
  }
  const int hr = Abs(r - kHalf);
  const int hg = Abs(g - kHalf);
  const int hb = Abs(b - kHalf);
  if (Distance(hr < r ? hr : r, hg < g ? hg : g, hb < b ? hb : b) < best_distance) {
    best_index = kClassicFirst - 1 + (hr <= r ? 1 : 0) + (hg <= g ? 2 : 0) + (hb <= b ? 4 : 0);
  }
  return best_index;
}

#if VANTREL_SSE2
namespace {

inline __m128i Abs16(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }

inline __m128i Distance16(__m128i dr, __m128i dg, __m128i db) {
  const __m128i largest = _mm_max_epi16(_mm_max_epi16(dr, dg), db);
  return _mm_add_epi16(_mm_slli_epi16(largest, 4), _mm_add_epi16(_mm_add_epi16(dr, dg), db));
}

inline __m128i Select16(__m128i mask, __m128i yes, __m128i no) {
  return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// Distance to grey ramp step `step`.
inline __m128i GreyDistance16(__m128i r, __m128i g, __m128i b, __m128i step) {
  const __m128i v = _mm_add_epi16(_mm_mullo_epi16(step, _mm_set1_epi16(kGreyRampStep)),
                                  _mm_set1_epi16(kGreyRampStart));
  return Distance16(Abs16(_mm_sub_epi16(r, v)), Abs16(_mm_sub_epi16(g, v)),
                    Abs16(_mm_sub_epi16(b, v)));
}

// One channel of eight pixels as 16-bit lanes, in pixel order.
inline __m128i Channel16(__m128i low, __m128i high, int shift) {
  const __m128i mask = _mm_set1_epi32(0xFF);
  return _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(low, shift), mask),
                         _mm_and_si128(_mm_srli_epi32(high, shift), mask));
}

// Indexes as many whole groups of eight pixels as `count` holds; returns how
// many pixels that was.
int MatchEightAtATime(const uint8_t *pixels, int count, int threshold, uint8_t *out) {
  // Alpha is 0..255, so any threshold acts like one in -1..255.
  const int clamped = threshold < -1 ? -1 : threshold > 255 ? 255 : threshold;
  const __m128i limit = _mm_set1_epi16(static_cast<int16_t>(clamped));
  int x = 0;
  for (; x + 8 <= count; x += 8) {
    const __m128i low =
        _mm_loadu_si128(reinterpret_cast<const __m128i *>(pixels + ptrdiff_t{4} * x));
    const __m128i high =
        _mm_loadu_si128(reinterpret_cast<const __m128i *>(pixels + ptrdiff_t{4} * x + 16));
    const __m128i opaque = _mm_cmpgt_epi16(Channel16(low, high, 24), limit);
    if (_mm_movemask_epi8(opaque) == 0) {  // all transparent, as overlays mostly are
      _mm_storel_epi64(reinterpret_cast<__m128i *>(out + x), _mm_setzero_si128());
      continue;
    }
    const __m128i b = Channel16(low, high, 0);
    const __m128i g = Channel16(low, high, 8);
    const __m128i r = Channel16(low, high, 16);

    // The nearest cube level, NearestCubeLevel by reciprocal.
    const __m128i half_step = _mm_set1_epi16(kCubeStep / 2);
    const __m128i reciprocal = _mm_set1_epi16(static_cast<int16_t>(kLevelReciprocal));
    const __m128i lr = _mm_mulhi_epu16(_mm_add_epi16(r, half_step), reciprocal);
    const __m128i lg = _mm_mulhi_epu16(_mm_add_epi16(g, half_step), reciprocal);
    const __m128i lb = _mm_mulhi_epu16(_mm_add_epi16(b, half_step), reciprocal);
    const __m128i step = _mm_set1_epi16(kCubeStep);
    const __m128i cube_distance = Distance16(Abs16(_mm_sub_epi16(r, _mm_mullo_epi16(lr, step))),
                                             Abs16(_mm_sub_epi16(g, _mm_mullo_epi16(lg, step))),
                                             Abs16(_mm_sub_epi16(b, _mm_mullo_epi16(lb, step))));
    const __m128i cube_index =
        _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(lr, _mm_set1_epi16(kCubeLevels * kCubeLevels)),
                                    _mm_mullo_epi16(lg, _mm_set1_epi16(kCubeLevels))),
                      _mm_add_epi16(lb, _mm_set1_epi16(kColourCubeFirst)));

    // The nearest grey, exactly: the distance to grey v is least at the
    // middle of the channels' range and grows away from it, so the best ramp
    // step is one of the two around that middle (the later one on a tie).
    const __m128i high_channel = _mm_max_epi16(_mm_max_epi16(r, g), b);
    const __m128i low_channel = _mm_min_epi16(_mm_min_epi16(r, g), b);
    const __m128i last_step = _mm_set1_epi16(kLastRampStep);
    // (high + low - 2 start) / (2 step) as the scalar matcher has it, by
    // reciprocal.
    const __m128i below = _mm_mulhi_epu16(
        _mm_max_epi16(
            _mm_sub_epi16(_mm_add_epi16(high_channel, low_channel), _mm_set1_epi16(kMiddleOffset)),
            _mm_setzero_si128()),
        _mm_set1_epi16(static_cast<int16_t>(kMiddleReciprocal)));
    const __m128i step_low = _mm_min_epi16(below, last_step);
    const __m128i step_high = _mm_min_epi16(_mm_add_epi16(below, _mm_set1_epi16(1)), last_step);
    const __m128i grey_low = GreyDistance16(r, g, b, step_low);
    const __m128i grey_high = GreyDistance16(r, g, b, step_high);
    const __m128i take_high =
        _mm_cmpgt_epi16(grey_low, _mm_sub_epi16(grey_high, _mm_set1_epi16(1)));
    const __m128i grey_distance = Select16(take_high, grey_high, grey_low);
    const __m128i grey_index =
        _mm_add_epi16(Select16(take_high, step_high, step_low), _mm_set1_epi16(kGreyRampFirst));
    const __m128i grey_wins = _mm_cmpgt_epi16(cube_distance, grey_distance);
    const __m128i best_distance = Select16(grey_wins, grey_distance, cube_distance);
    const __m128i best_index = Select16(grey_wins, grey_index, cube_index);

    // Silver, then entries 1-7, each before every entry found so far.
    const __m128i silver_grey = _mm_set1_epi16(kSilver);
    const __m128i silver =
        Distance16(Abs16(_mm_sub_epi16(r, silver_grey)), Abs16(_mm_sub_epi16(g, silver_grey)),
                   Abs16(_mm_sub_epi16(b, silver_grey)));
    const __m128i silver_wins = _mm_cmpgt_epi16(best_distance, silver);
    const __m128i nearest = Select16(silver_wins, silver, best_distance);
    __m128i indices = Select16(silver_wins, _mm_set1_epi16(kSilverIndex), best_index);
    const __m128i half = _mm_set1_epi16(kHalf);
    const __m128i hr = Abs16(_mm_sub_epi16(r, half));
    const __m128i hg = Abs16(_mm_sub_epi16(g, half));
    const __m128i hb = Abs16(_mm_sub_epi16(b, half));
    const __m128i nr = _mm_min_epi16(r, hr);
    const __m128i ng = _mm_min_epi16(g, hg);
    const __m128i nb = _mm_min_epi16(b, hb);
    // A channel's bit is set where kHalf is at least as near as 0.
    const __m128i half_bits =
        _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_cmpeq_epi16(nr, hr), _mm_set1_epi16(1)),
                                  _mm_and_si128(_mm_cmpeq_epi16(ng, hg), _mm_set1_epi16(2))),
                     _mm_and_si128(_mm_cmpeq_epi16(nb, hb), _mm_set1_epi16(4)));
    indices = Select16(_mm_cmpgt_epi16(nearest, Distance16(nr, ng, nb)),
                       _mm_add_epi16(half_bits, _mm_set1_epi16(kClassicFirst - 1)), indices);
    indices = _mm_and_si128(indices, opaque);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(out + x), _mm_packus_epi16(indices, indices));
  }
  return x;
}

}  // namespace
#endif  // VANTREL_SSE2

void MatchFixedPixels(const uint8_t *pixels, int count, int threshold, uint8_t *out) {
#if VANTREL_SSE2
  int x = MatchEightAtATime(pixels, count, threshold, out);
#else
  int x = 0;
#endif
  for (; x < count; ++x) {
    const uint8_t *p = pixels + ptrdiff_t{4} * x;
    out[x] = p[3] > threshold ? static_cast<uint8_t>(MatchFixedColor(uint32_t{p[2]} << 16 |
                                                                     uint32_t{p[1]} << 8 | p[0]))
                              : kTransparentIndex;
  }
}
