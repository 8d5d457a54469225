#include "export/progress_window.h"

#include <commctrl.h>

#include <cstdio>
#include <new>
#include <vector>

#include "export/messages.h"

namespace {

using std::chrono::milliseconds;

// Shown only past this much of an export and with as much still to go: a
// window that goes within half a second of appearing reads as a flicker.
constexpr milliseconds kShowAfter{500};
// The texts and the bar are redrawn at most this often.
constexpr milliseconds kRedrawEvery{250};

constexpr char kClassName[] = "VantrelProgress";

// The layout, in pixels of the client area.
constexpr int kMargin = 12;
constexpr int kWidth = 380;
constexpr int kLine = 16;
constexpr int kButtonWidth = 88, kButtonHeight = 26;
constexpr int kNameTop = 12, kFramesTop = 34, kBarTop = 56, kBarHeight = 18, kButtonTop = 84;
constexpr int kHeight = kButtonTop + kButtonHeight + kMargin;

constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr DWORD kExStyle = WS_EX_DLGMODALFRAME;

using InitControlsFn = BOOL(WINAPI *)(const INITCOMMONCONTROLSEX *);

milliseconds Elapsed(const ProgressWindow &progress) {
  return std::chrono::duration_cast<milliseconds>(ProgressWindow::Clock::now() - progress.started);
}

LRESULT CALLBACK ProgressProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto *create = reinterpret_cast<const CREATESTRUCTA *>(lparam);
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto *progress = reinterpret_cast<ProgressWindow *>(GetWindowLongPtrA(window, GWLP_USERDATA));
  // The button, Esc and the close box all ask to stop; the window itself
  // stays until the export has let go of everything.
  const bool stop = message == WM_CLOSE || (message == WM_COMMAND && LOWORD(wparam) == IDCANCEL);
  if (progress && stop) {
    progress->stop_asked = true;
    return 0;
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

// The thread's other windows that take input now, disabled: the editor's,
// the plug-in's and any tool window the editor has open, as a message box
// of the whole task would have them.
BOOL CALLBACK DisableOne(HWND window, LPARAM lparam) {
  auto *progress = reinterpret_cast<ProgressWindow *>(lparam);
  if (window == progress->window || !IsWindowVisible(window) || !IsWindowEnabled(window)) {
    return TRUE;
  }
  try {
    progress->disabled.push_back(window);
  } catch (const std::bad_alloc &) {
    return FALSE;  // the rest stay as they are
  }
  EnableWindow(window, FALSE);
  return TRUE;
}

// The bar, from the system's common controls, loaded for as long as the
// window is up; without them the window shows its texts alone.
void LoadControls(ProgressWindow *progress) {
  progress->controls = LoadLibraryA("comctl32.dll");
  if (!progress->controls) return;
  const auto init = reinterpret_cast<InitControlsFn>(
      reinterpret_cast<void (*)()>(GetProcAddress(progress->controls, "InitCommonControlsEx")));
  const INITCOMMONCONTROLSEX wanted = {sizeof wanted, ICC_PROGRESS_CLASS};
  if (!init || !init(&wanted)) {
    FreeLibrary(progress->controls);
    progress->controls = nullptr;
  }
}

HWND AddChild(const ProgressWindow &progress, const char *window_class, const char *text,
              DWORD style, int left, int top, int width, int height, int id = 0) {
  HWND child = CreateWindowExA(
      0, window_class, text, WS_CHILD | WS_VISIBLE | style, left, top, width, height,
      progress.window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), progress.module, nullptr);
  if (child && progress.font) {
    SendMessageA(child, WM_SETFONT, reinterpret_cast<WPARAM>(progress.font), FALSE);
  }
  return child;
}

// Centred over the owner where it can be had.
POINT PlaceOver(HWND owner, const RECT &frame) {
  RECT below;
  if (!GetWindowRect(owner, &below)) return POINT{0, 0};
  const LONG w = frame.right - frame.left, h = frame.bottom - frame.top;
  return POINT{below.left + (below.right - below.left - w) / 2,
               below.top + (below.bottom - below.top - h) / 2};
}

bool OpenWindow(ProgressWindow *progress) {
  HWND owner = GetAncestor(progress->plugin_window, GA_ROOTOWNER);
  HINSTANCE module = nullptr;
  if (!owner || !GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                        GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                    kClassName, &module)) {
    return false;
  }
  WNDCLASSA window_class = {};
  window_class.lpfnWndProc = ProgressProc;
  window_class.hInstance = module;
  window_class.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
  window_class.lpszClassName = kClassName;
  if (!RegisterClassA(&window_class)) return false;
  progress->module = module;
  LoadControls(progress);

  RECT frame = {0, 0, kWidth, kHeight};
  AdjustWindowRectEx(&frame, kStyle, FALSE, kExStyle);
  const POINT at = PlaceOver(owner, frame);
  progress->window = CreateWindowExA(kExStyle, kClassName, progress->caption, kStyle, at.x, at.y,
                                     frame.right - frame.left, frame.bottom - frame.top, owner,
                                     nullptr, module, progress);
  if (!progress->window) return false;

