#include "export/global_table.h"

#include <algorithm>
#include <iterator>

#include "gif/gif_blocks.h"

namespace {

using Order = std::vector<int>;  // palette indices, the transparent one not among them

// Colours that complete the most frames for each colour placed: each step
// places the colours one frame still lacks, whichever completes the most
// frames' sets per colour.
Order ByCompletion(const std::vector<ColourSet> &frames) {
  Order order;
  ColourSet placed;
  placed.set(kTransparentIndex);
  for (;;) {
    std::vector<ColourSet> lacks;
    for (const ColourSet &f : frames) {
      const ColourSet m = f & ~placed;
      if (m.any() && std::find(lacks.begin(), lacks.end(), m) == lacks.end()) lacks.push_back(m);
    }
    if (lacks.empty()) return order;
    size_t best = 0;
    double best_score = -1;
    for (size_t i = 0; i < lacks.size(); ++i) {
      size_t completed = 0;
      for (const ColourSet &f : frames) {
        const ColourSet m = f & ~placed;
        completed += m.any() && (m & ~lacks[i]).none();
      }
      const double score = static_cast<double>(completed) / static_cast<double>(lacks[i].count());
      if (score > best_score) {
        best = i;
        best_score = score;
      }
    }
    for (int c = 0; c < kPaletteEntries; ++c) {
      if (lacks[best][c]) order.push_back(c);
    }
    placed |= lacks[best];
  }
}

// Colours by how many frames use them.
Order ByFrames(const std::vector<ColourSet> &frames) {
  std::array<size_t, kPaletteEntries> uses{};
  ColourSet all;
  for (const ColourSet &f : frames) {
    all |= f;
    for (int c = 0; c < kPaletteEntries; ++c) uses[c] += f[c];
  }
  Order order;
  for (int c = 0; c < kPaletteEntries; ++c) {
    if (all[c] && c != kTransparentIndex) order.push_back(c);
  }
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return uses[a] > uses[b]; });
  return order;
}

// The code bits of a frame whose `colours` colours lie within the table's
// first `places` places: one place more than its colours where it needs a
// transparent index.
int CodeBits(size_t places, size_t colours, bool transparency) {
  if (transparency) places = std::max(places, colours + 1);
  return gif::MinCodeSize(gif::TableBits(places));
}

// The code bits the frames need in all: each the bits of its last colour's
// place in `order` (CodeBits).
size_t BitsNeeded(const std::vector<ColourSet> &frames, const Order &order) {
  std::array<size_t, kPaletteEntries> place{};
  for (size_t i = 0; i < order.size(); ++i) place[order[i]] = i;
  size_t bits = 0;
  for (const ColourSet &f : frames) {
    size_t places = 0, colours = 0;
    for (int c = 0; c < kPaletteEntries; ++c) {
      if (!f[c] || c == kTransparentIndex) continue;
      places = std::max(places, place[c] + 1);
      ++colours;
    }
    bits += static_cast<size_t>(CodeBits(places, colours, f[kTransparentIndex]));
  }
  return bits;
}

// How many frames take no more than `bits` code bits when their colours
// are among `places`, 2^bits of them: those whose colours all are, with a
// place to spare where they need a transparent index.
size_t FramesWithin(const std::vector<ColourSet> &frames, const ColourSet &places, int bits) {
  size_t within = 0;
  for (const ColourSet &f : frames) {
    ColourSet colours = f;
    colours.reset(kTransparentIndex);
    within += (colours & ~places).none() &&
              (!f[kTransparentIndex] || colours.count() < (size_t{1} << bits));
  }
  return within;
}

// Where the colours of `order` that fill the places of one table size
// within the next can be chosen in at most this many ways, every way is
// tried.
constexpr uint64_t kChoices = 5000;

