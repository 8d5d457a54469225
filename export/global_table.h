// The global colour table of the file written as only what changed: the
// colours its first frames use, so that frames drawn with them need only as
// many code bits as those colours take. It is chosen once the first frames
// are planned.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "color/palette.h"

constexpr uint16_t kNotInTable = 0xFFFF;

struct GlobalTable {
  std::array<uint32_t, kPaletteEntries> colours;  // 0xAARRGGBB, in table order
  size_t count = 0;                               // entries that hold colours
  int bits = 1;                                   // the table has 2^bits entries
  // Where each palette index lies in the table; kNotInTable for none.
  std::array<uint16_t, kPaletteEntries> position;
};

// The palette indices of a frame's pixels that are not free, with the
// transparent index 0 among them also where some pixel is free.
using ColourSet = std::bitset<kPaletteEntries>;

// The table of the palette indices the frames use: the transparent one
// first, then the others in whichever order of two leaves the frames
// needing the fewest code bits in all, a frame needing as many as its last
// colour's place takes: by the colours that complete the most frames' sets
// per colour placed, or by how many frames use each. Then, when
// `every_colour` is set, every other of the palette's `count` entries in
// palette order, so that frames still to come can use it whatever their
// colours.
GlobalTable MakeGlobalTable(const FixedPalette &palette, const std::vector<ColourSet> &frames,
                            bool every_colour);
