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
  run->scratch.reset();
  AbandonOutputFile(&run->output);
  run->source.Close();
  ShowMessage(run->fp, message, kWarningStyle);
  return code;
}

int FailFrame(ExportRun *run, int64_t f) {
  char text[1024];
  std::snprintf(text, sizeof text, messages::kFrameFailedFormat, static_cast<int>(f));
  return FailRun(run, kExportFrameFailed, text);
}

bool FinishFile(ExportRun *run) {
  if (run->optimize && !FlushOptimizedFrames(&run->optimized, &run->palette, run->output.file)) {
    return false;
  }
  WriteClosingBlocks(run->output.file);
  return CommitOutputFile(&run->output);
}
