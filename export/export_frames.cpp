// The export's frame loop: every selected frame in order, fetched from the
// host and read with its settings on the host's thread; then prepared
// (diffused, still areas as the frame before left them if so set) and
// encoded by the workers, several frames at once; then written strictly in
// order, each followed by a 1 ms pause that yields the processor. With one
// worker all of it runs on the host's thread, one frame after another,
// diffusing in the host's buffer; with more, each frame is first copied out
// of the host's buffer, which is valid only until the next fetch. Keeping
// still areas needs the frame before, so that diffusion runs in order on
// the host's thread, as does the plan of writing only what changed, on the
// writing side, which hands the frames it plans to workers of their own to
// encode, and writes them in order. Whatever the number of workers, the
// file's bytes are the same, and so is the first failure, with the frames
// before it. Where
// memory runs out on several workers, which hold several frames at once,
// the frames from the one that failed are tried once more on one. Between
// frames, and while the workers are busy, the host's thread handles the
// progress window's messages; the user's stop drops the frames in flight.
// A frame whose pixels and settings are those of the frame before (as the
// reading that chose the colours found) is not made again: what the frame
// before was made into is written for it once more.
#include "export/export_frames.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <new>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "color/diffuse.h"
#include "color/stable_diffusion.h"
#include "encode/frame_encoder.h"
#include "export/export_control.h"
#include "export/export_run.h"
#include "export/export_workers.h"
#include "export/frame_pipeline.h"
#include "export/gif_splice.h"
#include "export/messages.h"

