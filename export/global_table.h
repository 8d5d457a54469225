// The global colour table of the file written as only what changed: the
// opaque colours its first frames use, so that frames drawn with them need
// only as many code bits as those colours take. It holds no transparent
// entry: each frame's transparent index is a place its own colours leave
// free. It is chosen once the first frames are planned.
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
  // Where each palette index lies in the table; kNotInTable for none (the
  // transparent index 0 among them).
  std::array<uint16_t, kPaletteEntries> position;
};

// The palette indices of a frame's pixels that are not free, with the
// transparent index 0 among them also where some pixel is free: the frame
// needs a transparent index then.
using ColourSet = std::bitset<kPaletteEntries>;

// The place in a table `position` gives for a frame of `colours`: the first
// its opaque colours leave free, for its transparent index.
size_t FirstFreePlace(const std::array<uint16_t, kPaletteEntries> &position,
                      const ColourSet &colours);

// The table of the opaque palette indices the frames use, in whichever
// order of two leaves the frames needing the fewest code bits in all, a
// frame needing as many as the place of its last colour takes, or of its
// transparent index where it has one: by the colours that complete the most
// frames' sets per colour placed, or by how many frames use each. Then, when
// `every_colour` is set, every other opaque palette index in palette order,
// so that frames still to come can use it whatever their colours.
GlobalTable MakeGlobalTable(const FixedPalette &palette, const std::vector<ColourSet> &frames,
                            bool every_colour);
