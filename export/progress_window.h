// The export's own window inside the editor: the output's name, the frames
// written of the selection, a bar and the time left, and a button that stops
// the export. It is owned by the editor's window and modal to it: the
// editor's window and the plug-in's are disabled while it is up and enabled
// again when it closes. It appears only once an export has run long enough,
// and has long enough still to go, that it would not merely flash; until then
// nothing is pumped and the editor stays as it was while an export ran. A host
// without a window (the command line) never gets one.
#pragma once

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <vector>

struct ProgressWindow {
  using Clock = std::chrono::steady_clock;

  HWND plugin_window = nullptr;  // the plug-in's window, as the host gave it; null: none ever
  HFONT font = nullptr;          // the editor's font for the texts; null: the system's
  const char *output = nullptr;  // the name shown, as the save dialog gave it
  const char *caption = nullptr;
  int64_t total = 0;  // frames selected
  Clock::time_point started;
  std::atomic<int64_t> written{0};  // frames written so far, counted by the writing side

  HWND window = nullptr;       // once shown
  std::vector<HWND> disabled;  // the windows it disabled, to enable again
  HWND frames_text = nullptr, time_text = nullptr, bar = nullptr;  // what is redrawn
  HMODULE controls = nullptr;  // the common controls' library, for the bar
  HINSTANCE module = nullptr;  // ours, where its window class is registered
  Clock::time_point drawn;
  bool stop_asked = false;  // the user pressed the button or closed the window

  ProgressWindow() = default;
  ProgressWindow(const ProgressWindow &) = delete;
  ProgressWindow &operator=(const ProgressWindow &) = delete;
  ~ProgressWindow();  // CloseProgress
};

// Starts the clock for an export of `total` frames to `output`, whose
// window, if it comes to one, belongs to the editor's window that owns
// `plugin_window` (or to `plugin_window` itself when nothing owns it).
void StartProgress(ProgressWindow *progress, HWND plugin_window, HFONT font, const char *output,
                   const char *caption, int64_t total);

// One more frame is in the file. Any thread.
inline void CountFrameWritten(ProgressWindow *progress) { ++progress->written; }

// Between frames, on the host's thread: shows the window when the time has
// come, redraws it at most a few times a second, and handles the thread's
// messages, so the window paints and its button works. False once the user
// has asked to stop (the button, the window's close box, Esc, or the
// thread's quit message, which is posted again for the host's own loop).
bool PumpProgress(ProgressWindow *progress);

// Enables the windows it disabled, then destroys the window and gives back
// its class and library. Does nothing when no window is up.
void CloseProgress(ProgressWindow *progress);

// True when a window is worth showing `elapsed` into an export of `total`
// frames with `done` written: it has run half a second and, at the pace so
// far, has at least half a second to go.
bool ProgressWorthShowing(std::chrono::milliseconds elapsed, int64_t done, int64_t total);

// The time still to go at the pace so far, in whole seconds rounded up; -1
// while no frame is written and there is no pace to go by.
int64_t SecondsLeft(std::chrono::milliseconds elapsed, int64_t done, int64_t total);