namespace {

// One frame on its way from the host to the file, with the settings it is
// made with, read when the host hands it over.
struct Frame {
  int64_t number = 0;    // in the source
  int64_t position = 0;  // in the export: 0 for the first frame
  // The host's buffer, valid until the next fetch, or the frame's own copy.
  uint8_t *pixels = nullptr;
  std::vector<uint8_t> own;
  bool diffuse = false;
  int kernel_mode = 0;
  bool stable = false;  // still areas keep the dither of the frame before
  int threshold = 0;
  // Its pixels and settings are those of the frame before in this loop: it
  // comes out as that frame did, with nothing made of its own.
  bool repeat = false;
  uint16_t delay_cs = 0;
  GlobalBlock encoded;  // the frame as a GIF of its own, when written whole
  DWORD length = 0;
  std::vector<uint8_t> indices;  // its index image, when written as only what changed
  FailureDetail detail;          // why it could not be made or written
  bool write_failed = false;     // the file could not take it
  bool completing = false;       // its writing began: it cannot be made again
};

// Runs one of the frame's steps; memory running out fails the frame.
template <typename Step>
bool WithMemory(Frame *frame, Step step) {
  try {
    return step();
  } catch (const std::bad_alloc &) {
    frame->detail.system_error = ENOMEM;
    return false;
  }
}
// The copies of frames out of the host's buffer, each used again once its
// frame has been worked on: the frames in flight take no new memory, and no
// page of theirs is mapped anew.
struct CopyPool {
  std::mutex lock;
  std::vector<std::vector<uint8_t>> free;
};

std::vector<uint8_t> TakeBuffer(CopyPool *pool) {
  std::lock_guard<std::mutex> held(pool->lock);
  if (pool->free.empty()) return {};
  std::vector<uint8_t> buffer = std::move(pool->free.back());
  pool->free.pop_back();
  return buffer;
}

void GiveBack(CopyPool *pool, std::vector<uint8_t> *buffer) {
  if (buffer->empty()) return;
  try {
    std::lock_guard<std::mutex> held(pool->lock);
    pool->free.push_back(std::move(*buffer));
  } catch (const std::bad_alloc &) {
  }
  *buffer = std::vector<uint8_t>();
}

// What a frame's making depends on besides its pixels.
using Settings = std::tuple<bool, int, bool, int>;
Settings SettingsOf(const Frame &frame) {
  return {frame.diffuse, frame.kernel_mode, frame.stable, frame.threshold};
}

// The settings the next frame fetched is made with, as FetchFrame reads them.
Settings SettingsNow(const ExportRun *run) {
  const FILTER *fp = run->edit.fp;
  return {fp->check[kCheckDiffuse] != 0, fp->check[kCheckLightKernel],
          fp->check[kCheckStableDither] != 0, fp->track[kTrackThreshold]};
}

// Asks the host for the frame and reads the settings it is made with. False
// when the host delivers none.
bool FetchFrame(ExportRun *run, Frame *frame) {
  EditSide &edit = run->edit;
  frame->pixels = static_cast<uint8_t *>(
      edit.host->avi_file_get_video_pixelp(edit.source.get(), static_cast<int>(frame->number)));
  if (!frame->pixels) return false;
  std::tie(frame->diffuse, frame->kernel_mode, frame->stable, frame->threshold) = SettingsNow(run);
  frame->delay_cs = ClampDelay(FrameDelay(run->gif.timing, frame->position));
  return true;
}

// Copies the frame out of the host's buffer when workers are to have it
// (`pool` is then their copies'), since the host may reuse its buffer at the
// next fetch, or, where the host takes a copy's buffer used before in
// exchange for its own (ExchangeFramesWith), keeps the host's. False when
// memory runs out.
bool TakeCopy(const FrameRecipe &recipe, CopyPool *pool, Frame *frame) {
  if (!pool) return true;
  const size_t bytes = static_cast<size_t>(recipe.width) * static_cast<size_t>(recipe.height) * 4;
  return WithMemory(frame, [&] {
    frame->own = TakeBuffer(pool);
    if (frame->own.size() != bytes ||
        !ExchangeFrame(static_cast<int>(frame->number), &frame->own)) {
      frame->own.assign(frame->pixels, frame->pixels + bytes);
    }
    frame->pixels = frame->own.data();
    return true;
  });
}

// The part of preparing a frame that needs the frame before: diffusing it in
// place with still areas kept as the frame before left them, when both are
// set; otherwise the next such frame has no frame before it. False when
// memory for keeping still areas runs out.
bool PrepareInOrder(ExportRun *run, Frame *frame) {
  if (frame->diffuse && frame->stable) {
    if (DiffuseStable(&run->stable, frame->pixels, run->recipe.width, run->recipe.height,
                      frame->kernel_mode, run->recipe.chosen.get())) {
      return true;
    }
    frame->detail.system_error = ENOMEM;
    return false;
  }
  ForgetStable(&run->stable);
  return true;
}

// A worker's part, which reads nothing that changes while frames are in
// flight: plain diffusion in place when that is set, then the frame encoded
// as a GIF of its own, or indexed for writing only what changed. The pixels
// are let go once used. False when the frame cannot be encoded, with the
// reason kept. Throws std::bad_alloc when memory runs out.
bool WorkOnFrame(const FrameRecipe &recipe, CopyPool *pool, Frame *frame) {
  if (frame->repeat) return true;
  const int w = recipe.width, h = recipe.height;
  const PaletteSearch *chosen = recipe.chosen.get();
  if (frame->diffuse && !frame->stable) {
    if (chosen) {
      DiffuseOntoPalette(frame->pixels, w, h, frame->kernel_mode, *chosen);
    } else {
      DiffuseError(frame->pixels, w, h, frame->kernel_mode);
    }
  }
  if (recipe.optimize) {
    frame->indices.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    IndexFrame(&recipe.palette, frame->pixels, w, h, frame->threshold, frame->indices.data(),
               static_cast<size_t>(w), chosen);
  } else {
    frame->encoded.reset(EncodeFrame(&recipe.palette, frame->pixels, w, h, &frame->length,
                                     frame->threshold, &frame->detail.encode, chosen));
    if (!frame->encoded) return false;
  }
  frame->pixels = nullptr;
  GiveBack(pool, &frame->own);
  return true;
}

// Writes the frame, in order: spliced into the file after the file's header
// and loop block for the first, or, written as only what changed, held while
// the frame before it is written, since this one decides how that one is
// disposed. Then the pause. False when the frame cannot be written, or the
// file cannot take it, with the write's error kept. Throws std::bad_alloc
// when memory runs out.
bool CompleteFrame(ExportRun *run, Frame *frame) {
  GifOutput &gif = run->gif;
  frame->completing = true;
  errno = 0;
  // What it was made into, or the frame before's for a repeat, kept while
  // the next repeats it.
  if (!frame->repeat) {
    run->repeated = std::move(frame->encoded);
    run->repeated_length = frame->length;
    run->repeated_indices = std::move(frame->indices);
  }
  bool going;
  if (run->recipe.optimize) {
    // Its writer's own workers write, and keep what fails: a job before
    // this frame failed when it says no.
    going = AddIndexedFrame(&gif.optimized, run->repeated_indices.data(), frame->delay_cs,
                            frame->number);
  } else {
    going = SpliceFrame(gif.file.file, run->repeated.get(), run->repeated_length,
                        frame->position == 0, frame->delay_cs, gif.loop_count);
  }
  const std::vector<uint8_t> &repeats = run->recipe.repeats;
  const size_t next = static_cast<size_t>(frame->position) + 1;
  if (!going || next >= repeats.size() || !repeats[next]) {
    run->repeated.reset();
    run->repeated_indices = std::vector<uint8_t>();
  }
  if (!going) return false;
  // Stop at the first failed write instead of encoding into a broken file.
  if (!run->recipe.optimize && std::ferror(gif.file.file)) {
    frame->write_failed = true;
    frame->detail.system_error = errno != 0 ? errno : EIO;
    return false;
  }
  Sleep(1);
  CountFrameWritten(&run->progress);
  return true;
}

// A frame that cannot be had or written ends the run: the frames before it
// make a whole GIF, which replaces the output; without any, nothing changes.
int StopAtFrame(ExportRun *run, const Frame &frame) {
  run->reserved.reset();
  if (frame.position > 0) {
    if (const int error = FinishFile(run)) return FailWrite(run, error);
  }
  return FailFrame(run, frame.number, frame.detail);
}

// The job written as only what changed that could not be encoded or
// written, reported as the frame whose planning handed it over fails, or as
// the failed write: it comes before any frame that failed after it.
int StopAtJob(ExportRun *run, const EncodedJob &job) {
  if (job.write_failed) {
    return FailRun(run, kExportWriteFailed, messages::kWriteFailed, job.system_error);
  }
  Frame frame;
  frame.number = job.source_frame;
  // With no frame written, there is no file to keep.
  frame.position = run->gif.optimized.written > 0 ? job.source_frame - run->first_frame : 0;
  frame.detail.system_error = job.system_error;
  return StopAtFrame(run, frame);
}

// The host's cancel (CancelExport) before the frame at `position`: an
// output that was there stays as it was; a new one gets the frames written
// as a whole GIF.
int StopCancelled(ExportRun *run, int64_t position) {
  run->reserved.reset();
  CloseProgress(&run->progress);
  if (!run->gif.file.replaces && position > 0) {
    if (const int error = FinishFile(run)) return FailWrite(run, error);
  }
  return EndCancelled(run);
}

// Between frames on the host's thread: the progress window's messages are
// handled, also while the pipeline has no room for the next frame, so the
// window stays alive while workers are busy; a frame that repeats the one
// before needs only a light job's room. False when the pipeline has stopped
// or the user asks to stop.
bool ReadyForNext(ExportRun *run, FramePipeline<Frame> *pipeline, bool repeat) {
  constexpr std::chrono::milliseconds kHandleEvery{50};
  while (!pipeline->WaitForRoom(kHandleEvery, repeat)) {
    if (!PumpProgress(&run->progress)) return false;
  }
  return !pipeline->Stopped() && PumpProgress(&run->progress);
}

// How the frames from one frame on went through one pipeline.
struct FramesOutcome {
  std::optional<Frame> failed;       // the first the pipeline failed on
  std::optional<Frame> failed_here;  // the frame fetching or preparing failed on
  bool kept_still_areas = false;     // some frame's diffusion used the frame before
};

// Fetches, copies and prepares the selected frames in order from `from` into
// the pipeline until one fails here, the export is cancelled, the pipeline
// stops or the user asks to stop.
void FeedFrames(ExportRun *run, int64_t from, CopyPool *copies, FramePipeline<Frame> *pipeline,
                FramesOutcome *outcome) {
  const std::vector<uint8_t> &repeats = run->recipe.repeats;
  auto repeats_before = [&](int64_t f) {
    const size_t position = static_cast<size_t>(f - run->first_frame);
    return f > from && position < repeats.size() && repeats[position];
  };
  Settings before{};  // the frame before's in this loop
  for (int64_t f = from; f <= run->last_frame && ReadyForNext(run, pipeline, repeats_before(f));
       ++f) {
    Frame frame;
    frame.number = f;
    frame.position = f - run->first_frame;
    // A frame that repeats the one before, with the settings it had, is not
    // looked at: the host need not read it.
    frame.repeat = repeats_before(f) && SettingsNow(run) == before;
    SetFrameNotLookedAt(frame.repeat ? static_cast<int>(f) : -1);
    const bool fetched = !ExportCancelled() && FetchFrame(run, &frame);
    SetFrameNotLookedAt(-1);
    outcome->kept_still_areas |= fetched && frame.diffuse && frame.stable;
    if (frame.repeat) {
      std::tie(frame.diffuse, frame.kernel_mode, frame.stable, frame.threshold) = before;
    }
    before = SettingsOf(frame);
    if (!fetched || (!frame.repeat &&
                     (!TakeCopy(run->recipe, copies, &frame) || !PrepareInOrder(run, &frame)))) {
      outcome->failed_here = std::move(frame);
      return;
    }
    const bool light = frame.repeat;
    if (!pipeline->Submit(std::move(frame), light)) return;
  }
}

// The frames from `from` to the last on `workers` workers.
FramesOutcome RunFrames(ExportRun *run, int workers, int64_t from) {
  // GDI+ stays started while the workers may encode; the plain loop leaves
  // each encoding its own start-up alone, as ever.
  const ULONG_PTR gdiplus = workers > 1 && !run->recipe.optimize ? HoldGdiplus() : 0;
  FramesOutcome outcome;
  CopyPool copies;
  {
    FramePipeline<Frame> pipeline(
        workers,
        [recipe = &run->recipe, pool = &copies](Frame &frame) {
          return WithMemory(&frame, [&] { return WorkOnFrame(*recipe, pool, &frame); });
        },
        [run](Frame &frame) {
          return WithMemory(&frame, [&] { return CompleteFrame(run, &frame); });
        });
    FeedFrames(run, from, workers > 1 ? &copies : nullptr, &pipeline, &outcome);
    if (run->progress.stop_asked) pipeline.Stop();  // the frames in flight are dropped
    outcome.failed = pipeline.Finish();
  }
  ReleaseGdiplus(gdiplus);
  return outcome;
}

}  // namespace

