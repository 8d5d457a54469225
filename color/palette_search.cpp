// Why the cells give the exact entry: for a cell (a box of colours) and an
// entry e, no colour of the cell is nearer to e than `low` (the distance to
// the box) nor farther than `high` (to its farthest corner). Take U, the
// least `high` of any entry: every colour of the cell has some entry within
// U, so its nearest entry, and every entry that ties it, has `low` <= U. The
// cell keeps exactly those entries, by `low` and then index; the search
// stops at the first whose `low` exceeds the best distance found, since no
// later one can be nearer or tie.
#include "color/palette_search.h"

#include "color/simd.h"

#include <algorithm>
#include <atomic>
#include <span>
#include <cstring>

namespace {

constexpr int kCellShift = 4;  // cells of 16 values per channel
constexpr int kCellSide = 1 << kCellShift;
constexpr int kCellsPerAxis = 256 / kCellSide;
constexpr int kCells = kCellsPerAxis * kCellsPerAxis * kCellsPerAxis;

inline uint32_t Squares(uint32_t a, uint32_t b) {
  const int dr = Channel(a, 16) - Channel(b, 16);
  const int dg = Channel(a, 8) - Channel(b, 8);
  const int db = Channel(a, 0) - Channel(b, 0);
  return static_cast<uint32_t>(dr * dr + dg * dg + db * db);
}

inline int CellOf(uint32_t colour) {
  return (Channel(colour, 16) >> kCellShift) * kCellsPerAxis * kCellsPerAxis +
         (Channel(colour, 8) >> kCellShift) * kCellsPerAxis + (Channel(colour, 0) >> kCellShift);
}

// From the value v to the nearest and the farthest value of [low, low + side).
inline int Nearer(int v, int low, int side) {
  return std::max(std::max(low - v, v - (low + side - 1)), 0);
}
inline int Farther(int v, int low, int side) { return std::max(v - low, low + side - 1 - v); }

constexpr int kRegionShift = 5;  // regions of 32 values per channel, 8 cells each
constexpr int kRegionsPerAxis = 256 >> kRegionShift;
constexpr int kRegions = kRegionsPerAxis * kRegionsPerAxis * kRegionsPerAxis;

inline int RegionOfCell(int c) {
  constexpr int kShift = kRegionShift - kCellShift;
  const int r = c / (kCellsPerAxis * kCellsPerAxis), g = c / kCellsPerAxis % kCellsPerAxis,
            b = c % kCellsPerAxis;
  return ((r >> kShift) * kRegionsPerAxis + (g >> kShift)) * kRegionsPerAxis + (b >> kShift);
}

}  // namespace

// Of the entries of `from`, those that can be nearest to a colour of the box
// of `side` values per channel from (r, g, b), with their bounds, by index
// as in `from`; returns how many. The bounds come from a loop over the
// channels side by side, which the compiler runs several entries at a time.
int PaletteSearch::Reaching(const Entries &from, int r, int g, int b, int side, uint8_t *index,
                            uint32_t *bound) {
  uint32_t low[kPaletteEntries];
  uint32_t within = UINT32_MAX;  // U: every colour of the box has an entry this near
  for (int i = 0; i < from.count; ++i) {
    const int er = from.red[i], eg = from.green[i], eb = from.blue[i];
    const int nr = Nearer(er, r, side), ng = Nearer(eg, g, side), nb = Nearer(eb, b, side);
    const int fr = Farther(er, r, side), fg = Farther(eg, g, side), fb = Farther(eb, b, side);
    within = std::min(within, static_cast<uint32_t>(fr * fr + fg * fg + fb * fb));
    low[i] = static_cast<uint32_t>(nr * nr + ng * ng + nb * nb);
  }
  int kept = 0;
  for (int i = 0; i < from.count; ++i) {
    if (low[i] > within) continue;
    index[kept] = from.index[i];
    bound[kept++] = low[i];
  }
  return kept;
}

PaletteSearch::PaletteSearch(const FixedPalette &palette, Use use)
    : palette_(palette),
      region_at_(kRegions, 0),
      region_count_(kRegions, -1),
      cell_at_(kCells, 0),
      made_(kCells, 0) {
  const int entries = static_cast<int>(std::min<uint32_t>(palette.count, kPaletteEntries));
  for (int i = kTransparentIndex + 1; i < entries; ++i) {
    all_index_[all_count_] = static_cast<uint8_t>(i);
    all_red_[all_count_] = static_cast<int16_t>(Channel(palette.entries[i], 16));
    all_green_[all_count_] = static_cast<int16_t>(Channel(palette.entries[i], 8));
    all_blue_[all_count_] = static_cast<int16_t>(Channel(palette.entries[i], 0));
    ++all_count_;
  }
  if (use == Use::kOneThread) return;
  for (int c = 0; c < kCells; ++c) MakeCell(c);
  region_index_ = std::vector<uint8_t>();
  region_red_ = region_green_ = region_blue_ = std::vector<int16_t>();
  found_.assign(kFoundSlots, 0);
}

