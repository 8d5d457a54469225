// Colour matching against the fixed palette, by its structure instead of a
// scan: the same index FindNearestColor returns for every colour.
#pragma once

#include <cstdint>

#include "color/palette.h"

// True when `palette` holds exactly the fixed palette BuildPalette makes.
bool IsFixedPalette(const FixedPalette *palette);

// FindNearestColor(colour, fixed palette), for any colour (top byte ignored).
int MatchFixedColor(uint32_t colour);

// Indexes `count` pixels of B, G, R, A bytes into `out`: 0 where alpha <=
// threshold, otherwise MatchFixedColor of the pixel. Eight pixels at a time.
void MatchFixedPixels(const uint8_t *pixels, int count, int threshold, uint8_t *out);
