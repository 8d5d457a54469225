// Matching to a palette chosen for the clip: the exact nearest entry to any
// colour by the squared distance in RGB, dr² + dg² + db² (the error PSNR
// measures), the lower index on a tie. Entry 0, the transparent one, is
// never chosen. The fixed palette keeps its own rule (palette.h) and its
// structural matcher (fixed_match.h).
//
// The search looks only at the entries that can be nearest somewhere in a
// cell of 16 x 16 x 16 colours, nearest to the cell first, and remembers
// each colour's entry once found, so that a colour costs one lookup after
// its first time.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "color/palette.h"

class PaletteSearch {
 public:
  // Over entries 1 to palette.count - 1 of `palette` (count 2..256). With
  // `remember` set, a table of a byte for each of the 2^24 colours keeps
  // what was found (taken from the system as it is first written). Throws
  // std::bad_alloc when memory runs out.
  explicit PaletteSearch(const FixedPalette &palette, bool remember = true);

  const FixedPalette &palette() const { return palette_; }

  // The entry nearest to `colour` (0x??RRGGBB; the top byte is ignored).
  // Safe from several threads at once.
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
  struct FreeBytes {
    void operator()(uint8_t *bytes) const;
  };

  FixedPalette palette_;
  std::vector<uint32_t> first_;  // by cell, where its candidates start; one more at the end
  std::vector<Candidate> candidates_;
  std::unique_ptr<uint8_t[], FreeBytes> found_;  // by colour: its entry, 0 until found
};

// The same rule by a scan of every entry: what the search must equal.
int NearestBySquares(uint32_t colour, const FixedPalette &palette);
