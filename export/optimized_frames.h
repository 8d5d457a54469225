// The export's frames written as only what changed: each frame after the
// first is the rectangle in which it differs from what a decoder shows at
// that point, at its place on the screen, with the disposal the frame after
// it needs; consecutive frames showing one picture are one frame. The
// pictures a decoder shows at every moment are those of the export written
// whole. Frames go through three steps: the plan (optimize_plan.h, in
// order), the encoding of each job it hands over (frame_job.h, a function
// of the job and the file's colour table alone), and the write, in order.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "color/palette.h"
#include "export/frame_job.h"
#include "export/global_table.h"
#include "export/optimize_plan.h"

// The frames held before the file's colour table is chosen: at most this
// many pixels of them, whose colours choose it. A clip whose changes all
// fit is written with a table of exactly its colours.
constexpr size_t kTableWindowPixels = size_t{1} << 22;

// The plan (with its canvas, an index image of the frame size), the held
// frame's job, the jobs of the first frames until the colour table is
// chosen (kTableWindowPixels at most) and one encoded frame.
struct OptimizedFrames {
  int width = 0;
  int height = 0;
  int loop_count = 0;
  OptimizePlan plan;
  // Until the table is chosen: the jobs handed over, their pixels, and the
  // palette indices their pixels that are not free use.
  bool table_chosen = false;
  std::vector<FrameJob> waiting;
  size_t waiting_pixels = 0;
  std::vector<ColourSet> used;  // by waiting job
  ColourSet colours;            // all of them
  size_t last_new_colour = 0;   // waiting jobs when one was last added
  GlobalTable table;
  int64_t written = 0;         // frames in the file so far
  std::vector<uint8_t> bytes;  // the frame being written, encoded
};

// Makes the plan for frames of w x h (both 1..65535), the canvas clear, for
// a file that loops `loop_count` times. Throws std::bad_alloc when memory
// runs out, as every call below does.
void StartOptimizedFrames(int width, int height, int loop_count, OptimizedFrames *frames);

// Plans the frame, already indexed (`indices`: its index image, w x h, rows
// top-down and together, as IndexFrame makes it), with `delay_cs`; a job the
// plan hands over is encoded and written to `out` (after the file's header,
// screen, global table and loop block for the first) once the colour table
// is chosen. When memory runs out, the frames before this one are written
// or still held, for FlushOptimizedFrames. Write errors are left on the
// stream.
void AddIndexedFrame(OptimizedFrames *frames, const FixedPalette *palette, const uint8_t *indices,
                     uint16_t delay_cs, FILE *out);

// Writes every frame still held as the file's last ones, choosing the colour
// table from them if it was not chosen yet. Write errors are left on the
// stream.
void FlushOptimizedFrames(OptimizedFrames *frames, const FixedPalette *palette, FILE *out);
