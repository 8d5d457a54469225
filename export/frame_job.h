// One frame of the file written as only what changed, once everything about
// it is decided: a record of its own, which any thread may encode, since
// encoding reads nothing else but the palette and the file's global table,
// both fixed by then.
#pragma once

#include <cstdint>
#include <vector>

#include "color/palette.h"
#include "export/global_table.h"
#include "export/canvas_rect.h"
#include "gif/gif_format.h"

struct FrameJob {
  Rect rect;                    // where its image lies on the screen
  std::vector<uint8_t> pixels;  // the rectangle's palette indices, rows together
  // Nonzero where the pixel already shows its index on the canvas, so that
  // it may be written as 0 (transparent) instead.
  std::vector<uint8_t> free;
  uint16_t delay_cs = 0;
  uint8_t disposal = gif::kDisposeToBackground;
  bool first = false;          // the file's first frame, the whole screen
  uint64_t screen_pixels = 0;  // of the file's screen
};

// The palette indices of the job's pixels that are not free, and the
// transparent one also where a pixel is free: what the file's colour table
// is chosen from.
ColourSet FrameColours(const FrameJob &job);

// For a frame disposed to the background whose `colours` (FrameColours)
// need a transparent index, where its codes may not reach a place past the
// `table_colours` colours of the table: instead of the transparent index,
// an opaque black of `palette` the job does not draw, which the table then
// places within the codes' reach so that the frame may name it transparent.
void AskForBlack(const FrameJob &job, const FixedPalette &palette, size_t table_colours,
                 ColourSet *colours);

// The frame as the file holds it, into *bytes: its graphic control block
// (its disposal, its delay, its transparent index), its image descriptor at
// its rectangle, and its LZW data with the global table, or with a local
// table of its colours, in palette order, where that needs fewer code bits
// and comes out shorter, table included. A frame with no transparent pixel
// may instead take a table of only its pixels' colours, each pixel written
// as its own index and transparency off, or on the place past its colours
// where the frame is disposed to the background. Neither table has an
// entry of its own for transparency: the transparent index is that of a
// colour of the table that only free pixels have, or a place no pixel that
// is not free uses, past the table's colours where need be, with codes one
// bit wider where the frame's colours fill every place. Each free pixel is
// written as its own index or as transparent, as the shortest of several
// ways has it, and as transparent where the table lacks its colour. Reads
// nothing but its arguments. Throws std::bad_alloc when memory runs out.
void EncodeFrameJob(const FrameJob &job, const FixedPalette &palette, const GlobalTable &global,
                    std::vector<uint8_t> *bytes);
