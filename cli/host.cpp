#include "cli/host.h"

#include <winstub.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/fast_rate.h"
#include "cli/frame_prefetch.h"
#include "cli/interrupt.h"
#include "cli/message_text.h"
#include "cli/output_path.h"
#include "cli/output_writer.h"
#include "cli/progress.h"
#include "cli/report.h"
#include "cli/video_source.h"
#include "encode/frame_encoder.h"
#include "gif/gif_format.h"
#include "export/messages.h"
#include "export/output_file.h"
#include "host/settings.h"
#include "plugin/plugin.h"

namespace {

// The edit the host hands the plug-in as its opaque edit handle.
struct Edit {
  const Options *options = nullptr;
  OutputWriter *output = nullptr;
  VideoInfo video{};  // of the last source opened
  Progress *progress = nullptr;
  bool japanese = false;  // the export's own words only, without English
  int first = 0;
  int last = 0;
  int refused_frame = -1;  // the frame request an interrupt turned down
  bool completed = false;
  bool warned = false;
  bool write_failure_told = false;
};

// The save dialog has no edit handle, so the current edit is known here.
Edit *g_edit = nullptr;

BOOL IsEditing(void *) { return TRUE; }

BOOL GetSysInfo(void *editp, SYS_INFO *sip) {
  Edit *edit = static_cast<Edit *>(editp);
  *sip = SYS_INFO{};
  sip->flag = SYS_INFO_FLAG_EDIT;
  sip->edit_name = const_cast<char *>(edit->options->input.c_str());
  sip->max_w = sip->max_h = INT_MAX;
  return TRUE;
}

AVI_FILE_HANDLE AviFileOpen(LPSTR file, FILE_INFO *fip, int) {
  const Options &o = *g_edit->options;
  SourceChoice choice;
  choice.video_stream = o.video_stream;
  choice.rate = o.rate;
  choice.scale = o.scale;
  VideoInfo &info = g_edit->video;
  std::string error;
  VideoSource *video = OpenVideoSource(file, choice, &info, &error);
  if (!video) {
    std::fprintf(stderr, "vantrel: %s\n", error.c_str());
    return nullptr;
  }
  FramePrefetch *source = new FramePrefetch(video, info);
  // Only before an export that goes ahead: a source without alpha is refused.
  if (info.has_alpha) WarnOfShortDelays(info.rate, info.scale);
  *fip = FILE_INFO{};
  fip->flag = FILE_INFO_FLAG_VIDEO;
  fip->name = file;
  fip->w = info.width;
  fip->h = info.height;
  fip->video_rate = info.rate;
  fip->video_scale = info.scale;
  fip->frame_n = info.frame_count;
  fip->video_decode_bit = info.has_alpha ? 32 : 24;
  return source;
}

void AviFileClose(AVI_FILE_HANDLE afh) {
  delete static_cast<FramePrefetch *>(afh);
}

void *AviFileGetVideoPixelp(AVI_FILE_HANDLE afh, int n) {
  // The export asks for frame n once the frames before it are written.
  SetFramesDone(n - g_edit->first);
  // Once interrupted, no more frames: the export ends as with a frame it
  // cannot have, keeping those it has written.
  if (InterruptSignal()) {
    if (g_edit->refused_frame < 0) g_edit->refused_frame = n;
    return nullptr;
  }
  g_edit->progress->Update(n - g_edit->first);
  return static_cast<FramePrefetch *>(afh)->Get(n);
}

BOOL DlgGetSaveName(LPSTR name, LPSTR, LPSTR) {
  const Options &o = *g_edit->options;
  // The export truncates its output before reading a frame, so writing over
  // the source would destroy it. Refused as a save dialog would, silently
  // for the plug-in.
  const std::string &output = g_edit->output->plan.path;
  if (IsSameFile(output.c_str(), o.input.c_str())) {
    std::fprintf(stderr, "vantrel: %s\n", InputAsOutput(o.output).c_str());
    return FALSE;
  }
  // The name as given was checked to fit; the file a link leads to may not.
  const std::string &export_name = g_edit->output->export_name;
  if (export_name.size() >= kSaveNameBytes) {
    std::fprintf(stderr, "vantrel: '%s' leads to a path longer than %zu bytes\n",
                 o.output.c_str(), kSaveNameBytes - 1);
    return FALSE;
  }
  const WriteWay way = g_edit->output->plan.way;
  if ((way == WriteWay::kBeside || way == WriteWay::kInPlace) && !HasGifExtension(o.output)) {
    std::fprintf(stderr, "vantrel: warning: '%s' does not end in .gif; it will hold a GIF\n",
                 o.output.c_str());
  }
  std::snprintf(name, kSaveNameBytes, "%s", export_name.c_str());
  return TRUE;
}

BOOL GetSelectFrame(void *editp, int *s, int *e) {
  Edit *edit = static_cast<Edit *>(editp);
  const Options &o = *edit->options;
  const int frame_count = edit->video.frame_count;
  if (frame_count <= 0) return FALSE;
  *s = o.has_frames ? o.first_frame : 0;
  *e = o.has_frames && o.last_frame != kToTheEnd ? o.last_frame : frame_count - 1;
  // As in the editor, a selection can only lie within the file.
  if (*e >= frame_count) {
    std::fprintf(stderr, "vantrel: frames %d-%d asked, but the file holds frames 0-%d\n", *s, *e,
                 frame_count - 1);
    return FALSE;
  }
  edit->first = *s;
  edit->last = *e;
  edit->progress->Start(*e - *s + 1);
  return TRUE;
}

// What vantrel knows beyond each of the export's warnings, said on the line
// before it.

void ExplainOpenOutput(int system_error) {
  if (system_error == 0) return;
  std::fprintf(stderr, "vantrel: cannot create '%s': %s\n", g_edit->options->output.c_str(),
               std::strerror(system_error));
}

void ExplainWriteFailure(int system_error) {
  g_edit->write_failure_told = true;
  const int error = WriteError(g_edit->output, system_error);
  if (error == 0) return;
  std::fprintf(stderr, "vantrel: cannot write '%s': %s\n", g_edit->options->output.c_str(),
               std::strerror(error));
}

void ExplainNoAlpha(int) {
  if (g_edit->video.has_alpha) return;
  std::fprintf(stderr, "vantrel: '%s' has no alpha channel (%s); Vantrel needs RGBA video\n",
               g_edit->options->input.c_str(), g_edit->video.pixel_format.c_str());
}

// False when the warning is not to be shown: the frame an interrupt turned
// down is not the export's fault, and the interruption is told instead.
bool ExplainFrameFailure(int frame) {
  if (frame == g_edit->refused_frame) return false;
  const VideoInfo &video = g_edit->video;
  if (frame == g_edit->first && (video.width > gif::kMaxSide || video.height > gif::kMaxSide)) {
    std::fprintf(stderr, "vantrel: frames of %d x %d cannot be stored in a GIF; at most %d x %d\n",
                 video.width, video.height, gif::kMaxSide, gif::kMaxSide);
  }
  return true;
}

// A frame the encoder gave up on: where, before the export's own words.
void ExplainEncodeFailure() {
  const EncodeFailure failure = LastEncodeFailure();
  if (failure.step == EncodeStep::kNone) return;
  std::fprintf(stderr, "vantrel: the frame could not be encoded: %s",
               DescribeEncodeStep(failure.step));
  if (failure.status != 0) std::fprintf(stderr, " (status %ld)", failure.status);
  std::fprintf(stderr, "\n");
}

struct Explainer {
  const char *text;
  void (*explain)(int system_error);
};
constexpr Explainer kExplainers[] = {
    {messages::kOpenOutputFailed, ExplainOpenOutput},
    {messages::kWriteFailed, ExplainWriteFailure},
    {messages::kNot32Bit, ExplainNoAlpha},
};

void ShowWarning(const char *text, int system_error) {
  g_edit->warned = true;
  int frame = -1;
  if (ReadFrameFailure(text, &frame) && !ExplainFrameFailure(frame)) return;
  ExplainEncodeFailure();
  for (const Explainer &e : kExplainers) {
    if (std::strcmp(text, e.text) == 0) e.explain(system_error);
  }
  PrintExportMessage(stderr, "vantrel: ", text, g_edit->japanese);
}

// Brings the GIF the rest of the way to the output. False when it did not
// arrive, said on stderr.
bool FinishWriting() {
  int error_number = 0;
  std::string error;
  switch (FinishOutput(g_edit->output, &error_number, &error)) {
    case FinishResult::kArrived:
      return true;
    case FinishResult::kWriteFailed:
      // The export could not see it; it ends as the export's write failure.
      if (!g_edit->write_failure_told) ShowWarning(messages::kWriteFailed, error_number);
      return false;
    case FinishResult::kCopyFailed:
      g_edit->warned = true;
      std::fprintf(stderr, "vantrel: %s\n", error.c_str());
      return false;
  }
  return false;
}

// The completion message goes to stdout (unless quiet), or to stderr when
// the GIF itself goes to standard output, once the GIF has arrived. An
// interrupted run says so instead.
void ShowCompletion(const char *text) {
  SetFramesDone(g_edit->last - g_edit->first + 1);
  if (!FinishWriting()) return;
  g_edit->completed = true;
  const Options &o = *g_edit->options;
  if (o.quiet || InterruptSignal()) return;
  FILE *out = g_edit->output->plan.is_stdout ? stderr : stdout;
  PrintExportMessage(out, "", text, g_edit->japanese);
  std::fprintf(out, "%s\n",
               CompletionSummary(o.output, g_edit->last - g_edit->first + 1, g_edit->video.rate,
                                 g_edit->video.scale, WrittenBytes(g_edit->output))
                   .c_str());
}

int ShowMessage(HWND, const char *text, const char *, UINT style) {
  // The system's reason for a failed open or write, before anything here
  // can change it.
  const int system_error = errno;
  g_edit->progress->Clear();
  if (style & MB_ICONEXCLAMATION) {
    ShowWarning(text ? text : "", system_error);
  } else {
    ShowCompletion(text ? text : "");
  }
  return IDOK;
}

// What the editor keeps for a plug-in: the table's 140 bytes first, then
// the host's own fields.
struct HostRecord {
  FILTER_DLL table;
  int track[kTrackCount];
  int check[kCheckCount];
  EXFUNC services;
};

}  // namespace

