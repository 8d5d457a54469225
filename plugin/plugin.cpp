#include "plugin/plugin.h"

#include "export/export_gif.h"
#include "host/settings.h"

namespace {

// The settings the export reads, in the host's settings window.
char kThresholdName[] = "\x93\xa7\x96\xbe\xe8\x87\x92l";                  // 透明閾値
char kLoopCountName[] = "\x8cJ\x82\xe8\x95\xd4\x82\xb5\x89\xf1\x90\x94";  // 繰り返し回数
char kDiffuseName[] =  // 誤差拡散を使用する
    "\x8c\xeb\x8d\xb7\x8ag\x8eU\x82\xf0\x8eg\x97p\x82\xb7\x82\xe9";
// "└ " sets the light-kernel box under the diffusion box it depends on.
char kLightKernelName[] =  // └ 軽いフィルタを使う
    "\x84\xa4 \x8cy\x82\xa2\x83t\x83"
    "B\x83\x8b\x83^\x82\xf0\x8eg\x82\xa4";
char kOptimizeName[] =  // 差分のみ書き出す
    "\x8d\xb7\x95\xaa\x82\xcc\x82\xdd\x8f\x91\x82\xab\x8fo\x82\xb7";
char kStableDitherName[] =  // 静止部分のディザを保つ
    "\x90\xc3\x8e~\x95\x94\x95\xaa\x82\xcc\x83"
    "f\x83"
    "B\x83U\x82\xf0\x95\xdb\x82\xc2";

// By slot: threshold, loop count.
char *track_names[kTrackCount] = {kThresholdName, kLoopCountName};
int track_defaults[kTrackCount] = {kThresholdRange.initial, kLoopCountRange.initial};
int track_minimums[kTrackCount] = {kThresholdRange.low, kLoopCountRange.low};
int track_maximums[kTrackCount] = {kThresholdRange.high, kLoopCountRange.high};

// By slot: diffusion, light kernel, writing only what changed, keeping the
// dither of still areas. New boxes go at the end, so that settings the host
// stored by position keep their meaning.
char *check_names[kCheckCount] = {kDiffuseName, kLightKernelName, kOptimizeName, kStableDitherName};
int check_defaults[kCheckCount] = {0, 0, 0, 0};

char kName[] = "Vantrel";
char kInformation[] = "Vantrel version 0.01 by Tamrin";

FILTER_DLL filter_table = {
    FILTER_FLAG_EXPORT | FILTER_FLAG_EX_INFORMATION | FILTER_FLAG_ALWAYS_ACTIVE,
    0,  // x: the host's default window size
    0,  // y
    kName,
    kTrackCount,
    track_names,
    track_defaults,
    track_minimums,
    track_maximums,
    kCheckCount,
    check_names,
    check_defaults,
    nullptr,  // func_proc: no filtering of our own
    nullptr,  // func_init
    nullptr,  // func_exit
    nullptr,  // func_update
    FilterWndProc,
    nullptr,  // track: filled by the host
    nullptr,  // check: filled by the host
    nullptr,  // ex_data_ptr
    0,        // ex_data_size
    kInformation,
    nullptr,  // func_save_start
    nullptr,  // func_save_end
    nullptr,  // exfunc: filled by the host
    nullptr,  // hwnd: filled by the host
    nullptr,  // dll_hinst: filled by the host
    nullptr,  // ex_data_def
    nullptr,  // func_is_saveframe
    nullptr,  // func_project_load
    nullptr,  // func_project_save
    nullptr,  // func_modify_title
    nullptr,  // dll_path
    {0, 0},   // reserve
};

}  // namespace

extern "C" FILTER_DLL *GetFilterTable(void) { return &filter_table; }

BOOL FilterWndProc(HWND, UINT message, WPARAM, LPARAM, void *editp, FILTER *fp) {
  // Without a record or its service table nothing can be asked; the export
  // itself reports that. The editor always fills both.
  if (!fp || !fp->exfunc) {
    if (message == WM_FILTER_EXPORT) ExportGif(fp, editp);
    return FALSE;
  }
  // The host is asked first, for every message, whatever the message is.
  const BOOL editing = fp->exfunc->is_editing(editp);
  if (editing == 1 && message == WM_FILTER_EXPORT) ExportGif(fp, editp);
  return FALSE;
}
