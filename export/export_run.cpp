#include "export/export_run.h"

#include <cerrno>
#include <cstdio>

#include "export/export_control.h"
#include "export/gif_splice.h"
#include "export/messages.h"

namespace {

constexpr char kCaption[] = "Vantrel";
constexpr UINT kWarningStyle = MB_OK | MB_ICONEXCLAMATION;
constexpr UINT kNoteStyle = MB_OK | MB_ICONINFORMATION;

int EndRun(ExportRun *run, int code, const char *message, UINT style,
           const ExportFailure *failure = nullptr) {
  run->reserved.reset();
  AbandonOutputFile(&run->gif.file);
  run->edit.source.Close();
  CloseProgress(&run->progress);
  if (failure) TellFailure(*failure);
  ShowMessage(run->edit.fp, message, style);
  return code;
}

}  // namespace

const char *MessageCaption(const FILTER *fp) { return fp && fp->name ? fp->name : kCaption; }

void ShowMessage(const FILTER *fp, const char *text, UINT style) {
  HWND owner = fp ? fp->hwnd : nullptr;
  MessageBoxA(owner, text, MessageCaption(fp), style);
}

int FailRun(ExportRun *run, int code, const char *message, int system_error) {
  ExportFailure failure{code, -1, {}};
  failure.detail.system_error = system_error;
  return EndRun(run, code, message, kWarningStyle, &failure);
}

int StopRun(ExportRun *run) { return EndRun(run, kExportStopped, messages::kStopped, kNoteStyle); }

int EndCancelled(ExportRun *run) {
  run->reserved.reset();
  CloseProgress(&run->progress);
  AbandonOutputFile(&run->gif.file);
  run->edit.source.Close();
  return kExportCancelled;
}

int FailFrame(ExportRun *run, int64_t f, const FailureDetail &detail) {
  char text[1024];
  std::snprintf(text, sizeof text, messages::kFrameFailedFormat, static_cast<int>(f));
  const ExportFailure failure{kExportFrameFailed, f, detail};
  return EndRun(run, kExportFrameFailed, text, kWarningStyle, &failure);
}

int FailWrite(ExportRun *run, int error) {
  if (error == ENOMEM) return FailRun(run, kExportOutOfMemory, messages::kOutOfMemory, error);
  return FailRun(run, kExportWriteFailed, messages::kWriteFailed, error);
}

int FinishFile(ExportRun *run) {
  GifOutput &gif = run->gif;
  errno = 0;
  if (run->recipe.optimize) {
    if (const int error = FlushJobWriter(&gif.optimized)) return error;
  }
  WriteClosingBlocks(gif.file.file);
  if (std::ferror(gif.file.file)) return errno != 0 ? errno : EIO;
  return CommitOutputFile(&gif.file);
}
