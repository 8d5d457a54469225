#include "editor_host.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "host/settings.h"

namespace {

// The editor's own object for a plug-in: the plug-in's table first, then
// fields the plug-in knows nothing about. The plug-in must work through the
// pointer it is given and never reach past the table.
struct HostRecord {
  FILTER_DLL table;
  int track[kTrackCount];
  int check[kCheckCount];
  // Sits right after the arrays, so a write running past the table and settings lands here and
  // changes the pattern.
  uint32_t guard[16];
};
constexpr uint32_t kGuard = 0xC0DEF00Du;

// One export command at a time; the services have no other way to reach it.
struct Session {
  const VideoReader *reader;
  const ExportRequest *request;
  FILE *report;
  char edit_name[1024];
};
Session session;
// Only the address matters, as the token IsOurEdit compares; the value is never read.
int edit_object;  // the edit handle points here

bool IsOurEdit(void *editp) { return editp == &edit_object; }

BOOL IsEditing(void *editp) {
  std::fprintf(session.report, "is_editing\n");
  return IsOurEdit(editp) ? TRUE : FALSE;
}

BOOL GetSysInfo(void *editp, SYS_INFO *sip) {
  std::fprintf(session.report, "sys_info\n");
  if (!IsOurEdit(editp) || !sip) return FALSE;
  std::memset(sip, 0, sizeof *sip);
  sip->flag = SYS_INFO_FLAG_EDIT;
  sip->edit_name = session.edit_name;
  return TRUE;
}

AVI_FILE_HANDLE AviFileOpen(LPSTR file, FILE_INFO *fip, int flag) {
  const bool edited = file && std::strcmp(file, session.edit_name) == 0;
  std::fprintf(session.report, "open flag=%d file=%s\n", flag, edited ? "edit_name" : "other");
  if (!file || !fip) return nullptr;
  // Cleared before the reader runs, so fields it leaves alone read as zero rather than as the
  // plug-in's stack contents.
  std::memset(fip, 0, sizeof *fip);
  return session.reader->open(file, fip);
}

void AviFileClose(AVI_FILE_HANDLE handle) {
  std::fprintf(session.report, "close\n");
  if (handle) session.reader->close(handle);
}

void *AviFileGetVideoPixelp(AVI_FILE_HANDLE handle, int n) {
  std::fprintf(session.report, "frame %d\n", n);
  return handle ? session.reader->get_frame(handle, n) : nullptr;
}

// NOLINTNEXTLINE(readability-non-const-parameter): the host's table fixes the type
BOOL DlgGetSaveName(LPSTR name, LPSTR filter, LPSTR def) {
  // Four NUL-terminated strings and one more NUL.
  static const char kFilter[] = "GIF File (*.gif)\0*.gif\0AllFile (*.*)\0*.*\0";
  // The literal's implicit terminator is the extra NUL, and sizeof counts it, so the comparison
  // covers the whole list; strcmp would stop after the first string.
  const bool filter_ok = filter && std::memcmp(filter, kFilter, sizeof kFilter) == 0;
  std::fprintf(session.report, "save_name filter=%s def=%s\n", filter_ok ? "ok" : "bad",
               def ? "set" : "null");
  if (!name) return FALSE;
  std::strncpy(name, session.request->output, kSaveNameBytes - 1);
  name[kSaveNameBytes - 1] = '\0';
  return TRUE;
}

BOOL GetSelectFrame(void *editp, int *s, int *e) {
  std::fprintf(session.report, "select\n");
  if (!IsOurEdit(editp) || !s || !e) return FALSE;
  *s = session.request->first_frame;
  *e = session.request->last_frame;
  return TRUE;
}

}  // namespace

bool ParseInt(const char *text, int *value) {
  char *end = nullptr;
  errno = 0;
  const long parsed = std::strtol(text, &end, 10);
  // Rejects "" (nothing consumed) and "12x" (end stops at x). Where long is 32 bits, overflow
  // shows only in errno; where it is 64 bits, the range test catches it.
  if (errno || end == text || *end || parsed < INT32_MIN || parsed > INT32_MAX) return false;
  *value = static_cast<int>(parsed);
  return true;
}

HWND HostWindow() {
  if (session.request && session.request->window) return session.request->window;
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x00C0FFEE));
}

void ReportMessageBox(HWND owner, const char *text, const char *caption, UINT style) {
  std::fprintf(session.report, "message owner=%s caption=%s style=0x%x text=",
               owner == HostWindow() ? "host" : "other", caption ? caption : "(null)", style);
  for (const char *c = text; c && *c; ++c) {
    // Hex keeps a newline in the text from splitting the report line. Without the cast, a byte
    // such as 0x83 could sign-extend and print as ffffff83.
    std::fprintf(session.report, "%02x", static_cast<unsigned char>(*c));
  }
  std::fprintf(session.report, "\n");
}

bool RunExportCommand(const FILTER_DLL *table, const VideoReader &reader,
                      const ExportRequest &request, FILE *report) {
  session.reader = &reader;
  session.request = &request;
  session.report = report;
  std::strncpy(session.edit_name, request.source, sizeof session.edit_name - 1);

  static EXFUNC exfunc;
  std::memset(&exfunc, 0, sizeof exfunc);
  exfunc.is_editing = IsEditing;
  exfunc.get_sys_info = GetSysInfo;
  exfunc.avi_file_open = AviFileOpen;
  exfunc.avi_file_close = AviFileClose;
  exfunc.avi_file_get_video_pixelp = AviFileGetVideoPixelp;
  exfunc.dlg_get_save_name = DlgGetSaveName;
  exfunc.get_select_frame = GetSelectFrame;

  static HostRecord record;
  std::memset(&record, 0, sizeof record);
  std::memcpy(&record.table, table, sizeof(FILTER_DLL));
  for (uint32_t &g : record.guard) g = kGuard;
  record.track[kTrackThreshold] = request.threshold;
  record.track[kTrackLoopCount] = request.loop_count;
  record.check[kCheckDiffuse] = request.diffuse;
  record.check[kCheckLightKernel] = request.light_kernel;
  record.check[kCheckOptimize] = request.optimize;
  record.check[kCheckStableDither] = request.stable_dither;
  // These pointers must be set after the memcpy above, which brought in the plug-in's own values.
  record.table.track = record.track;
  record.table.check = record.check;
  record.table.exfunc = &exfunc;
  record.table.hwnd = HostWindow();

  if (!record.table.func_WndProc) {
    std::fprintf(report, "no window procedure\n");
    return false;
  }
  FILTER *fp = &record.table;
  const BOOL result =
      record.table.func_WndProc(HostWindow(), WM_FILTER_EXPORT, 0, 0, &edit_object, fp);

  bool guard_intact = true;
  for (uint32_t g : record.guard) guard_intact = guard_intact && g == kGuard;
  std::fprintf(report, "returned %d guard=%s\n", result, guard_intact ? "intact" : "overwritten");
  // True means only that the command was delivered; the plug-in's own result is in the report
  // line.
  return true;
}
