// A palette chosen for a clip's colours: as few squared errors in RGB, over
// every pixel of every frame, as a few rounds can make.
#pragma once

#include <vector>

#include "color/colour_count.h"
#include "color/palette.h"

// Chooses at most `entries - 1` colours (entries 2..256) for `colours`, as
// ColourCount gives them with `dropped_bits`, into *palette: flags 0, entry
// 0 transparent, then the colours, most shown first, and count the entries
// used. A clip of no more colours than that gets exactly its colours.
// Otherwise boxes of the colour space are cut, each where it lowers the
// error most, until there are as many as entries, and their means refined by
// rounds of moving each entry to the mean of the colours nearest to it
// (PaletteSearch's rule), each weighted by how long it is on screen. Without
// any colour, entry 1 is black. Throws std::bad_alloc when memory runs out.
void ChoosePalette(const std::vector<CountedColour> &colours, int dropped_bits, int entries,
                   FixedPalette *palette);
