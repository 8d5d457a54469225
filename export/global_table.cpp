#include "export/global_table.h"

#include <algorithm>

#include "gif/gif_blocks.h"

namespace {

using Order = std::vector<int>;  // palette indices, the transparent one first

// Colours that complete the most frames for each colour placed: each step
// places the colours one frame still lacks, whichever completes the most
// frames' sets per colour.
Order ByCompletion(const std::vector<ColourSet> &frames) {
  Order order{kTransparentIndex};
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
  order.insert(order.begin(), kTransparentIndex);
  return order;
}

// The code bits the frames need in all, each as many as its last colour's
// place in `order` takes.
size_t BitsNeeded(const std::vector<ColourSet> &frames, const Order &order) {
  std::array<size_t, kPaletteEntries> place{};
  for (size_t i = 0; i < order.size(); ++i) place[order[i]] = i;
  size_t bits = 0;
  for (const ColourSet &f : frames) {
    size_t last = 0;
    for (int c = 0; c < kPaletteEntries; ++c) {
      if (f[c]) last = std::max(last, place[c]);
    }
    bits += gif::TableBits(last + 1);
  }
  return bits;
}

}  // namespace

GlobalTable MakeGlobalTable(const FixedPalette &palette, const std::vector<ColourSet> &frames,
                            bool every_colour) {
  Order order = ByCompletion(frames);
  const Order by_frames = ByFrames(frames);
  if (BitsNeeded(frames, by_frames) < BitsNeeded(frames, order)) order = by_frames;

  GlobalTable table;
  table.position.fill(kNotInTable);
  auto add = [&](int c) {
    table.position[c] = static_cast<uint16_t>(table.count);
    table.colours[table.count++] = palette.entries[c];
  };
  for (int c : order) add(c);
  if (every_colour) {
    for (int c = 0; c < static_cast<int>(palette.count); ++c) {
      if (table.position[c] == kNotInTable) add(c);
    }
  }
  table.bits = gif::TableBits(table.count);
  return table;
}
