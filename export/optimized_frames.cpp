#include "export/optimized_frames.h"

#include "export/gif_splice.h"
#include "gif/gif_blocks.h"
#include "gif/gif_format.h"

namespace {

// More colours than this make a table of 256 entries anyway.
constexpr size_t kColoursBeforeWholeTable = 128;

// Encodes `job` and writes it, after the file's header and loop block for
// the first frame.
void WriteJob(OptimizedFrames *frames, const FixedPalette &palette, const FrameJob &job,
              FILE *out) {
  std::vector<uint8_t> &bytes = frames->bytes;
  EncodeFrameJob(job, palette, frames->table, &bytes);
  if (frames->written == 0) {
    std::vector<uint8_t> header;
    gif::AppendScreen(&header, frames->width, frames->height, frames->table.colours.data(),
                      frames->table.count, frames->table.bits);
    std::fwrite(header.data(), 1, header.size(), out);
    WriteLoopBlock(out, frames->loop_count);
  }
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  ++frames->written;
}

// Chooses the colour table from the waiting jobs and writes them. With
// `every_colour`, every other colour follows theirs, for frames to come.
void ChooseTable(OptimizedFrames *frames, const FixedPalette &palette, bool every_colour,
                 FILE *out) {
  frames->table = MakeGlobalTable(palette, frames->used, every_colour);
  frames->table_chosen = true;
  for (const FrameJob &job : frames->waiting) WriteJob(frames, palette, job, out);
  frames->waiting.clear();
  frames->used.clear();
  frames->waiting_pixels = 0;
}

// Writes `job`, or keeps it until the colour table is chosen.
void TakeJob(OptimizedFrames *frames, const FixedPalette &palette, FrameJob job, FILE *out) {
  if (frames->table_chosen) return WriteJob(frames, palette, job, out);
  const ColourSet colours = job.colours;
  if ((colours & ~frames->colours).any()) frames->last_new_colour = frames->waiting.size();
  frames->colours |= colours;
  frames->waiting_pixels += job.pixels.size();
  frames->used.push_back(colours);
  frames->waiting.push_back(std::move(job));
  if (frames->colours.count() > kColoursBeforeWholeTable) {
    return ChooseTable(frames, palette, true, out);
  }
  if (frames->waiting_pixels > kTableWindowPixels) {
    // Colours that stopped coming early in the window are taken to be the
    // clip's; otherwise frames to come may need any.
    const bool settled = frames->last_new_colour * 2 < frames->waiting.size();
    ChooseTable(frames, palette, !settled, out);
  }
}

}  // namespace

void StartOptimizedFrames(int width, int height, int loop_count, OptimizedFrames *frames) {
  *frames = OptimizedFrames{};
  frames->width = width;
  frames->height = height;
  frames->loop_count = loop_count;
  StartOptimizePlan(width, height, &frames->plan);
}

void AddIndexedFrame(OptimizedFrames *frames, const FixedPalette *palette, const uint8_t *indices,
                     uint16_t delay_cs, FILE *out) {
  FrameJob job;
  const int64_t planned = frames->plan.planned;
  try {
    if (!PlanFrame(&frames->plan, indices, delay_cs, &job)) return;
  } catch (...) {
    // A frame handed over before memory ran out is whole: it ends the file.
    if (frames->plan.planned > planned) TakeJob(frames, *palette, std::move(job), out);
    throw;
  }
  TakeJob(frames, *palette, std::move(job), out);
}

void FlushOptimizedFrames(OptimizedFrames *frames, const FixedPalette *palette, FILE *out) {
  FrameJob job;
  if (FinishPlan(&frames->plan, &job)) TakeJob(frames, *palette, std::move(job), out);
  if (!frames->table_chosen) ChooseTable(frames, *palette, false, out);
}
