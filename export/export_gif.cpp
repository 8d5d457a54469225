#include "export/export_gif.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "export/export_control.h"
#include "export/export_frames.h"
#include "export/export_run.h"
#include "export/export_workers.h"
#include "gif/gif_format.h"
#include "export/gif_splice.h"
#include "export/messages.h"
#include "export/palette_pass.h"

namespace {

// Four NUL-terminated strings and one more NUL, as the save dialog wants.
constexpr char kFileFilter[] = "GIF File (*.gif)\0*.gif\0AllFile (*.*)\0*.*\0";

// Reserves w x h x 4 bytes, as much as the encoder's index image of a frame
// takes, before the first frame and holds them until the last, so that a
// run that cannot spare a frame's working memory is refused at its start
// with the out-of-memory warning. Null when that size does not fit or
// memory is out. The block is never read; the allocation function is called
// directly because a new-expression whose result goes unused may be dropped
// by the compiler, which would lose the check.
ReservedMemory ReserveFrameMemory(int w, int h) {
  // Unsigned 64 bits hold 4 x INT_MAX x INT_MAX; signed ones do not.
  const uint64_t bytes =
      4 * static_cast<uint64_t>(w < 0 ? 0 : w) * static_cast<uint64_t>(h < 0 ? 0 : h);
  if (bytes > SIZE_MAX) return nullptr;
  return ReservedMemory(::operator new[](static_cast<size_t>(bytes), std::nothrow));
}

// Opens the edited file through the host's reader and checks it: 32 bits
// per pixel and a frame rate the timing can divide by.
int OpenSource(FILTER *fp, void *editp, ExportRun *run) {
  EditSide &edit = run->edit;
  edit.fp = fp;  // the owner and caption of every message, when there is one
  if (!fp || !editp || !fp->exfunc || !fp->track || !fp->check) {
    return FailRun(run, kExportNoRecord, messages::kInternalError1);
  }
  edit.editp = editp;
  edit.host = fp->exfunc;
  EXFUNC *host = edit.host;
  if (!host->get_sys_info(editp, &edit.system_info)) {
    return FailRun(run, kExportNoSysInfo, messages::kInternalError2);
  }
  // A missing or empty name is no file at all.
  LPSTR edit_name = edit.system_info.edit_name;
  if (edit_name && edit_name[0]) {
    edit.source.Reset(
        host, host->avi_file_open(edit_name, &edit.file_info, AVI_FILE_OPEN_FLAG_VIDEO_ONLY));
  }
  if (!edit.source.get()) return FailRun(run, kExportOpenSource, messages::kOpenSourceFailed);
  // From here on the source is closed before any message is shown.
  if (edit.file_info.video_decode_bit != 32) {
    return FailRun(run, kExportNot32Bit, messages::kNot32Bit);
  }
  if (edit.file_info.video_rate <= 0 || edit.file_info.video_scale <= 0) {
    return FailRun(run, kExportBadFrameRate, messages::kBadFrameRate);
  }
  run->recipe.width = edit.file_info.w;
  run->recipe.height = edit.file_info.h;
  return kExportDone;
}

// Asks for the output's name and the selection, and refuses a run that
// could only fail or do harm: frames too large for a GIF, or an output that
// is the edited file.
int ChooseOutput(ExportRun *run) {
  EditSide &edit = run->edit;
  char *name = run->gif.name;
  char file_filter[sizeof kFileFilter];
  std::memcpy(file_filter, kFileFilter, sizeof kFileFilter);
  if (!edit.host->dlg_get_save_name(name, file_filter, nullptr)) {
    edit.source.Close();
    return kExportCancelled;
  }
  name[sizeof run->gif.name - 1] = '\0';

  if (!edit.host->get_select_frame(edit.editp, &run->first_frame, &run->last_frame) ||
      run->first_frame > run->last_frame) {
    return FailRun(run, kExportNoSelection, messages::kNoSelection);
  }
  // No frame of this size can be written, so nothing is, and the output is
  // not touched.
  if (run->recipe.width > gif::kMaxSide || run->recipe.height > gif::kMaxSide) {
    return FailFrame(run, run->first_frame);
  }
  // Writing over the edited file would destroy the frames still to be read.
  if (IsSameFile(name, edit.system_info.edit_name)) {
    return FailRun(run, kExportOpenOutput, messages::kOpenOutputFailed);
  }
  return kExportDone;
}

// Opens the file to write and takes what the frame loop needs: the timing,
// the reserved memory and the settings read once.
int OpenOutput(ExportRun *run) {
  FrameRecipe &recipe = run->recipe;
  GifOutput &gif = run->gif;
  const FILTER *fp = run->edit.fp;
  if (const int error = OpenOutputFile(gif.name, &gif.file)) {
    return FailRun(run, kExportOpenOutput, messages::kOpenOutputFailed, error);
  }
  const FILE_INFO &info = run->edit.file_info;
  gif.timing = NormaliseTiming(info.video_rate, info.video_scale);
  run->reserved = ReserveFrameMemory(recipe.width, recipe.height);
  if (!run->reserved) return FailRun(run, kExportOutOfMemory, messages::kOutOfMemory, ENOMEM);

  gif.loop_count = fp->track[kTrackLoopCount];
  recipe.optimize = fp->check[kCheckOptimize] != 0;
  try {
    if (recipe.optimize) {
      StartJobWriter(recipe.width, recipe.height, gif.loop_count, &recipe.palette, gif.file.file,
                     ExportWorkers(), &gif.optimized);
    }
  } catch (const std::bad_alloc &) {
    return FailRun(run, kExportOutOfMemory, messages::kOutOfMemory, ENOMEM);
  }
  StartProgress(&run->progress, fp->hwnd, run->edit.system_info.hfont, gif.name, MessageCaption(fp),
                int64_t{run->last_frame} - run->first_frame + 1);
  return kExportDone;
}

// After the last frame: the file ends and replaces the output, and the
// completion message tells the selection.
int FinishRun(ExportRun *run) {
  run->reserved.reset();
  run->edit.source.Close();
  if (const int error = FinishFile(run)) return FailWrite(run, error);
  CloseProgress(&run->progress);
  char text[1024];
  std::snprintf(text, sizeof text, messages::kCompletedFormat, run->first_frame, run->last_frame);
  ShowMessage(run->edit.fp, text, MB_OK);
  return kExportDone;
}

}  // namespace

int ExportGif(FILTER *fp, void *editp) {
  StartUncancelled();
  ExportRun run;
  int code = OpenSource(fp, editp, &run);
  if (code == kExportDone) code = ChooseOutput(&run);
  if (code == kExportDone) code = OpenOutput(&run);
  if (code == kExportDone) code = ChooseRunPalette(&run);
  if (code == kExportDone) code = WriteFrames(&run);
  if (code == kExportDone) code = FinishRun(&run);
  return code;
}
