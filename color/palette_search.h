// Matching to a palette chosen for the clip: the exact nearest entry to any
// colour by the squared distance in RGB, dr² + dg² + db² (the error PSNR
// measures), the lower index on a tie. Entry 0, the transparent one, is
// never chosen. The fixed palette keeps its own rule (palette.h) and its
// structural matcher (fixed_match.h).
//
// The search looks only at the entries that can be nearest somewhere in a
// cell of 16 x 16 x 16 colours, nearest to the cell first, found among
// those that can be nearest in a region of 2 x 2 x 2 cells, and remembers
// the entries of the colours found last, a slot for each of 2^18 places a
// colour's hash gives, so that a colour seen again costs one lookup.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "color/palette.h"

class PaletteSearch {
 public:
  // How a search is used: by several threads at once, every cell made
  // beforehand and what is found remembered (1 MB); or by one thread, each
  // cell made when first searched and nothing remembered, for a palette
  // searched only a few times.
  enum class Use { kShared, kOneThread };

  // Over entries 1 to palette.count - 1 of `palette` (count 2..256). Throws
  // std::bad_alloc when memory runs out, here or, for kOneThread, in Search.
  explicit PaletteSearch(const FixedPalette &palette, Use use = Use::kShared);

  const FixedPalette &palette() const { return palette_; }

  // The entry nearest to `colour` (0x??RRGGBB; the top byte is ignored).
  // Safe from several threads at once for kShared.
  int Nearest(uint32_t colour) const;

  // The same by the cells alone, never remembered.
  int Search(uint32_t colour) const;

  // Indexes `count` pixels of B, G, R, A bytes into `out`: 0 where alpha <=
  // threshold, otherwise Nearest of the pixel.
  void MatchPixels(const uint8_t *pixels, int count, int threshold, uint8_t *out) const;

 private:
  struct Candidate {
    uint32_t bound;  // no colour of the cell is nearer to the entry
    uint32_t index;
  };
  static constexpr int kFoundBits = 18;
  static constexpr size_t kFoundSlots = size_t{1} << kFoundBits;

  // Entries by index, their channels side by side.
  struct Entries {
    const uint8_t *index;
    const int16_t *red, *green, *blue;
    int count;
  };

  static int Reaching(const Entries &from, int r, int g, int b, int side, uint8_t *index,
                      uint32_t *bound);
  void MakeCell(int cell) const;

  FixedPalette palette_;
  // Entries 1 to count - 1.
  uint8_t all_index_[kPaletteEntries] = {};
  int16_t all_red_[kPaletteEntries] = {}, all_green_[kPaletteEntries] = {},
          all_blue_[kPaletteEntries] = {};
  int all_count_ = 0;
  // By region of 2 x 2 x 2 cells, once one of its cells is made: the entries
  // that can be nearest in it, from region_at_ on in the blocks of them all
  // (region_count_ of them; -1 before).
  mutable std::vector<uint32_t> region_at_;
  mutable std::vector<int16_t> region_count_;
  mutable std::vector<uint8_t> region_index_;
  mutable std::vector<int16_t> region_red_, region_green_, region_blue_;
  // By cell, once made: the entries that can be nearest in it, by bound and
  // index, from cell_at_ on in the block of them all (made_ - 1 of them; 0
  // before).
  mutable std::vector<uint32_t> cell_at_;
  mutable std::vector<uint16_t> made_;
  mutable std::vector<Candidate> candidates_;
  // By a colour's hash: colour << 8 | its entry; 0 for none yet.
  mutable std::vector<uint32_t> found_;
};

// The same rule by a scan of every entry: what the search must equal.
int NearestBySquares(uint32_t colour, const FixedPalette &palette);
