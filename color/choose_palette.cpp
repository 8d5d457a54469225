// The cuts: colours are summed into a lattice of 32 x 32 x 32 boxes, whose
// running sums give the weight, the sums of each channel and of squares of
// any box of the lattice in eight lookups. The box of the most squared error
// is cut, along the channel and at the place that leave its two halves the
// least error, until there are as many boxes as entries or none has error
// left. Each box's mean is then an entry, refined over the colours
// themselves: each colour goes to its nearest entry, each entry to the mean
// of its colours, for a few rounds or until nothing moves; an entry that no
// colour is nearest to moves to the colour that is farthest from its entry.
#include "color/choose_palette.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "color/palette_search.h"

namespace {

constexpr int kSide = 33;  // 32 boxes per channel and the zero row of the running sums
constexpr int kLatticeShift = 3;
constexpr int kRefineRounds = 8;
constexpr double kSettled = 0.002;

struct Point {
  double r, g, b;  // the colour, the middle of its box for dropped bits
  double weight;
};

// A counted colour as a point, `middle` the middle of its box of dropped
// bits.
inline Point PointOf(const CountedColour &c, double middle) {
  return {Channel(c.colour, 16) + middle, Channel(c.colour, 8) + middle,
          Channel(c.colour, 0) + middle, static_cast<double>(c.weight)};
}

inline double Middle(int dropped_bits) { return ((1 << dropped_bits) - 1) / 2.0; }

// Many points are refined as the means of their boxes of 4 x 4 x 4 colours,
// which move their entries as the points would where the box's points go
// to one entry, as nearly all do.
constexpr size_t kMostRefined = size_t{1} << 15;
constexpr int kMergeShift = 2;

std::vector<Point> Merged(const std::vector<CountedColour> &colours, int dropped_bits) {
  const double middle = Middle(dropped_bits);
  std::vector<Point> merged;
  if (colours.size() <= kMostRefined) {
    merged.reserve(colours.size());
    for (const CountedColour &c : colours) merged.push_back(PointOf(c, middle));
    return merged;
  }
  // The colours come by red, then green, then blue: those of one slab of
  // boxes along red follow one another, and are summed in the slab's boxes,
  // each box's in the colours' order.
  constexpr int kPerAxis = 256 >> kMergeShift;
  std::vector<Point> slab(size_t{kPerAxis} * kPerAxis, Point{0, 0, 0, 0});
  auto box = [](double v) { return static_cast<size_t>(v) >> kMergeShift; };
  for (size_t i = 0; i < colours.size();) {
    const size_t red = box(PointOf(colours[i], middle).r);
    for (; i < colours.size(); ++i) {
      const Point p = PointOf(colours[i], middle);
      if (box(p.r) != red) break;
      Point &s = slab[box(p.g) * kPerAxis + box(p.b)];
      s.r += p.weight * p.r;
      s.g += p.weight * p.g;
      s.b += p.weight * p.b;
      s.weight += p.weight;
    }
    for (Point &s : slab) {
      if (s.weight > 0)
        merged.push_back({s.r / s.weight, s.g / s.weight, s.b / s.weight, s.weight});
      s = Point{0, 0, 0, 0};
    }
  }
  return merged;
}

// The sums over a box of the lattice.
struct Moments {
  double weight = 0, r = 0, g = 0, b = 0, squares = 0;
  Moments operator-(const Moments &o) const {
    return {weight - o.weight, r - o.r, g - o.g, b - o.b, squares - o.squares};
  }
  Moments operator+(const Moments &o) const {
    return {weight + o.weight, r + o.r, g + o.g, b + o.b, squares + o.squares};
  }
  // The squared error of the box's colours around their mean.
  double Error() const { return weight > 0 ? squares - (r * r + g * g + b * b) / weight : 0; }
  // What the squared error leaves out: the larger, the less error.
  double Gain() const { return weight > 0 ? (r * r + g * g + b * b) / weight : 0; }
};

// Lattice boxes: lower bounds exclusive, upper inclusive, in 0..32.
struct Box {
  std::array<int, 3> low{0, 0, 0};
  std::array<int, 3> high{kSide - 1, kSide - 1, kSide - 1};
};

class Lattice {
 public:
  Lattice(const std::vector<CountedColour> &colours, int dropped_bits)
      : sums_(size_t{kSide} * kSide * kSide) {
    const double middle = Middle(dropped_bits);
    for (const CountedColour &c : colours) {
      const Point p = PointOf(c, middle);
      Moments &m = At(Cell(p.r), Cell(p.g), Cell(p.b));
      m.weight += p.weight;
      m.r += p.weight * p.r;
      m.g += p.weight * p.g;
      m.b += p.weight * p.b;
      m.squares += p.weight * (p.r * p.r + p.g * p.g + p.b * p.b);
    }
    // Running sums along each channel in turn.
    for (int r = 1; r < kSide; ++r)
      for (int g = 1; g < kSide; ++g)
        for (int b = 1; b < kSide; ++b) At(r, g, b) = At(r, g, b) + At(r, g, b - 1);
    for (int r = 1; r < kSide; ++r)
      for (int g = 1; g < kSide; ++g)
        for (int b = 1; b < kSide; ++b) At(r, g, b) = At(r, g, b) + At(r, g - 1, b);
    for (int r = 1; r < kSide; ++r)
      for (int g = 1; g < kSide; ++g)
        for (int b = 1; b < kSide; ++b) At(r, g, b) = At(r, g, b) + At(r - 1, g, b);
  }

