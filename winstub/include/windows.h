// Linux stand-in for the Windows kernel and user services the plug-in calls.
// Only what the plug-in, the rest of the stand-in and the tests use is
// declared here, with the platform's names, types and values.
#pragma once

#include <cstddef>
#include <cstdint>

typedef int BOOL;
typedef int INT;
typedef unsigned int UINT;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef uint32_t DWORD;
typedef uint32_t UINT32;
typedef uint16_t WORD;
typedef unsigned char BYTE;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef uintptr_t ULONG_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef size_t SIZE_T;
typedef int32_t HRESULT;
typedef void *LPVOID;
typedef char CHAR;
typedef char *LPSTR;
typedef const char *LPCSTR;
typedef wchar_t WCHAR;
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;

typedef void *HANDLE;
typedef HANDLE HGLOBAL;
typedef struct HWND__ *HWND;
typedef struct HINSTANCE__ *HINSTANCE;
typedef HINSTANCE HMODULE;
typedef struct HFONT__ *HFONT;
typedef struct HMENU__ *HMENU;
typedef struct HICON__ *HICON;
typedef HICON HCURSOR;
typedef struct HBRUSH__ *HBRUSH;
typedef intptr_t INT_PTR;
typedef LONG_PTR LRESULT;
typedef WORD ATOM;

#define WINAPI
#define CALLBACK

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#define S_OK ((HRESULT)0)
#define E_FAIL ((HRESULT)0x80004005)
#define E_OUTOFMEMORY ((HRESULT)0x8007000E)
#define E_INVALIDARG ((HRESULT)0x80070057)
#define STG_E_INVALIDFUNCTION ((HRESULT)0x80030001)
#define FAILED(hr) (((HRESULT)(hr)) < 0)

typedef struct _GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
} GUID, CLSID, IID;

typedef union _LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  } u;
  LONGLONG QuadPart;
} LARGE_INTEGER;

typedef union _ULARGE_INTEGER {
  struct {
    DWORD LowPart;
    DWORD HighPart;
  } u;
  ULONGLONG QuadPart;
} ULARGE_INTEGER;

// Global memory.
#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
HGLOBAL GlobalFree(HGLOBAL handle);  // null on success
SIZE_T GlobalSize(HGLOBAL handle);

void Sleep(DWORD milliseconds);

// Files, by name and through query-only handles. Names are passed to the
// system as they are (Linux paths are bytes; '/' separates folders).
typedef struct _FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
} FILETIME;

typedef struct _BY_HANDLE_FILE_INFORMATION {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD dwVolumeSerialNumber;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD nNumberOfLinks;
  DWORD nFileIndexHigh;
  DWORD nFileIndexLow;
} BY_HANDLE_FILE_INFORMATION;

typedef struct _SECURITY_ATTRIBUTES SECURITY_ATTRIBUTES;

// The longest path the stand-in's calls take, NUL included: Linux's own
// limit rather than the platform's 260, so no path Linux accepts is refused.
#define MAX_PATH 4096

#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)
#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define FILE_SHARE_DELETE 0x00000004
#define GENERIC_WRITE 0x40000000u
#define CREATE_NEW 1
#define OPEN_EXISTING 3
#define FILE_FLAG_BACKUP_SEMANTICS 0x02000000
#define FILE_TYPE_UNKNOWN 0x0000
#define FILE_TYPE_DISK 0x0001
#define FILE_TYPE_CHAR 0x0002
#define FILE_TYPE_PIPE 0x0003
#define MOVEFILE_REPLACE_EXISTING 0x00000001
#define MOVEFILE_WRITE_THROUGH 0x00000008

#define ERROR_SUCCESS 0
#define ERROR_FILE_NOT_FOUND 2
#define ERROR_PATH_NOT_FOUND 3
#define ERROR_ACCESS_DENIED 5
#define ERROR_NOT_ENOUGH_MEMORY 8
#define ERROR_NOT_SAME_DEVICE 17
#define ERROR_WRITE_FAULT 29
#define ERROR_FILE_EXISTS 80
#define ERROR_ALREADY_EXISTS 183
#define ERROR_BUFFER_OVERFLOW 111
#define ERROR_DISK_FULL 112
#define ERROR_CALL_NOT_IMPLEMENTED 120
#define ERROR_INVALID_NAME 123

// OPEN_EXISTING, with access 0 (a query-only handle: enough to ask what a
// name is) or GENERIC_WRITE (a file opened for writing, to flush), follows
// symbolic links; a folder needs FILE_FLAG_BACKUP_SEMANTICS. CREATE_NEW with
// GENERIC_WRITE makes a new file, readable and writable by its owner alone
// until it is moved, and fails with ERROR_FILE_EXISTS where the name is
// taken, by a link too. A handle is the system's descriptor under it (see
// <io.h>).
HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD share, SECURITY_ATTRIBUTES *security,
                   DWORD disposition, DWORD flags, HANDLE template_file);
