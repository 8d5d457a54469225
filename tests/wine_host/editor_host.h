// A minimal editor host for one export command: the host record the
// plug-in's callbacks receive, the host services the export uses, and a
// report of every call the plug-in makes into them, so a test can check what
// happened from outside the plug-in. The same host runs the real plug-in
// library under Wine and the very same export code natively; only the video
// reader and the message box capture differ between the two.
#pragma once

#include <cstdio>

#include "host/filter.h"

// The host's video reader. `open` fills w, h, video_rate, video_scale,
// frame_n and video_decode_bit and returns null on failure; `get_frame`
// returns frame n as B, G, R, A bytes, rows bottom-up, stride w * 4, in
// memory the host owns, writable and valid until the next call, or null.
struct VideoReader {
  AVI_FILE_HANDLE (*open)(const char *file, FILE_INFO *fip);
  void *(*get_frame)(AVI_FILE_HANDLE handle, int n);
  void (*close)(AVI_FILE_HANDLE handle);
};

// One export command as the user sets it up in the editor.
struct ExportRequest {
  const char *source;  // the edited file, as the reader opens it
  const char *output;  // the name the save dialog hands back
  int first_frame;     // the selection
  int last_frame;
  int threshold;  // the plug-in's settings
  int loop_count;
  int diffuse;
  int light_kernel;
  int optimize;
  int stable_dither;
  HWND window;  // the plug-in's window, owned by the editor's; null: a stand-in value
};

// A whole decimal int from a command-line argument; false for anything else.
bool ParseInt(const char *text, int *value);

// The window the host gives the plug-in: the request's, or, without one, a
// non-null value that is no window, since the host captures the plug-in's
// message boxes.
HWND HostWindow();

// Records one message box the plug-in showed: owner (whether it is the host
// window), caption, style and the text's exact bytes in hex.
void ReportMessageBox(HWND owner, const char *text, const char *caption, UINT style);

// Copies `table` into the first bytes of a larger host record, fills the
// record's track, check, exfunc and hwnd, and sends it WM_FILTER_EXPORT
// through the record's func_WndProc, as the editor does when the user picks
// the plug-in's export entry. Every call into the host, every message box and
// the outcome go to `report` one line each. Returns false when the record
// cannot be driven at all (no window procedure).
bool RunExportCommand(const FILTER_DLL *table, const VideoReader &reader,
                      const ExportRequest &request, FILE *report);