int RunExport(const Options &options) {
  OutputPlan plan;
  std::string error;
  switch (PlanOutput(options, &plan, &error)) {
    case PlanResult::kWrite:
      break;
    case PlanResult::kUsageError:
      std::fprintf(stderr, "vantrel: %s (try --help)\n", error.c_str());
      return 2;
    case PlanResult::kRefused:
      std::fprintf(stderr, "vantrel: %s\n", error.c_str());
      return 1;
  }
  OutputWriter output;
  if (!StartOutput(plan, &output, &error)) {
    std::fprintf(stderr, "vantrel: %s\n", error.c_str());
    return 1;
  }

  Progress progress(stderr, !options.quiet);
  Edit edit;
  edit.options = &options;
  edit.output = &output;
  edit.progress = &progress;
  edit.japanese = JapaneseLocale();
  g_edit = &edit;

  winstub::MessageBoxHandler previous = winstub::SetMessageBoxHandler(ShowMessage);

  HostRecord host{};
  host.table = *GetFilterTable();
  host.services.is_editing = IsEditing;
  host.services.get_sys_info = GetSysInfo;
  host.services.avi_file_open = AviFileOpen;
  host.services.avi_file_close = AviFileClose;
  host.services.avi_file_get_video_pixelp = AviFileGetVideoPixelp;
  host.services.dlg_get_save_name = DlgGetSaveName;
  host.services.get_select_frame = GetSelectFrame;
  host.track[kTrackThreshold] = options.threshold;
  host.track[kTrackLoopCount] = options.loop_count;
  host.check[kCheckDiffuse] = options.dither != Dither::kNone;
  host.check[kCheckLightKernel] = options.dither == Dither::kLight;
  host.check[kCheckOptimize] = options.optimize;
  host.check[kCheckStableDither] = options.stable_dither;
  host.table.track = host.track;
  host.table.check = host.check;
  host.table.exfunc = &host.services;

  host.table.func_WndProc(nullptr, WM_FILTER_EXPORT, 0, 0, &edit, &host.table);

  // A failed export may still have left frames to bring to the output.
  if (!FinishWriting()) edit.completed = false;
  progress.Clear();
  winstub::SetMessageBoxHandler(previous);
  g_edit = nullptr;
  if (InterruptSignal()) return ReportInterrupt();
  return edit.completed && !edit.warned ? 0 : 1;
}