int WriteFrames(ExportRun *run) {
  int workers = WorkersFor(run->recipe.width, run->recipe.height);
  int64_t from = run->first_frame;
  for (;;) {
    FramesOutcome outcome = RunFrames(run, workers, from);
    if (run->recipe.optimize) {
      if (const EncodedJob *job = WriterFailure(&run->gif.optimized)) return StopAtJob(run, *job);
    }
    // A frame the pipeline failed on comes before any that failed here.
    Frame *failed = outcome.failed        ? &*outcome.failed
                    : outcome.failed_here ? &*outcome.failed_here
                                          : nullptr;
    if (!failed) return run->progress.stop_asked ? StopRun(run) : kExportDone;
    if (failed->write_failed) {
      return FailRun(run, kExportWriteFailed, messages::kWriteFailed, failed->detail.system_error);
    }
    if (!outcome.failed && ExportCancelled()) return StopCancelled(run, failed->position);
    // On one worker a frame is held once, in the host's buffer. The frames
    // before the failed one are written; it and those after it are made
    // again, unless its writing had begun or the frames after it changed
    // what still areas keep.
    const FailureDetail &why = failed->detail;
    if (workers > 1 && (why.system_error == ENOMEM || RanOutOfMemory(why.encode)) &&
        !failed->completing && !outcome.kept_still_areas) {
      workers = 1;
      from = failed->number;
      continue;
    }
    return StopAtFrame(run, *failed);
  }
}
