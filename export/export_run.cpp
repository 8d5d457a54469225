#include "export/export_run.h"

#include <cstdio>

#include "export/gif_splice.h"
#include "export/messages.h"

namespace {

constexpr char kCaption[] = "Vantrel";
constexpr UINT kWarningStyle = MB_OK | MB_ICONEXCLAMATION;
constexpr UINT kNoteStyle = MB_OK | MB_ICONINFORMATION;

int EndRun(ExportRun *run, int code, const char *message, UINT style) {
  run->reserved.reset();
  AbandonOutputFile(&run->gif.file);
  run->edit.source.Close();
  CloseProgress(&run->progress);
  ShowMessage(run->edit.fp, message, style);
  return code;
}

}  // namespace

const char *MessageCaption(const FILTER *fp) { return fp && fp->name ? fp->name : kCaption; }

void ShowMessage(const FILTER *fp, const char *text, UINT style) {
  HWND owner = fp ? fp->hwnd : nullptr;
  MessageBoxA(owner, text, MessageCaption(fp), style);
}

int FailRun(ExportRun *run, int code, const char *message) {
  return EndRun(run, code, message, kWarningStyle);
}

int StopRun(ExportRun *run) { return EndRun(run, kExportStopped, messages::kStopped, kNoteStyle); }

int FailFrame(ExportRun *run, int64_t f) {
  char text[1024];
  std::snprintf(text, sizeof text, messages::kFrameFailedFormat, static_cast<int>(f));
  return FailRun(run, kExportFrameFailed, text);
}

bool FinishFile(ExportRun *run) {
  GifOutput &gif = run->gif;
  if (run->recipe.optimize &&
      !FlushOptimizedFrames(&gif.optimized, &run->recipe.palette, gif.file.file)) {
    return false;
  }
  WriteClosingBlocks(gif.file.file);
  return CommitOutputFile(&gif.file);
}
