// What one export holds from its set-up to its finish, shared by the run
// (export_gif.cpp: the set-up and the finish) and its frame loop
// (export_frames.cpp), with the ways a run ends that both take. Everything
// here is released on every way out, by its owner, whichever step ends the
// run.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "color/palette.h"
#include "color/palette_search.h"
#include "color/stable_diffusion.h"
#include "encode/frame_encoder.h"
#include "export/export_result.h"
#include "export/gif_timing.h"
#include "export/job_writer.h"
#include "export/output_file.h"
#include "export/host_source.h"
#include "export/progress_window.h"
#include "host/filter.h"
#include "host/settings.h"

// Memory held from before the first frame to after the last, so that a
// run that cannot spare a frame's working memory is refused at its start.
struct ReservedMemoryFreer {
  void operator()(void *block) const { ::operator delete[](block); }
};
using ReservedMemory = std::unique_ptr<void, ReservedMemoryFreer>;

// The edit as the host hands it over: its record, the edit handle, and the
// edited file opened through its reader. Only the host's thread uses it.
struct EditSide {
  FILTER *fp = nullptr;  // its exfunc, track and check are present once set up
  void *editp = nullptr;
  EXFUNC *host = nullptr;
  SYS_INFO system_info = {};
  FILE_INFO file_info = {};
  Source source;
};

// How every frame is made, the same from the first to the last: all the
// workers read of the run, and they only read it.
struct FrameRecipe {
  int width = 0;
  int height = 0;
  FixedPalette palette = {};
  // The search over `palette` where it was chosen for the selection; null
  // for the fixed palette.
  std::unique_ptr<const PaletteSearch> chosen;
  // Each frame after the first written as only what changed: read once,
  // before the first frame, since it shapes the whole file.
  bool optimize = false;
  // By position in the selection, where its colours were chosen by reading
  // it first: 1 for a frame whose B, G, R, A bytes are those of the frame
  // before, which then comes out as that frame did; empty otherwise. Both
  // readings of a selection give the same pixels.
  std::vector<uint8_t> repeats;
};

// The file being written and what shapes it as a whole.
struct GifOutput {
  char name[kSaveNameBytes] = {};
  OutputFile file;
  GifTiming timing = {};
  int loop_count = 0;   // read once, before the first frame
  JobWriter optimized;  // made only when the recipe optimizes
};

struct ExportRun {
  EditSide edit;
  int first_frame = 0;  // the selection, both ends included
  int last_frame = 0;
  FrameRecipe recipe;
  GifOutput gif;
  ReservedMemory reserved;
  // The frame before, for keeping still areas' dither; the frames come in
  // order, so the loop keeps it from one to the next.
  StableDiffusion stable;
  // The frame last written, as it was written, while the frame after it
  // repeats it: its GIF when frames are written whole, otherwise its index
  // image.
  GlobalBlock repeated;
  DWORD repeated_length = 0;
  std::vector<uint8_t> repeated_indices;
  ProgressWindow progress;  // closed before the run's last message
};

// The caption of the plug-in's messages and windows (fp may be null).
const char *MessageCaption(const FILTER *fp);

// Shows `text` in a message box of `style` owned by the plug-in's window,
// with the plug-in's name as its caption (fp may be null).
void ShowMessage(const FILTER *fp, const char *text, UINT style);

// Releases what the run holds (the reserved memory, the output file unless
// it was committed, the source, the progress window), tells the failure
// with what it carries to a listening host (see ListenForFailures), then
// shows `message` as a warning. Returns `code`. `system_error` is the errno
// of the call that failed, if one did.
int FailRun(ExportRun *run, int code, const char *message, int system_error = 0);

// The user stopped the run: released as FailRun releases it, so the output
// is as it was and nothing is left beside it, then one note that the export
// was stopped. Returns kExportStopped.
int StopRun(ExportRun *run);

// The host's cancel (CancelExport) before any frame is written: released as
// FailRun releases it, without a message. Returns kExportCancelled.
int EndCancelled(ExportRun *run);

// FailRun with the message for source frame `f`, which cannot be written.
int FailFrame(ExportRun *run, int64_t f, const FailureDetail &detail = {});

// FailRun for the file's `error` (see FinishFile): out of memory, which
// leaves the output as it was, or a failed write.
int FailWrite(ExportRun *run, int error);

// Ends the file after the frames written so far and puts it in place. 0, or
// the error when it did not reach the disk whole (see CommitOutputFile):
// ENOMEM when memory ran out for the frames still held.
int FinishFile(ExportRun *run);
