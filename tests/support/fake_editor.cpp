/*
 * The service callbacks take no argument that leads back to the editor, so they reach its record
 * through one file-wide pointer, which the constructor sets and the destructor clears. The
 * constructor also fills the service table and takes over the message box handler. While ExportGif
 * runs, each callback logs its name, checks its arguments and answers from the record. Export then
 * reads that log to check how the source was closed.
 */
#include "support/fake_editor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "export/export_gif.h"
#include "support/resources.h"

namespace {

// Null between editors. The callbacks use it unchecked, so they may run only while a FakeEditor
// lives.
FakeHost *active = nullptr;  // the living editor's host record

// Only the addresses of these two serve, as handles the callbacks can recognise; their values are
// never read.
int edit_object;
int source_object;
const AVI_FILE_HANDLE kSource = &source_object;

BOOL GetSysInfo(void *editp, SYS_INFO *sip) {
  active->events.push_back("get_sys_info");
  EXPECT_EQ(editp, FakeEditor::edit());
  // Lends a pointer into the record, not a copy; on failure the caller's struct stays untouched.
  if (active->sys_info_result) sip->edit_name = active->edit_name;
  return active->sys_info_result;
}

AVI_FILE_HANDLE AviFileOpen(LPSTR file, FILE_INFO *fip, int flag) {
  active->events.push_back("avi_file_open");
  EXPECT_STREQ(file, active->edit_name);
  EXPECT_EQ(flag, 16);
  if (!active->source_opens) return nullptr;
  *fip = active->file_info;
  return kSource;
}

void AviFileClose(AVI_FILE_HANDLE afh) {
  active->events.push_back("avi_file_close");
  EXPECT_EQ(afh, kSource);
  ++active->closes;
}

BOOL DlgGetSaveName(LPSTR name, LPSTR filter, LPSTR def) {
  active->events.push_back("dlg_get_save_name");
  constexpr char kFilter[] = "GIF File (*.gif)\0*.gif\0AllFile (*.*)\0*.*\0";
  // Compared by length, because a C string comparison would stop at the first embedded null and
  // miss the later filter pairs.
  EXPECT_EQ(std::string(filter, sizeof kFilter), std::string(kFilter, sizeof kFilter));
  EXPECT_EQ(def, nullptr);
  // The name is filled in even when cancelling: it must not be used then.
  std::snprintf(name, kSaveNameBytes, "%s", active->output_name.c_str());
  return active->dialog_chooses;
}

BOOL GetSelectFrame(void *editp, int *s, int *e) {
  active->events.push_back("get_select_frame");
  EXPECT_EQ(editp, FakeEditor::edit());
  *s = active->s;
  *e = active->e;
  return active->select_result;
}

void *AviFileGetVideoPixelp(AVI_FILE_HANDLE afh, int n) {
  active->events.push_back("avi_file_get_video_pixelp " + std::to_string(n));
  EXPECT_EQ(afh, kSource);
  EXPECT_EQ(active->closes, 0) << "frame asked after closing";
  active->frames.push_back(n);
  // Runs before the lookup below, so the hook can still make this very frame go missing.
  if (active->on_frame) active->on_frame(n);
  if (active->missing_frames.count(n)) return nullptr;
  // Outside the clip the seed is 1000 + n: frame 2 uses 1002 and has the same content each time it
  // is asked for.
  const bool in_clip = n >= 0 && static_cast<size_t>(n) < active->clip.size();
  active->originals.insert_or_assign(
      n, in_clip ? active->clip[static_cast<size_t>(n)]
                 : TestFrame::Random(active->file_info.w, active->file_info.h, 1000 + n));
  // The export gets this copy to write on, while the original stays as it was. Map nodes don't
  // move, so pointers to other frames survive later insertions.
  active->delivered.insert_or_assign(n, active->originals.at(n));
  return active->delivered.at(n).bytes.data();
}

int CaptureMessage(HWND owner, const char *text, const char *caption, UINT style) {
  active->events.push_back("MessageBoxA");
  // The caption's address is kept beside its text, so a test can check which string was passed as
  // well as what it says.
  active->messages.push_back(
      {owner, text ? text : "<null>", caption, caption ? caption : "<null>", style});
  return IDOK;
}

}  // namespace

FakeHost::FakeHost() {
  file_info.w = 7;
  file_info.h = 5;
  file_info.video_rate = 30000;
  file_info.video_scale = 1001;
  file_info.video_decode_bit = 32;
}

void UseClip(FakeHost *h, std::vector<TestFrame> clip) {
  h->file_info.w = clip.empty() ? 0 : clip[0].width;
  h->file_info.h = clip.empty() ? 0 : clip[0].height;
  h->file_info.frame_n = static_cast<int>(clip.size());
  h->s = 0;
  // An empty clip gives -1 here, an end before the start.
  h->e = static_cast<int>(clip.size()) - 1;
  h->clip = std::move(clip);
}

FakeEditor::FakeEditor() {
  EXPECT_EQ(active, nullptr) << "one fake editor at a time";
  active = &this->host;
  exfunc_.get_sys_info = GetSysInfo;
  exfunc_.avi_file_open = AviFileOpen;
  exfunc_.avi_file_close = AviFileClose;
  exfunc_.dlg_get_save_name = DlgGetSaveName;
  exfunc_.get_select_frame = GetSelectFrame;
  exfunc_.avi_file_get_video_pixelp = AviFileGetVideoPixelp;
  FILTER_DLL &fp = filter_.table;
  // The table points into this object, so values a test later sets in track or check reach the
  // export.
  fp.name = name_;
  fp.track = track;
  fp.check = check;
  fp.exfunc = &exfunc_;
  fp.hwnd = window();
  previous_handler_ = winstub::SetMessageBoxHandler(CaptureMessage);
}

FakeEditor::~FakeEditor() {
  winstub::SetMessageBoxHandler(previous_handler_);
  active = nullptr;
}

void *FakeEditor::edit() { return &edit_object; }

HWND FakeEditor::window() { return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x5150)); }

int FakeEditor::Export() { return Export(filter(), edit()); }

int FakeEditor::Export(FILTER *filter, void *editp) {
  const winstub::Counters before = winstub::GetCounters();
  const int code = ExportGif(filter, editp);
  const std::vector<std::string> &ev = host.events;
  // A run that ends before asking for the source, or whose open fails, must close nothing.
  const bool opened =
      host.source_opens && std::find(ev.begin(), ev.end(), "avi_file_open") != ev.end();
  EXPECT_EQ(host.closes, opened ? 1 : 0);
  const auto close = std::find(ev.begin(), ev.end(), "avi_file_close");
  if (close != ev.end()) {
    // The search stops at the close, so getting `close` back means no message came earlier.
    EXPECT_EQ(std::find(ev.begin(), close, "MessageBoxA"), close) << "message before closing";
  }
  ExpectAllReleasedSince(before);
  return code;
}

std::vector<uint8_t> ReadFileBytes(const std::string &path) {
  std::vector<uint8_t> bytes;
  if (FILE *in = std::fopen(path.c_str(), "rb")) {
    // An int keeps EOF distinct from the byte 0xFF.
    for (int c; (c = std::fgetc(in)) != EOF;) bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(in);
  }
  return bytes;
}
