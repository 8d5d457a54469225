#include "cli/host.h"

#include <sys/stat.h>
#include <winstub.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/fast_rate.h"
#include "cli/frame_prefetch.h"
#include "cli/interrupt.h"
#include "cli/message_text.h"
#include "cli/output_path.h"
#include "cli/progress.h"
#include "cli/report.h"
#include "cli/video_source.h"
#include "encode/frame_encoder.h"
#include "export/gif_format.h"
#include "export/messages.h"
#include "export/output_file.h"
#include "host/settings.h"
#include "plugin/plugin.h"

namespace {

// The edit the host hands the plug-in as its opaque edit handle.
struct Edit {
  const Options *options = nullptr;
  OutputPath output;
  int frame_count = 0;  // of the last source opened
  int width = 0;        // and its frame size
  int height = 0;
  int rate = 0;         // and its timeline's rate
  int scale = 0;
  bool has_alpha = true;
  std::string pixel_format;
  Progress *progress = nullptr;
  bool japanese = false;  // the export's own words only, without English
  int first = 0;
  int last = 0;
  int refused_frame = -1;  // the frame request an interrupt turned down
  bool completed = false;
  bool warned = false;
  std::vector<std::string> input_files;  // every file the reader opened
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

// While an input that cannot be read twice is copied: its size so far on
// the progress line, and an interrupt stops it.
bool WatchSpool(void *, int64_t bytes) {
  g_edit->progress->Read(DescribeInput(g_edit->options->input), bytes);
  return InterruptSignal() == 0;
}

AVI_FILE_HANDLE AviFileOpen(LPSTR file, FILE_INFO *fip, int) {
  const Options &o = *g_edit->options;
  SourceChoice choice;
  choice.video_stream = o.video_stream;
  choice.rate = o.rate;
  choice.scale = o.scale;
  choice.spool_watch = WatchSpool;
  VideoInfo info{};
  std::string error;
  VideoSource *video = OpenVideoSource(file, choice, &info, &error);
  g_edit->progress->Clear();
  if (!video) {
    if (!error.empty()) std::fprintf(stderr, "vantrel: %s\n", error.c_str());
    return nullptr;
  }
  g_edit->input_files = OpenedFiles(video);
  FramePrefetch *source = new FramePrefetch(video, info);
  // Only before an export that goes ahead: a source without alpha is refused.
  if (info.has_alpha) {
    // One frame more is the header's rounding of the length.
    if (info.announced_frames > info.frame_count + 1) {
      std::fprintf(stderr,
                   "vantrel: warning: '%s' ends early: its header announces %d frames, %d could "
                   "be read\n", o.input.c_str(), info.announced_frames, info.frame_count);
    }
    WarnOfShortDelays(info.rate, info.scale, info.image_sequence);
  }
  *fip = FILE_INFO{};
  fip->flag = FILE_INFO_FLAG_VIDEO;
  fip->name = file;
  fip->w = info.width;
  fip->h = info.height;
  fip->video_rate = info.rate;
  fip->video_scale = info.scale;
  fip->frame_n = info.frame_count;
  fip->video_decode_bit = info.has_alpha ? 32 : 24;
  g_edit->frame_count = info.frame_count;
  g_edit->width = info.width;
  g_edit->height = info.height;
  g_edit->rate = info.rate;
  g_edit->scale = info.scale;
  g_edit->has_alpha = info.has_alpha;
  g_edit->pixel_format = info.pixel_format;
  return source;
}

void AviFileClose(AVI_FILE_HANDLE afh) {
  delete static_cast<FramePrefetch *>(afh);
}

void *AviFileGetVideoPixelp(AVI_FILE_HANDLE afh, int n) {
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
  const std::string &output = g_edit->output.path;
  if (IsSameFile(output.c_str(), o.input.c_str())) {
    std::fprintf(stderr, "vantrel: '%s' is the input file; choose another output\n",
                 o.output.c_str());
    return FALSE;
  }
  // Nor over any file the reader opened for the source, by whatever name:
  // "file:" names, an image sequence's pictures, the files a list names.
  for (const std::string &opened : g_edit->input_files) {
    const std::string file = opened.rfind("file:", 0) == 0 ? opened.substr(5) : opened;
    if (!IsSameFile(output.c_str(), file.c_str())) continue;
    std::fprintf(stderr, "vantrel: '%s' is %s; choose another output\n", o.output.c_str(),
                 opened == o.input ? "the input file" : "read as part of the input");
    return FALSE;
  }
  // The name as given was checked to fit; the file a link leads to may not.
  if (output.size() >= kSaveNameBytes) {
    std::fprintf(stderr, "vantrel: '%s' leads to a path longer than %zu bytes\n",
                 o.output.c_str(), kSaveNameBytes - 1);
    return FALSE;
  }
  if (!g_edit->output.is_stdout && !HasGifExtension(o.output)) {
    std::fprintf(stderr, "vantrel: warning: '%s' does not end in .gif; it will hold a GIF\n",
                 o.output.c_str());
  }
  std::snprintf(name, kSaveNameBytes, "%s", output.c_str());
  return TRUE;
}

BOOL GetSelectFrame(void *editp, int *s, int *e) {
  Edit *edit = static_cast<Edit *>(editp);
  const Options &o = *edit->options;
  if (edit->frame_count <= 0) return FALSE;
  *s = o.has_frames ? o.first_frame : 0;
  *e = o.has_frames && o.last_frame != kToTheEnd ? o.last_frame : edit->frame_count - 1;
  // As in the editor, a selection can only lie within the file.
  if (*e >= edit->frame_count) {
    std::fprintf(stderr, "vantrel: frames %d-%d asked, but the file holds frames 0-%d\n", *s, *e,
                 edit->frame_count - 1);
    return FALSE;
  }
  edit->first = *s;
  edit->last = *e;
  edit->progress->Start(*e - *s + 1);
  return TRUE;
}

// Warnings to stderr, the completion message to stdout (unless quiet), or
// to stderr when the GIF itself goes to standard output.
int ShowMessage(HWND, const char *text, const char *, UINT style) {
  // The system's reason for a failed open or write, before anything here
  // can change it.
  const int system_error = errno;
  g_edit->progress->Clear();
  const Options &o = *g_edit->options;
  if (!text) text = "";
  if (style & MB_ICONEXCLAMATION) {
    g_edit->warned = true;
    // The frame an interrupt turned down is not the export's fault: the
    // interruption is told instead.
    int failed_frame = -1;
    const bool frame_failed = ReadFrameFailure(text, &failed_frame);
    if (frame_failed && g_edit->refused_frame >= 0 && failed_frame == g_edit->refused_frame) {
      return IDOK;
    }
    if (frame_failed && failed_frame == g_edit->first &&
        (g_edit->width > gif::kMaxSide || g_edit->height > gif::kMaxSide)) {
      std::fprintf(stderr,
                   "vantrel: frames of %d x %d cannot be stored in a GIF; at most %d x %d\n",
                   g_edit->width, g_edit->height, gif::kMaxSide, gif::kMaxSide);
    }
    // A frame the encoder gave up on: say where, before the export's own words.
    const EncodeFailure failure = LastEncodeFailure();
    if (failure.step != EncodeStep::kNone) {
      std::fprintf(stderr, "vantrel: the frame could not be encoded: %s", DescribeEncodeStep(failure.step));
      if (failure.status != 0) std::fprintf(stderr, " (status %ld)", failure.status);
      std::fprintf(stderr, "\n");
    }
    const bool open_failed = std::strcmp(text, messages::kOpenOutputFailed) == 0;
    if ((open_failed || std::strcmp(text, messages::kWriteFailed) == 0) && system_error != 0) {
      std::fprintf(stderr, "vantrel: cannot %s '%s': %s\n", open_failed ? "create" : "write",
                   o.output.c_str(), std::strerror(system_error));
    }
    if (!g_edit->has_alpha && std::strcmp(text, messages::kNot32Bit) == 0) {
      std::fprintf(stderr, "vantrel: '%s' has no alpha channel (%s); Vantrel needs RGBA video\n",
                   o.input.c_str(), g_edit->pixel_format.c_str());
    }
    PrintExportMessage(stderr, "vantrel: ", text, g_edit->japanese);
  } else {
    g_edit->completed = true;
    if (!o.quiet) {
      FILE *out = g_edit->output.is_stdout ? stderr : stdout;
      PrintExportMessage(out, "", text, g_edit->japanese);
      struct stat status;
      const int64_t bytes = stat(g_edit->output.path.c_str(), &status) == 0 &&
                                    S_ISREG(status.st_mode)
                                ? static_cast<int64_t>(status.st_size)
                                : -1;
      std::fprintf(out, "%s\n",
                   CompletionSummary(o.output, g_edit->last - g_edit->first + 1, g_edit->rate,
                                     g_edit->scale, bytes)
                       .c_str());
    }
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
  Progress progress(stderr, !options.quiet);
  Edit edit;
  edit.options = &options;
  edit.output = ResolveOutputPath(options.output);
  edit.progress = &progress;
  edit.japanese = JapaneseLocale();
  g_edit = &edit;
  InstallInterruptHandlers();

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
  host.table.track = host.track;
  host.table.check = host.check;
  host.table.exfunc = &host.services;

  host.table.func_WndProc(nullptr, WM_FILTER_EXPORT, 0, 0, &edit, &host.table);

  progress.Clear();
  winstub::SetMessageBoxHandler(previous);
  g_edit = nullptr;
  if (edit.refused_frame >= 0) {
    std::fprintf(stderr, "vantrel: interrupted after %d frames\n", edit.refused_frame - edit.first);
    return 128 + InterruptSignal();
  }
  return edit.completed && !edit.warned ? 0 : 1;
}