  Moments Of(const Box &x) const {
    const auto &l = x.low, &h = x.high;
    return Get(h[0], h[1], h[2]) - Get(h[0], h[1], l[2]) - Get(h[0], l[1], h[2]) +
           Get(h[0], l[1], l[2]) - Get(l[0], h[1], h[2]) + Get(l[0], h[1], l[2]) +
           Get(l[0], l[1], h[2]) - Get(l[0], l[1], l[2]);
  }

 private:
  static int Cell(double v) { return (static_cast<int>(v) >> kLatticeShift) + 1; }
  Moments &At(int r, int g, int b) {
    return sums_[(static_cast<size_t>(r) * kSide + g) * kSide + b];
  }
  Moments Get(int r, int g, int b) const {
    return sums_[(static_cast<size_t>(r) * kSide + g) * kSide + b];
  }
  std::vector<Moments> sums_;
};

// Cuts `box` in two where its halves keep the least error; false when it
// holds colours of one lattice box only.
bool Cut(const Lattice &lattice, Box *box, Box *other) {
  const Moments whole = lattice.Of(*box);
  double best = -1;
  int best_axis = -1, best_at = 0;
  for (int axis = 0; axis < 3; ++axis) {
    for (int at = box->low[axis] + 1; at < box->high[axis]; ++at) {
      Box lower = *box;
      lower.high[axis] = at;
      const Moments half = lattice.Of(lower);
      if (half.weight <= 0 || half.weight >= whole.weight) continue;
      const double gain = half.Gain() + (whole - half).Gain();
      if (gain > best) {
        best = gain;
        best_axis = axis;
        best_at = at;
      }
    }
  }
  if (best_axis < 0) return false;
  *other = *box;
  box->high[best_axis] = best_at;
  other->low[best_axis] = best_at;
  return true;
}

struct Centre {
  double r, g, b;
};

std::vector<Centre> CutBoxes(const std::vector<CountedColour> &colours, int dropped_bits,
                             int wanted) {
  const Lattice lattice(colours, dropped_bits);
  std::vector<Box> boxes{Box{}};
  std::vector<double> error{lattice.Of(boxes[0]).Error()};
  while (static_cast<int>(boxes.size()) < wanted) {
    const size_t worst = std::max_element(error.begin(), error.end()) - error.begin();
    if (error[worst] <= 0) break;
    Box other;
    if (!Cut(lattice, &boxes[worst], &other)) {
      error[worst] = 0;  // one lattice box: the refinement splits it, if anything
      continue;
    }
    boxes.push_back(other);
    error[worst] = lattice.Of(boxes[worst]).Error();
    error.push_back(lattice.Of(other).Error());
  }
  std::vector<Centre> centres;
  for (const Box &x : boxes) {
    const Moments m = lattice.Of(x);
    if (m.weight > 0) centres.push_back({m.r / m.weight, m.g / m.weight, m.b / m.weight});
  }
  return centres;
}

inline uint32_t Rounded(double r, double g, double b) {
  auto c = [](double v) { return static_cast<uint32_t>(std::clamp(std::lround(v), 0L, 255L)); };
  return 0xFF000000u | c(r) << 16 | c(g) << 8 | c(b);
}

// The centres as palette entries 1..n, without repeats.
FixedPalette ToPalette(const std::vector<Centre> &centres) {
  FixedPalette p{};
  p.entries[kTransparentIndex] = 0;
  uint32_t count = 1;
  for (const Centre &c : centres) {
    const uint32_t colour = Rounded(c.r, c.g, c.b);
    if (std::find(p.entries + 1, p.entries + count, colour) == p.entries + count) {
      p.entries[count++] = colour;
    }
  }
  p.count = count;
  return p;
}

// Rounds of moving each entry to the mean of the colours nearest to it.
FixedPalette Refine(const std::vector<Point> &points, std::vector<Centre> centres) {
  FixedPalette palette = ToPalette(centres);
  std::vector<uint32_t> colours;  // as the search takes them
  colours.reserve(points.size());
  for (const Point &p : points) colours.push_back(Rounded(p.r, p.g, p.b));
  double error_before = -1;
  for (int round = 0; round < kRefineRounds; ++round) {
    const PaletteSearch search(palette, PaletteSearch::Use::kOneThread);
    const size_t n = palette.count;
    std::vector<Point> sums(n, Point{0, 0, 0, 0});
    double farthest = -1, error_now = 0;
    size_t farthest_point = 0;
    for (size_t i = 0; i < points.size(); ++i) {
      const Point &p = points[i];
      const int e = search.Search(colours[i]);
      Point &s = sums[e];
      s.r += p.weight * p.r;
      s.g += p.weight * p.g;
      s.b += p.weight * p.b;
      s.weight += p.weight;
      const uint32_t entry = palette.entries[e];
      const double dr = p.r - Channel(entry, 16), dg = p.g - Channel(entry, 8),
                   db = p.b - Channel(entry, 0);
      const double error = p.weight * (dr * dr + dg * dg + db * db);
      error_now += error;
      if (error > farthest) {
        farthest = error;
        farthest_point = i;
      }
    }
    // Rounds that gain less than this share of the error stop.
    if (error_before >= 0 && error_before - error_now <= kSettled * error_before) break;
    error_before = error_now;
    centres.clear();
    bool moved_farthest = false;
    for (size_t e = 1; e < n; ++e) {
      const Point &s = sums[e];
      if (s.weight > 0) {
        centres.push_back({s.r / s.weight, s.g / s.weight, s.b / s.weight});
      } else if (!moved_farthest && farthest > 0) {
        const Point &p = points[farthest_point];
        centres.push_back({p.r, p.g, p.b});
        moved_farthest = true;
      }
    }
    const FixedPalette next = ToPalette(centres);
    const bool same = next.count == palette.count &&
                      std::equal(next.entries, next.entries + next.count, palette.entries);
    palette = next;
    if (same) break;
  }
  return palette;
}

// Entries 1..count-1 by how long their colours are on screen, most first.
void ByTimeShown(const std::vector<Point> &points, FixedPalette *palette) {
  const PaletteSearch search(*palette, PaletteSearch::Use::kOneThread);
  std::vector<double> shown(palette->count, 0);
  for (const Point &p : points) shown[search.Search(Rounded(p.r, p.g, p.b))] += p.weight;
  std::vector<uint32_t> order(palette->count - 1);
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i + 1);
  std::stable_sort(order.begin(), order.end(),
                   [&](uint32_t a, uint32_t b) { return shown[a] > shown[b]; });
  FixedPalette sorted = *palette;
  for (size_t i = 0; i < order.size(); ++i) sorted.entries[i + 1] = palette->entries[order[i]];
  *palette = sorted;
}

}  // namespace

void ChoosePalette(const std::vector<CountedColour> &colours, int dropped_bits, int entries,
                   FixedPalette *palette) {
  const int wanted = std::clamp(entries, 2, kPaletteEntries) - 1;
  const std::vector<Point> merged = Merged(colours, dropped_bits);
  std::vector<Centre> centres;
  if (colours.size() <= static_cast<size_t>(wanted)) {
    for (const Point &p : merged) centres.push_back({p.r, p.g, p.b});
    *palette = ToPalette(centres);
  } else {
    *palette = Refine(merged, CutBoxes(colours, dropped_bits, wanted));
  }
  if (palette->count < 2) {
    palette->entries[1] = 0xFF000000u;  // no colour: black, as the fixed palette's first
    palette->count = 2;
  }
  std::fill(palette->entries + palette->count, palette->entries + kPaletteEntries, 0u);
  palette->flags = 0;
  ByTimeShown(merged, palette);
}
