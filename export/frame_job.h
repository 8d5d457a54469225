// One frame of the file written as only what changed, once everything about
// it is decided: a record of its own, which any thread may encode, since
// encoding reads nothing else but the fixed palette and the file's global
// table, both fixed by then.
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
  // The palette indices of its pixels that are not free, the transparent
  // one also where a pixel is free.
  ColourSet colours;
  // The palette indices of its local colour table, in palette order with the
  // transparent entry first: every index of a pixel that is not free, and
  // free ones where the table has room. Empty: it needs 256 entries, so
  // only the global table will do.
  std::vector<uint8_t> local;
};

// The frame as the file holds it, into *bytes: its graphic control block
// (its disposal, its delay, its transparent index), its image descriptor at
// its rectangle, and its LZW data with the global table, or with its local
// table where that needs fewer code bits and comes out shorter, table
// included. A frame with no transparent pixel may instead take a table of
// only its pixels' colours, in palette order, each pixel written as its own
// index and transparency off, or on a spare entry past its colours where the
// frame is disposed to the background. The transparent index is the
// transparent entry's, or that of a colour of the table that only free
// pixels have. Each free pixel is written as its own index or as
// transparent, as the shortest of several ways has it, and as transparent
// where the table lacks its colour. Reads nothing but its arguments. Throws
// std::bad_alloc when memory runs out.
void EncodeFrameJob(const FrameJob &job, const FixedPalette &palette, const GlobalTable &global,
                    std::vector<uint8_t> *bytes);