BOOL CloseHandle(HANDLE handle);
// fsync(2): what was written to the file is on the disk when it returns.
// True on a file system that has nothing to flush.
BOOL FlushFileBuffers(HANDLE handle);
DWORD GetFileType(HANDLE handle);
// The volume serial number is the file's device, the index its inode.
BOOL GetFileInformationByHandle(HANDLE handle, BY_HANDLE_FILE_INFORMATION *info);
DWORD GetFileAttributesA(LPCSTR name);
// The current folder joined to a relative name; ".." and "." are kept.
DWORD GetFullPathNameA(LPCSTR name, DWORD buffer_bytes, LPSTR buffer, LPSTR *file_part);
// Writes folder/<prefix>XXXX.tmp to `name` (MAX_PATH bytes), XXXX the low
// 16 bits of `unique` in hexadecimal, and returns `unique`; 0 when the name
// does not fit. Only a nonzero `unique` is supported: the name is formed,
// and no file is made.
UINT GetTempFileNameA(LPCSTR folder, LPCSTR prefix, UINT unique, LPSTR name);
// rename(2): atomic within a file system. `from` must be a file with no
// other name, never a link: it is opened without following one to give it
// its permissions, and anything else fails. The moved file takes the place's
// permissions before it gets the name: a replaced file's permission bits,
// owner and group (those the system lets the process give), or, for a new
// name, a new file's as the umask allows. With MOVEFILE_WRITE_THROUGH the
// file is flushed to the disk before the rename and the folder after it, so
// the name never points at data that is not there.
BOOL MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags);
BOOL DeleteFileA(LPCSTR name);
int lstrcmpiA(LPCSTR a, LPCSTR b);
DWORD GetCurrentProcessId();
// The error of the last file call that failed on this thread; errno holds
// the system's own reason too.
DWORD GetLastError();

// Message boxes.
#define MB_OK 0x00000000u
#define MB_ICONEXCLAMATION 0x00000030u
#define MB_ICONINFORMATION 0x00000040u
#define IDOK 1
#define IDCANCEL 2

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT style);

// Windows and their messages. The stand-in has no window system: no class
// registers and no window is made, so code that would show one goes on
// without it; the other calls do nothing and report failure or nothing.
#define WM_USER 0x0400
#define WM_NCCREATE 0x0081
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_SETFONT 0x0030
#define WM_COMMAND 0x0111

#define WS_POPUP 0x80000000u
#define WS_CHILD 0x40000000u
#define WS_VISIBLE 0x10000000u
#define WS_CAPTION 0x00C00000u
#define WS_SYSMENU 0x00080000u
#define WS_TABSTOP 0x00010000u
#define WS_EX_DLGMODALFRAME 0x00000001u
#define SS_LEFT 0x0000u
#define SS_NOPREFIX 0x0080u
#define SS_PATHELLIPSIS 0x8000u
#define BS_PUSHBUTTON 0x0000u
#define SW_SHOW 5
#define PM_REMOVE 0x0001
#define GA_ROOTOWNER 3
#define GWLP_USERDATA (-21)
#define COLOR_BTNFACE 15
#define IDC_ARROW ((LPCSTR)(ULONG_PTR)32512)
#define LOWORD(l) ((WORD)((ULONG_PTR)(l) & 0xffff))

typedef LRESULT (*WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef BOOL (*WNDENUMPROC)(HWND, LPARAM);

typedef struct tagPOINT {
  LONG x;
  LONG y;
} POINT;

typedef struct tagRECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
} RECT;

typedef struct tagMSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
} MSG;

typedef struct tagWNDCLASSA {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
} WNDCLASSA;

typedef struct tagCREATESTRUCTA {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCSTR lpszName;
  LPCSTR lpszClass;
  DWORD dwExStyle;
} CREATESTRUCTA;

ATOM RegisterClassA(const WNDCLASSA *window_class);  // 0: no window system
BOOL UnregisterClassA(LPCSTR name, HINSTANCE instance);
HWND CreateWindowExA(DWORD ex_style, LPCSTR window_class, LPCSTR name, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID parameter);  // null
BOOL DestroyWindow(HWND window);
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT SendMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value);
LONG_PTR GetWindowLongPtrA(HWND window, int index);
BOOL SetWindowTextA(HWND window, LPCSTR text);
BOOL ShowWindow(HWND window, int how);
HWND SetFocus(HWND window);
BOOL EnableWindow(HWND window, BOOL enable);
BOOL IsWindowEnabled(HWND window);
BOOL IsWindowVisible(HWND window);
HWND GetAncestor(HWND window, UINT which);  // the window itself
BOOL GetWindowRect(HWND window, RECT *rect);
BOOL AdjustWindowRectEx(RECT *rect, DWORD style, BOOL menu, DWORD ex_style);
BOOL EnumThreadWindows(DWORD thread, WNDENUMPROC callback, LPARAM lparam);
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
BOOL PeekMessageA(MSG *message, HWND window, UINT first, UINT last, UINT remove);  // none
BOOL IsDialogMessageA(HWND dialog, MSG *message);
BOOL TranslateMessage(const MSG *message);
LRESULT DispatchMessageA(const MSG *message);
void PostQuitMessage(int exit_code);
DWORD GetCurrentThreadId();

// Libraries: the stand-in loads none.
typedef INT_PTR (*FARPROC)();
#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x00000002
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x00000004
HMODULE LoadLibraryA(LPCSTR name);  // null
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
BOOL FreeLibrary(HMODULE module);
BOOL GetModuleHandleExA(DWORD flags, LPCSTR name, HMODULE *module);  // false
