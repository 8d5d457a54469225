#include "export/export_run.h"

#include <cstdio>

#include "export/gif_splice.h"
#include "export/messages.h"

namespace {

constexpr char kCaption[] = "Vantrel";
constexpr UINT kWarningStyle = MB_OK | MB_ICONEXCLAMATION;

}  // namespace

void ShowMessage(const FILTER *fp, const char *text, UINT style) {
  HWND owner = fp ? fp->hwnd : nullptr;
  const char *caption = fp && fp->name ? fp->name : kCaption;
  MessageBoxA(owner, text, caption, style);
}

int FailRun(ExportRun *run, int code, const char *message) {
  run->reserved.reset();
  AbandonOutputFile(&run->gif.file);
  run->edit.source.Close();
  ShowMessage(run->edit.fp, message, kWarningStyle);
  return code;
}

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
