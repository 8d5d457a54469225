#include "cli/host.h"

#include <sys/stat.h>
#include <winstub.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/fast_rate.h"
#include "cli/frame_prefetch.h"
#include "cli/progress.h"
#include "cli/video_source.h"
#include "plugin/plugin.h"

namespace {

// The edit the host hands the plug-in as its opaque edit handle.
struct Edit {
  const Options *options;
  int frame_count = 0;  // of the last source opened
  Progress *progress;
  int first = 0;
  bool completed = false;
  bool warned = false;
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
  VideoInfo info{};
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
  g_edit->frame_count = info.frame_count;
  return source;
}

void AviFileClose(AVI_FILE_HANDLE afh) {
  delete static_cast<FramePrefetch *>(afh);
}

void *AviFileGetVideoPixelp(AVI_FILE_HANDLE afh, int n) {
  g_edit->progress->Update(n - g_edit->first);
  return static_cast<FramePrefetch *>(afh)->Get(n);
}

// True when both paths name one existing file, through links too.
bool IsSameFile(const std::string &a, const std::string &b) {
  struct stat sa;
  struct stat sb;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

BOOL DlgGetSaveName(LPSTR name, LPSTR, LPSTR) {
  const Options &o = *g_edit->options;
  // The export truncates its output before reading a frame, so writing over
  // the source would destroy it. Refused as a save dialog would, silently
  // for the plug-in.
  if (IsSameFile(o.output, o.input)) {
    std::fprintf(stderr, "vantrel: '%s' is the input file; choose another output\n",
                 o.output.c_str());
    return FALSE;
  }
  // The output path was checked to fit the plug-in's 1024-byte buffer.
  std::snprintf(name, 1024, "%s", o.output.c_str());
  return TRUE;
}

BOOL GetSelectFrame(void *editp, int *s, int *e) {
  Edit *edit = static_cast<Edit *>(editp);
  const Options &o = *edit->options;
  if (edit->frame_count <= 0) return FALSE;
  *s = o.has_frames ? o.first_frame : 0;
  *e = o.has_frames ? o.last_frame : edit->frame_count - 1;
  // As in the editor, a selection can only lie within the file.
  if (*e >= edit->frame_count) {
    std::fprintf(stderr, "vantrel: frames %d-%d asked, but the file holds frames 0-%d\n", *s, *e,
                 edit->frame_count - 1);
    return FALSE;
  }
  edit->first = *s;
  edit->progress->Start(*e - *s + 1);
  return TRUE;
}

// Warnings to stderr, the completion message to stdout (unless quiet).
int ShowMessage(HWND, const char *text, const char *, UINT style) {
  g_edit->progress->Clear();
  const std::string utf8 = winstub::Cp932ToUtf8(text ? text : "");
  if (style & MB_ICONEXCLAMATION) {
    g_edit->warned = true;
    std::fprintf(stderr, "vantrel: %s\n", utf8.c_str());
  } else {
    g_edit->completed = true;
    if (!g_edit->options->quiet) std::printf("%s\n", utf8.c_str());
  }
  return IDOK;
}

// What the editor keeps for a plug-in: the table's 140 bytes first, then
// the host's own fields.
struct HostRecord {
  FILTER_DLL table;
  int track[2];
  int check[2];
  EXFUNC services;
};

}  // namespace

int RunExport(const Options &options) {
  Progress progress(stderr, !options.quiet);
  Edit edit{&options, 0, &progress};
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
  host.track[0] = options.threshold;
  host.track[1] = options.loop_count;
  host.check[0] = options.dither != Dither::kNone;
  host.check[1] = options.dither == Dither::kLight;
  host.table.track = host.track;
  host.table.check = host.check;
  host.table.exfunc = &host.services;

  host.table.func_WndProc(nullptr, WM_FILTER_EXPORT, 0, 0, &edit, &host.table);

  progress.Clear();
  winstub::SetMessageBoxHandler(previous);
  g_edit = nullptr;
  return edit.completed && !edit.warned ? 0 : 1;
}
