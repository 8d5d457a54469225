// The window calls with no window system behind them: nothing registers, no
// window is made, no message waits and no library loads.
#include <windows.h>

ATOM RegisterClassA(const WNDCLASSA *) { return 0; }
BOOL UnregisterClassA(LPCSTR, HINSTANCE) { return FALSE; }
HWND CreateWindowExA(DWORD, LPCSTR, LPCSTR, DWORD, int, int, int, int, HWND, HMENU, HINSTANCE,
                     LPVOID) {
  return nullptr;
}
BOOL DestroyWindow(HWND) { return FALSE; }
LRESULT DefWindowProcA(HWND, UINT, WPARAM, LPARAM) { return 0; }
LRESULT SendMessageA(HWND, UINT, WPARAM, LPARAM) { return 0; }
LONG_PTR SetWindowLongPtrA(HWND, int, LONG_PTR) { return 0; }
LONG_PTR GetWindowLongPtrA(HWND, int) { return 0; }
BOOL SetWindowTextA(HWND, LPCSTR) { return FALSE; }
BOOL ShowWindow(HWND, int) { return FALSE; }
HWND SetFocus(HWND) { return nullptr; }
BOOL EnableWindow(HWND, BOOL) { return FALSE; }
BOOL IsWindowEnabled(HWND) { return FALSE; }
BOOL IsWindowVisible(HWND) { return FALSE; }
HWND GetAncestor(HWND window, UINT) { return window; }
BOOL GetWindowRect(HWND, RECT *) { return FALSE; }
BOOL AdjustWindowRectEx(RECT *, DWORD, BOOL, DWORD) { return TRUE; }
BOOL EnumThreadWindows(DWORD, WNDENUMPROC, LPARAM) { return TRUE; }
HCURSOR LoadCursorA(HINSTANCE, LPCSTR) { return nullptr; }
BOOL PeekMessageA(MSG *, HWND, UINT, UINT, UINT) { return FALSE; }
BOOL IsDialogMessageA(HWND, MSG *) { return FALSE; }
BOOL TranslateMessage(const MSG *) { return FALSE; }
LRESULT DispatchMessageA(const MSG *) { return 0; }
void PostQuitMessage(int) {}
DWORD GetCurrentThreadId() { return 1; }

HMODULE LoadLibraryA(LPCSTR) { return nullptr; }
FARPROC GetProcAddress(HMODULE, LPCSTR) { return nullptr; }
BOOL FreeLibrary(HMODULE) { return FALSE; }
BOOL GetModuleHandleExA(DWORD, LPCSTR, HMODULE *module) {
  *module = nullptr;
  return FALSE;
}
