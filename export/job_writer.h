// The export's frames written as only what changed: each frame after the
// first is the rectangle in which it differs from what a decoder shows at
// that point, at its place on the screen, with the disposal the frame after
// it needs; consecutive frames showing one picture are one frame. The
// pictures a decoder shows at every moment are those of the export written
// whole. Frames go through three steps: the plan (frame_plan.h, in order),
// the encoding of each job it hands over (frame_job.h, a function of the job
// and the file's colour table alone), on workers side by side, and the
// write, in order.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "color/palette.h"
#include "export/frame_job.h"
#include "export/frame_pipeline.h"
#include "export/frame_plan.h"
#include "export/global_table.h"

// The frames held before the file's colour table is chosen: at most this
// many pixels of them, whose colours choose it. A clip whose changes all
// fit is written with a table of exactly its colours.
constexpr size_t kTableWindowPixels = size_t{1} << 22;

// A job on its way from the plan to the file: encoded by a worker, written
// in order.
struct EncodedJob {
  FrameJob job;
  int64_t source_frame = 0;  // the frame whose planning handed the job over
  std::vector<uint8_t> bytes;
  // When it fails: the write's error number, or ENOMEM where its encoding
  // or the file's header ran out of memory.
  bool write_failed = false;
  int system_error = 0;
};

// The plan (with its canvas, an index image of the frame size), the held
// frame's job, the jobs of the first frames until the colour table is
// chosen (kTableWindowPixels at most), and the jobs being encoded and
// written: as many as the workers hold.
struct JobWriter {
  int width = 0;
  int height = 0;
  int loop_count = 0;
  const FixedPalette *palette = nullptr;
  FILE *out = nullptr;
  int workers = 1;
  FramePlan plan;
  // Until the table is chosen: the jobs handed over, their pixels, and the
  // palette indices their pixels that are not free use.
  bool table_chosen = false;
  std::vector<EncodedJob> waiting;
  size_t waiting_pixels = 0;
  std::vector<ColourSet> used;  // by waiting job
  ColourSet colours;            // all of them
  size_t last_new_colour = 0;   // waiting jobs when one was last added
  GlobalTable table;
  int64_t written = 0;  // frames in the file so far
  // Once the table is chosen: the workers encoding jobs and the writing.
  std::unique_ptr<FramePipeline<EncodedJob>> encoding;
  // The job that could not be encoded or written, if one could not: no job
  // after it is written.
  bool failed = false;
  EncodedJob failure;
};

// Makes the plan for frames of w x h (both 1..65535), the canvas clear, for
// a file that loops `loop_count` times (kNoLoopBlock: none), with the
// colours of `palette`, written to `out` (after the file's header, screen,
// global table and loop block before the first frame); `workers` encode the
// jobs (1: each on the calling thread as it comes). Throws std::bad_alloc
// when memory runs out, as the plan's calls below do.
void StartJobWriter(int width, int height, int loop_count, const FixedPalette *palette, FILE *out,
                    int workers, JobWriter *writer);

// Plans the frame `source_frame`, already indexed (`indices`: its index
// image, w x h, rows top-down and together, as IndexFrame makes it), with
// `delay_cs`; a job the plan hands over is encoded and written once the
// colour table is chosen. False once a job could not be encoded or written
// (see WriterFailure): nothing is written after it. Where the plan runs out
// of memory, a frame it handed over first is still written.
bool AddIndexedFrame(JobWriter *writer, const uint8_t *indices, uint16_t delay_cs,
                     int64_t source_frame);

// Waits until every job handed over so far is written or has failed. The
// failed one, if any: the file holds the jobs before it.
const EncodedJob *WriterFailure(JobWriter *writer);

// Writes every frame still held as the file's last ones, choosing the colour
// table from them if it was not chosen yet, and waits for them. Once a job
// has failed, nothing more is written. 0, or the error number of what failed
// here or of a write that failed before (ENOMEM where memory ran out).
int FlushJobWriter(JobWriter *writer);
