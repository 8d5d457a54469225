// The editor around the plug-in, faked for the export run (Linux only): the
// plug-in's table as the host fills it, and a service table that answers
// from a FakeHost record, hands out the frames of a clip (or random frames
// of the source's size), fails where told and records every call. Message
// boxes are captured into the record.
#pragma once

#include <windows.h>
#include <winstub.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/filter.h"
#include "host/settings.h"
#include "support/frames.h"

// A message box the export showed.
struct ShownMessage {
  HWND owner;
  std::string text;
  const char *caption_address;
  std::string caption;
  UINT style;
};

constexpr UINT kWarningStyle = MB_OK | MB_ICONEXCLAMATION;
constexpr UINT kCompletionStyle = MB_OK;

// What the fake host does and what it saw. By default: a 7 x 5, 29.97 fps,
// 32-bit source named "clip.avi" with frames 0 to 2 selected.
struct FakeHost {
  BOOL sys_info_result = TRUE;
  char edit_name[1024] = "clip.avi";
  bool source_opens = true;
  FILE_INFO file_info = {};
  bool dialog_chooses = true;
  std::string output_name;  // what the save dialog gives back
  BOOL select_result = TRUE;
  int s = 0;
  int e = 2;
  std::vector<TestFrame> clip;  // the frames handed out; empty: random ones
  std::set<int> missing_frames;
  std::function<void(int frame)> on_frame;  // runs inside the frame service

  std::vector<std::string> events;  // services asked, in order, and "MessageBoxA"
  std::vector<int> frames;          // frame numbers asked
  int closes = 0;
  std::map<int, TestFrame> delivered;  // the buffers handed out, as they are now
  std::map<int, TestFrame> originals;  // and as they were handed out
  std::vector<ShownMessage> messages;

  FakeHost();
};

// Makes `clip` the host's source: its frame size, every frame of it
// selected.
void UseClip(FakeHost *host, std::vector<TestFrame> clip);

// The bytes of the file at `path`; empty when there is none.
std::vector<uint8_t> ReadFileBytes(const std::string &path);

// One editor at a time: it answers the plug-in's calls while it lives.
class FakeEditor {
 public:
  FakeEditor();
  ~FakeEditor();
  FakeEditor(const FakeEditor &) = delete;
  FakeEditor &operator=(const FakeEditor &) = delete;

  // The plug-in's table as the host has filled it: name, settings, service
  // table and window.
  FILTER *filter() { return &filter_.table; }
  static void *edit();
  static HWND window();

  // Runs the export, as the window procedure would, and checks what every
  // exit must leave behind: a source that was opened closed exactly once,
  // before any message, and everything taken from the platform given back.
  int Export();
  int Export(FILTER *filter, void *editp);

  FakeHost host;
  int track[kTrackCount] = {127, 0};
  int check[kCheckCount] = {};

 private:
  // The host's object for the plug-in: the table's layout, then fields of
  // the host's own.
  struct HostFilter {
    FILTER_DLL table;
    int private_fields[16];
  };
  EXFUNC exfunc_ = {};
  HostFilter filter_ = {};
  char name_[8] = "Vantrel";
  winstub::MessageBoxHandler previous_handler_ = nullptr;
};