  const int inner = kWidth - 2 * kMargin;
  AddChild(*progress, "STATIC", progress->output, SS_LEFT | SS_NOPREFIX | SS_PATHELLIPSIS, kMargin,
           kNameTop, inner, kLine);
  progress->frames_text =
      AddChild(*progress, "STATIC", "", SS_LEFT | SS_NOPREFIX, kMargin, kFramesTop, inner, kLine);
  if (progress->controls) {
    progress->bar =
        AddChild(*progress, PROGRESS_CLASSA, "", 0, kMargin, kBarTop, inner, kBarHeight);
    SendMessageA(progress->bar, PBM_SETRANGE32, 0, static_cast<LPARAM>(progress->total));
  }
  const int button_left = kWidth - kMargin - kButtonWidth;
  progress->time_text = AddChild(*progress, "STATIC", "", SS_LEFT | SS_NOPREFIX, kMargin,
                                 kButtonTop + 5, button_left - 2 * kMargin, kLine);
  HWND button = AddChild(*progress, "BUTTON", messages::kStopButton, BS_PUSHBUTTON | WS_TABSTOP,
                         button_left, kButtonTop, kButtonWidth, kButtonHeight, IDCANCEL);

  EnumThreadWindows(GetCurrentThreadId(), DisableOne, reinterpret_cast<LPARAM>(progress));
  ShowWindow(progress->window, SW_SHOW);
  if (button) SetFocus(button);
  return true;
}

void Redraw(ProgressWindow *progress) {
  const int64_t done = progress->written;
  char text[256];
  std::snprintf(text, sizeof text, messages::kProgressFramesFormat, static_cast<int>(done),
                static_cast<int>(progress->total));
  SetWindowTextA(progress->frames_text, text);
  const int64_t left = SecondsLeft(Elapsed(*progress), done, progress->total);
  if (left < 0) {
    SetWindowTextA(progress->time_text, messages::kTimeLeftUnknown);
  } else {
    std::snprintf(text, sizeof text, messages::kTimeLeftFormat, static_cast<int>(left / 60),
                  static_cast<int>(left % 60));
    SetWindowTextA(progress->time_text, text);
  }
  if (progress->bar) SendMessageA(progress->bar, PBM_SETPOS, static_cast<WPARAM>(done), 0);
  progress->drawn = ProgressWindow::Clock::now();
}

}  // namespace

ProgressWindow::~ProgressWindow() { CloseProgress(this); }

void StartProgress(ProgressWindow *progress, HWND plugin_window, HFONT font, const char *output,
                   const char *caption, int64_t total) {
  CloseProgress(progress);
  progress->plugin_window = plugin_window;
  progress->font = font;
  progress->output = output;
  progress->caption = caption;
  progress->total = total;
  progress->started = ProgressWindow::Clock::now();
  progress->written = 0;
  progress->stop_asked = false;
}

bool PumpProgress(ProgressWindow *progress) {
  if (!progress->window) {
    // Until the window is up the editor's input stays where it is.
    if (!progress->plugin_window ||
        !ProgressWorthShowing(Elapsed(*progress), progress->written, progress->total)) {
      return true;
    }
    if (!OpenWindow(progress)) {
      CloseProgress(progress);
      progress->plugin_window = nullptr;  // not tried again in this export
      return true;
    }
    Redraw(progress);
  } else if (ProgressWindow::Clock::now() - progress->drawn >= kRedrawEvery) {
    Redraw(progress);
  }
  MSG message;
  while (!progress->stop_asked && PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(message.wParam));
      progress->stop_asked = true;
    } else if (!IsDialogMessageA(progress->window, &message)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
  }
  return !progress->stop_asked;
}

void CloseProgress(ProgressWindow *progress) {
  // The owner first, so that it, not another program, is active again when
  // the window goes.
  for (HWND window : progress->disabled) EnableWindow(window, TRUE);
  progress->disabled.clear();
  if (progress->window) DestroyWindow(progress->window);
  if (progress->module) UnregisterClassA(kClassName, progress->module);
  if (progress->controls) FreeLibrary(progress->controls);
  progress->window = progress->frames_text = progress->time_text = progress->bar = nullptr;
  progress->module = nullptr;
  progress->controls = nullptr;
}

bool ProgressWorthShowing(milliseconds elapsed, int64_t done, int64_t total) {
  if (elapsed < kShowAfter || done >= total) return false;
  // With no frame written yet, the first alone has taken that long.
  return done <= 0 || elapsed.count() * (total - done) >= kShowAfter.count() * done;
}

int64_t SecondsLeft(milliseconds elapsed, int64_t done, int64_t total) {
  if (done <= 0) return -1;
  const int64_t left_ms = elapsed.count() * (total - done) / done;
  return (left_ms + 999) / 1000;
}
