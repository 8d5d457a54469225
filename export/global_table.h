// The global colour table of the file written as only what changed: the
// colours its first frames use, so that frames drawn with them need only as
// many code bits as those colours take. It is chosen once the first frames
// are planned. It has no entry of its own for transparency: each frame names
// as transparent a place its drawn pixels do not use, one holding a colour
// only its free pixels have, or one past the colours.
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
  int bits = 1;                                   // the table has 2^bits entries (at least 2)
  // Where each palette index lies in the table; kNotInTable for none.
  std::array<uint16_t, kPaletteEntries> position;
};

// The palette indices of a frame's pixels that are not free, with the
// transparent index 0 among them where the frame needs a transparent index:
// some pixel is transparent, or free.
using ColourSet = std::bitset<kPaletteEntries>;

// The table of the palette indices other than the transparent one that the
// frames use, in whichever order of two leaves the frames needing the
// fewest code bits in all: by the colours that complete the most frames'
// sets per colour placed, or by how many frames use each; then, from the
// largest table size down, where few ways are open, the colours in the
// places of each size chosen to leave the most frames within its bits, and
// last swaps of two colours that save bits where the table is small. A
// frame needs the code bits of its last colour's place, and one more where
// all the places those bits reach are its colours and it needs a transparent
// index. Then, when `every_colour` is set, every other of the palette's
// `count` entries in palette order, the transparent one apart, so that
// frames still to come can use it whatever their colours.
GlobalTable MakeGlobalTable(const FixedPalette &palette, const std::vector<ColourSet> &frames,
                            bool every_colour);