// A cell's entries are found among those of its region, which holds every
// entry that can be nearest in the cell: an entry e that can be, with a
// bound to the cell within the cell's U, is at least as near the region, and
// the region's U is at least the cell's, since each corner distance to the
// region is at least that to the cell. So the cell's U, and what it keeps,
// are as they are from every entry. What either keeps goes into one block of
// memory for all, taken as it grows.
void PaletteSearch::MakeCell(int c) const {
  const int region = RegionOfCell(c);
  uint8_t index[kPaletteEntries];
  uint32_t bound[kPaletteEntries];
  if (region_count_[region] < 0) {
    constexpr int kRegionSide = 1 << kRegionShift;
    const int r = region / (kRegionsPerAxis * kRegionsPerAxis) * kRegionSide;
    const int g = region / kRegionsPerAxis % kRegionsPerAxis * kRegionSide;
    const int b = region % kRegionsPerAxis * kRegionSide;
    const Entries all{all_index_, all_red_, all_green_, all_blue_, all_count_};
    const int kept = Reaching(all, r, g, b, kRegionSide, index, bound);
    region_at_[region] = static_cast<uint32_t>(region_index_.size());
    for (int i = 0; i < kept; ++i) {
      const uint32_t e = palette_.entries[index[i]];
      region_index_.push_back(index[i]);
      region_red_.push_back(static_cast<int16_t>(Channel(e, 16)));
      region_green_.push_back(static_cast<int16_t>(Channel(e, 8)));
      region_blue_.push_back(static_cast<int16_t>(Channel(e, 0)));
    }
    region_count_[region] = static_cast<int16_t>(kept);
  }
  const uint32_t at = region_at_[region];
  const Entries from{region_index_.data() + at, region_red_.data() + at, region_green_.data() + at,
                     region_blue_.data() + at, region_count_[region]};
  const int r = (c / (kCellsPerAxis * kCellsPerAxis)) * kCellSide;
  const int g = (c / kCellsPerAxis % kCellsPerAxis) * kCellSide;
  const int b = (c % kCellsPerAxis) * kCellSide;
  const int kept = Reaching(from, r, g, b, kCellSide, index, bound);
  cell_at_[c] = static_cast<uint32_t>(candidates_.size());
  for (int i = 0; i < kept; ++i) candidates_.push_back({bound[i], index[i]});
  // By bound, then by index.
  std::sort(candidates_.begin() + cell_at_[c], candidates_.end(),
            [](const Candidate &x, const Candidate &y) {
              return x.bound != y.bound ? x.bound < y.bound : x.index < y.index;
            });
  made_[c] = static_cast<uint16_t>(kept + 1);
}

int PaletteSearch::Search(uint32_t colour) const {
  const int cell = CellOf(colour);
  if (!made_[cell]) MakeCell(cell);
  uint32_t best = UINT32_MAX;
  int best_index = kTransparentIndex + 1;
  const Candidate *candidates = candidates_.data() + cell_at_[cell];
  for (const Candidate &c : std::span(candidates, made_[cell] - 1u)) {
    if (c.bound > best) break;
    const uint32_t d = Squares(colour, palette_.entries[c.index]);
    // Candidates of one bound come by index, so a tie keeps the lower.
    if (d < best || (d == best && static_cast<int>(c.index) < best_index)) {
      best = d;
      best_index = static_cast<int>(c.index);
    }
  }
  return best_index;
}

int PaletteSearch::Nearest(uint32_t colour) const {
  if (found_.empty()) return Search(colour);
  colour &= 0xFFFFFF;
  // A slot holds a colour and its entry, which is never 0, in one word:
  // every thread that finds a colour's entry finds the same one, so the
  // word need only be read and written whole.
  std::atomic_ref<uint32_t> slot(found_[(colour * 0x9E3779B1u) >> (32 - kFoundBits)]);
  const uint32_t held = slot.load(std::memory_order_relaxed);
  if ((held >> 8) == colour && (held & 0xFF) != 0) return static_cast<int>(held & 0xFF);
  const int index = Search(colour);
  slot.store(colour << 8 | static_cast<uint32_t>(index), std::memory_order_relaxed);
  return index;
}

void PaletteSearch::MatchPixels(const uint8_t *pixels, int count, int threshold,
                                uint8_t *out) const {
  uint32_t last_colour = UINT32_MAX;  // a run of one colour is looked up once
  uint8_t last_index = 0;
#if VANTREL_SSE2
  // Alpha is 0..255, so any threshold acts like one in -1..255.
  const __m128i limit = _mm_set1_epi32(threshold < -1 ? -1 : threshold > 255 ? 255 : threshold);
#endif
  for (int x = 0; x < count; ++x, pixels += 4) {
#if VANTREL_SSE2
    // Eight transparent pixels at once, as overlays mostly are.
    if ((x & 7) == 0 && x + 8 <= count) {
      const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pixels));
      const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pixels + 16));
      const __m128i opaque = _mm_or_si128(_mm_cmpgt_epi32(_mm_srli_epi32(low, 24), limit),
                                          _mm_cmpgt_epi32(_mm_srli_epi32(high, 24), limit));
      if (_mm_movemask_epi8(opaque) == 0) {
        std::memset(out + x, kTransparentIndex, 8);
        x += 7;
        pixels += 28;
        continue;
      }
    }
#endif
    if (pixels[3] <= threshold) {
      out[x] = kTransparentIndex;
      continue;
    }
    const uint32_t colour = uint32_t{pixels[2]} << 16 | uint32_t{pixels[1]} << 8 | pixels[0];
    if (colour != last_colour) {
      last_colour = colour;
      last_index = static_cast<uint8_t>(Nearest(colour));
    }
    out[x] = last_index;
  }
}

int NearestBySquares(uint32_t colour, const FixedPalette &palette) {
  const int entries = static_cast<int>(std::min<uint32_t>(palette.count, kPaletteEntries));
  uint32_t best = UINT32_MAX;
  int best_index = kTransparentIndex + 1;
  for (int i = kTransparentIndex + 1; i < entries; ++i) {
    const uint32_t d = Squares(colour, palette.entries[i]);
    if (d < best) {
      best = d;
      best_index = i;
    }
  }
  return best_index;
}