// From the largest table size down, the colours in the first 2^bits places
// chosen among those of the next size to leave the most frames within
// those bits, where the ways to choose them are few: the order is kept
// otherwise, and where no way leaves more.
void ChooseEachSize(const std::vector<ColourSet> &frames, Order *order) {
  for (int bits = gif::TableBits(order->size()) - 1; bits >= 2; --bits) {
    const size_t inner = size_t{1} << bits;
    const size_t outer = std::min(order->size(), inner * 2);
    if (outer <= inner) continue;
    // The ways to choose `inner` of `outer`, counted without overflow.
    uint64_t ways = 1;
    for (size_t k = 1; k <= outer - inner && ways <= kChoices; ++k) ways = ways * (inner + k) / k;
    if (ways > kChoices) continue;
    auto places_of = [&](const std::vector<size_t> &pick) {
      ColourSet places;
      for (size_t i : pick) places.set((*order)[i]);
      return places;
    };
    std::vector<size_t> pick(inner), best_pick;
    for (size_t i = 0; i < inner; ++i) pick[i] = i;
    size_t best = FramesWithin(frames, places_of(pick), bits);
    best_pick = pick;
    for (;;) {
      // The next way in lexicographic order.
      size_t i = inner;
      while (i > 0 && pick[i - 1] == outer - inner + i - 1) --i;
      if (i == 0) break;
      ++pick[i - 1];
      for (size_t k = i; k < inner; ++k) pick[k] = pick[k - 1] + 1;
      const size_t within = FramesWithin(frames, places_of(pick), bits);
      if (within > best) {
        best = within;
        best_pick = pick;
      }
    }
    // The chosen colours first, in their order, then the others of the
    // next size.
    Order chosen, rest;
    for (size_t i = 0, k = 0; i < outer; ++i) {
      if (k < inner && best_pick[k] == i) {
        chosen.push_back((*order)[i]);
        ++k;
      } else {
        rest.push_back((*order)[i]);
      }
    }
    std::copy(chosen.begin(), chosen.end(), order->begin());
    std::copy(rest.begin(), rest.end(), order->begin() + static_cast<ptrdiff_t>(inner));
  }
}

// Tables of at most this many colours are improved by swaps: a swap's
// effect is worked out from the frames holding either colour.
constexpr size_t kSwapColours = 64;
constexpr int kSwapPasses = 8;

// Swaps of two colours that leave the frames needing fewer code bits in
// all, pass after pass while one does.
void ImproveBySwaps(const std::vector<ColourSet> &frames, Order *order) {
  const size_t n = order->size();
  if (n < 2 || n > kSwapColours) return;
  std::array<size_t, kPaletteEntries> place{};
  for (size_t i = 0; i < n; ++i) place[(*order)[i]] = i;
  // Each frame's colours, whether it needs a transparent index, its bits;
  // the frames holding each colour.
  struct Frame {
    std::vector<int> colours;
    bool transparency;
    int bits;
  };
  std::vector<Frame> shown;
  std::vector<std::vector<size_t>> holding(kPaletteEntries);
  auto bits_of = [&](const Frame &f) {
    size_t places = 0;
    for (int c : f.colours) places = std::max(places, place[c] + 1);
    return CodeBits(places, f.colours.size(), f.transparency);
  };
  for (const ColourSet &set : frames) {
    Frame f{{}, set[kTransparentIndex], 0};
    for (int c = 0; c < kPaletteEntries; ++c) {
      if (set[c] && c != kTransparentIndex) {
        f.colours.push_back(c);
        holding[c].push_back(shown.size());
      }
    }
    f.bits = bits_of(f);
    shown.push_back(std::move(f));
  }
  std::vector<size_t> affected;
  std::vector<int> before;
  for (int pass = 0; pass < kSwapPasses; ++pass) {
    bool improved = false;
    for (size_t i = 0; i < n; ++i) {
      for (size_t j = i + 1; j < n; ++j) {
        // Places within one table size change no frame's bits.
        if (gif::TableBits(i + 1) == gif::TableBits(j + 1)) continue;
        const int a = (*order)[i], b = (*order)[j];
        affected.clear();
        std::set_union(holding[a].begin(), holding[a].end(), holding[b].begin(),
                       holding[b].end(), std::back_inserter(affected));
        std::swap(place[a], place[b]);
        int change = 0;
        before.clear();
        for (size_t k : affected) {
          before.push_back(shown[k].bits);
          shown[k].bits = bits_of(shown[k]);
          change += shown[k].bits - before.back();
        }
        if (change < 0) {
          std::swap((*order)[i], (*order)[j]);
          improved = true;
          continue;
        }
        std::swap(place[a], place[b]);
        for (size_t k = 0; k < affected.size(); ++k) shown[affected[k]].bits = before[k];
      }
    }
    if (!improved) return;
  }
}

}  // namespace

GlobalTable MakeGlobalTable(const FixedPalette &palette, const std::vector<ColourSet> &frames,
                            bool every_colour) {
  Order order = ByCompletion(frames);
  const Order by_frames = ByFrames(frames);
  if (BitsNeeded(frames, by_frames) < BitsNeeded(frames, order)) order = by_frames;
  ChooseEachSize(frames, &order);
  ImproveBySwaps(frames, &order);

  GlobalTable table;
  table.position.fill(kNotInTable);
  auto add = [&](int c) {
    table.position[c] = static_cast<uint16_t>(table.count);
    table.colours[table.count++] = palette.entries[c];
  };
  for (int c : order) add(c);
  if (every_colour) {
    for (int c = 0; c < static_cast<int>(palette.count); ++c) {
      if (table.position[c] == kNotInTable && c != kTransparentIndex) add(c);
    }
  }
  table.bits = gif::TableBits(table.count);
  return table;
}
