#include "export/job_writer.h"

#include <cerrno>
#include <new>

#include "export/gif_splice.h"
#include "gif/gif_blocks.h"
#include "gif/gif_format.h"

namespace {

// More colours than this make a table of 256 entries anyway.
constexpr size_t kColoursBeforeWholeTable = 128;

// A worker's part: the job's bytes, its pixels let go. False, with ENOMEM
// kept, when memory runs out.
bool Encode(const JobWriter &writer, EncodedJob *e) {
  try {
    EncodeFrameJob(e->job, *writer.palette, writer.table, &e->bytes);
  } catch (const std::bad_alloc &) {
    e->system_error = ENOMEM;
    return false;
  }
  e->job = FrameJob{};
  return true;
}

// The write, in order: the job's bytes, after the file's header and loop
// block for the first frame. False, with the reason kept, when memory runs
// out or the file cannot take them.
bool Write(JobWriter *writer, EncodedJob *e) {
  errno = 0;
  if (writer->written == 0) {
    std::vector<uint8_t> header;
    try {
      gif::AppendScreen(&header, writer->width, writer->height, writer->table.colours.data(),
                        writer->table.count, writer->table.bits);
    } catch (const std::bad_alloc &) {
      e->system_error = ENOMEM;
      return false;
    }
    std::fwrite(header.data(), 1, header.size(), writer->out);
    WriteLoopBlock(writer->out, writer->loop_count);
  }
  std::fwrite(e->bytes.data(), 1, e->bytes.size(), writer->out);
  e->bytes = std::vector<uint8_t>();
  ++writer->written;
  // Stop at the first failed write instead of encoding into a broken file.
  if (std::ferror(writer->out)) {
    e->write_failed = true;
    e->system_error = errno != 0 ? errno : EIO;
    return false;
  }
  return true;
}

void Fail(JobWriter *writer, EncodedJob e) {
  writer->failed = true;
  writer->failure = std::move(e);
}

// Waits for the workers' jobs and keeps the one that failed.
void StopEncoding(JobWriter *writer) {
  if (!writer->encoding) return;
  std::optional<EncodedJob> failed = writer->encoding->Finish();
  writer->encoding.reset();
  if (failed) {
    // A step that threw left no reason: only memory can run out there.
    if (failed->system_error == 0) failed->system_error = ENOMEM;
    Fail(writer, std::move(*failed));
  }
}

// Encodes and writes `e`, on the workers once they run. False once a job
// has failed.
bool Send(JobWriter *writer, EncodedJob e) {
  if (writer->failed) return false;
  if (writer->encoding) {
    if (writer->encoding->Submit(std::move(e))) return true;
    StopEncoding(writer);
    return false;
  }
  if (!Encode(*writer, &e) || !Write(writer, &e)) {
    Fail(writer, std::move(e));
    return false;
  }
  return true;
}

// Chooses the colour table from the waiting jobs and sends them. With
// `every_colour`, every other colour follows theirs, for frames to come.
bool ChooseTable(JobWriter *writer, bool every_colour) {
  ColourSet drawn = writer->colours;
  drawn.reset(kTransparentIndex);
  const size_t table_colours = every_colour ? writer->palette->count : drawn.count();
  for (size_t i = 0; i < writer->waiting.size(); ++i) {
    AskForBlack(writer->waiting[i].job, *writer->palette, table_colours, &writer->used[i]);
  }
  writer->table = MakeGlobalTable(*writer->palette, writer->used, every_colour);
  writer->table_chosen = true;
  if (writer->workers > 1) {
    try {
      writer->encoding = std::make_unique<FramePipeline<EncodedJob>>(
          writer->workers, [writer](EncodedJob &e) { return Encode(*writer, &e); },
          [writer](EncodedJob &e) { return Write(writer, &e); });
    } catch (const std::bad_alloc &) {
      // Encoded here, one job after another.
    }
  }
  std::vector<EncodedJob> waiting = std::move(writer->waiting);
  writer->waiting.clear();
  writer->used.clear();
  writer->waiting_pixels = 0;
  for (EncodedJob &e : waiting) {
    if (!Send(writer, std::move(e))) return false;
  }
  return true;
}

// Sends `job`, or keeps it until the colour table is chosen.
bool TakeJob(JobWriter *writer, FrameJob job, int64_t source_frame) {
  EncodedJob e;
  e.job = std::move(job);
  e.source_frame = source_frame;
  if (writer->table_chosen) return Send(writer, std::move(e));
  const ColourSet colours = FrameColours(e.job);
  if ((colours & ~writer->colours).any()) writer->last_new_colour = writer->waiting.size();
  writer->colours |= colours;
  writer->waiting_pixels += e.job.pixels.size();
  writer->used.push_back(colours);
  writer->waiting.push_back(std::move(e));
  if (writer->colours.count() > kColoursBeforeWholeTable) return ChooseTable(writer, true);
  if (writer->waiting_pixels > kTableWindowPixels) {
    // Colours that stopped coming early in the window are taken to be the
    // clip's; otherwise frames to come may need any.
    const bool settled = writer->last_new_colour * 2 < writer->waiting.size();
    return ChooseTable(writer, !settled);
  }
  return true;
}

}  // namespace

void StartJobWriter(int width, int height, int loop_count, const FixedPalette *palette, FILE *out,
                    int workers, JobWriter *writer) {
  writer->width = width;
  writer->height = height;
  writer->loop_count = loop_count;
  writer->palette = palette;
  writer->out = out;
  writer->workers = workers;
  StartFramePlan(width, height, &writer->plan);
}

bool AddIndexedFrame(JobWriter *writer, const uint8_t *indices, uint16_t delay_cs,
                     int64_t source_frame) {
  if (writer->failed) return false;
  FrameJob job;
  const int64_t planned = writer->plan.planned;
  try {
    if (!PlanFrame(&writer->plan, indices, delay_cs, &job)) return true;
  } catch (...) {
    // A frame handed over before memory ran out is whole: it ends the file.
    if (writer->plan.planned > planned) TakeJob(writer, std::move(job), source_frame);
    throw;
  }
  return TakeJob(writer, std::move(job), source_frame);
}

const EncodedJob *WriterFailure(JobWriter *writer) {
  StopEncoding(writer);
  return writer->failed ? &writer->failure : nullptr;
}

int FlushJobWriter(JobWriter *writer) {
  // After a job that could not be encoded, reported already, the file ends
  // with the jobs before it.
  if (writer->failed) return writer->failure.write_failed ? writer->failure.system_error : 0;
  FrameJob job;
  try {
    if (FinishPlan(&writer->plan, &job)) TakeJob(writer, std::move(job), -1);
    if (!writer->table_chosen) ChooseTable(writer, false);
  } catch (const std::bad_alloc &) {
    StopEncoding(writer);
    return ENOMEM;
  }
  const EncodedJob *failed = WriterFailure(writer);
  return failed ? failed->system_error : 0;
}
