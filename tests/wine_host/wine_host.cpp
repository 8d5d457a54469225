// A 32-bit Windows stand-in for the video editor, for one export command:
// it loads the plug-in library, looks up its table by the exact exported
// name, and drives the export the way the editor does, with Video for
// Windows' AVIFile as the host's video reader. The plug-in's message boxes
// are captured by redirecting its import of MessageBoxA, and everything the
// plug-in asked of the host goes to a report file.
//
// The host has windows of its own, as the editor has: its main window and
// the plug-in's window, owned by it, which it hands the plug-in. It watches
// the plug-in's progress window between frames, as a user would look at it,
// and can press its button.
//
// Usage: wine_host PLUGIN SOURCE.avi OUTPUT.gif FIRST LAST THRESHOLD LOOP
//                  DIFFUSE(0|1) LIGHT(0|1) OPTIMIZE(0|1) STABLE(0|1) REPORT
//                  [fail-replace] [frame-ms=N] [stop]
// OUTPUT.gif may be given as "hex:" and its code page bytes, for names the
// command line cannot carry. With fail-replace, the plug-in's MoveFileExA
// fails as for a file another program holds open. With frame-ms=N each
// frame takes the reader N ms more, as a slow source would. With stop, the
// button of the progress window is pressed once its bar has been seen to
// advance.
// Exits 0 once the export command has been delivered and has returned.
#include <windows.h>
#include <commctrl.h>
#include <vfw.h>
#include <objidl.h>
#include <gdiplus.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "editor_host.h"

namespace {

// --- The host's video reader over AVIFile ---------------------------------

struct AviSource {
  PAVIFILE file = nullptr;
  PAVISTREAM stream = nullptr;
  PGETFRAME frames = nullptr;
  int width = 0;
  int height = 0;
  int next_frame = 0;        // the frame after the one AVIFile decoded last
  std::vector<BYTE> buffer;  // the frame handed to the plug-in
};

void ReleaseSource(AviSource *source) {
  if (source->frames) AVIStreamGetFrameClose(source->frames);
  if (source->stream) AVIStreamRelease(source->stream);
  if (source->file) AVIFileRelease(source->file);
  delete source;
}

AVI_FILE_HANDLE OpenAvi(const char *path, FILE_INFO *fip) {
  AviSource *source = new AviSource;
  if (AVIFileOpenA(&source->file, path, OF_READ | OF_SHARE_DENY_WRITE, nullptr) != 0 ||
      AVIFileGetStream(source->file, &source->stream, streamtypeVIDEO, 0) != 0) {
    std::fprintf(stderr, "wine_host: AVIFile cannot open the video of %s\n", path);
    ReleaseSource(source);
    return nullptr;
  }
  AVISTREAMINFOA info = {};
  LONG format_bytes = 0;
  AVIStreamReadFormat(source->stream, AVIStreamStart(source->stream), nullptr, &format_bytes);
  std::vector<BYTE> format(format_bytes > 0 ? format_bytes : 0);
  if (AVIStreamInfoA(source->stream, &info, sizeof info) != 0 ||
      format.size() < sizeof(BITMAPINFOHEADER) ||
      AVIStreamReadFormat(source->stream, AVIStreamStart(source->stream), format.data(),
                          &format_bytes) != 0) {
    std::fprintf(stderr, "wine_host: no stream information or format in %s\n", path);
    ReleaseSource(source);
    return nullptr;
  }
  BITMAPINFOHEADER stored;
  std::memcpy(&stored, format.data(), sizeof stored);
  source->width = stored.biWidth;
  source->height = stored.biHeight < 0 ? -stored.biHeight : stored.biHeight;
  // A negative height is a top-down source; what AVIFile hands back is
  // checked frame by frame, since it may keep or turn the orientation.
  std::fprintf(stderr, "wine_host: stored format %dx%d, %d bits, compression 0x%lx\n",
               static_cast<int>(stored.biWidth), static_cast<int>(stored.biHeight),
               stored.biBitCount, static_cast<unsigned long>(stored.biCompression));

  // Ask for 32-bit frames in the stored orientation: AVIFile hands
  // uncompressed frames through as stored and has no converter that turns
  // top-down rows over, so the host does that itself.
  BITMAPINFOHEADER wanted = {};
  wanted.biSize = sizeof wanted;
  wanted.biWidth = stored.biWidth;
  wanted.biHeight = stored.biHeight;
  wanted.biPlanes = 1;
  wanted.biBitCount = 32;
  wanted.biCompression = BI_RGB;
  source->frames = AVIStreamGetFrameOpen(source->stream, &wanted);
  if (!source->frames && stored.biBitCount == 32) {
    std::fprintf(stderr, "wine_host: AVIFile offers no 32-bit frames of %s\n", path);
    ReleaseSource(source);
    return nullptr;
  }
  source->buffer.resize(static_cast<size_t>(source->width) * source->height * 4);

  fip->flag = FILE_INFO_FLAG_VIDEO;
  fip->w = source->width;
  fip->h = source->height;
  fip->video_rate = static_cast<int>(info.dwRate);
  fip->video_scale = static_cast<int>(info.dwScale);
  fip->frame_n = static_cast<int>(info.dwLength);
  fip->video_decode_bit = stored.biBitCount == 32 ? 32 : 24;
  return source;
}

// Frame n from AVIFile, decoding forward to it: Wine's AVIFile takes only
// the first frame of an uncompressed stream for a key frame, and when asked
// for a frame it has to reach from a key frame it returns the first frame it
// read instead. Stepping one frame at a time is right everywhere.
const BITMAPINFOHEADER *DecodeAviFrame(AviSource *source, int n) {
  if (n < 0) return nullptr;
  if (n + 1 == source->next_frame) {
    return static_cast<const BITMAPINFOHEADER *>(AVIStreamGetFrame(source->frames, n));
  }
  const void *dib = nullptr;
  for (int k = n < source->next_frame ? 0 : source->next_frame; k <= n; ++k) {
    dib = AVIStreamGetFrame(source->frames, k);
    if (!dib) {
      source->next_frame = 0;
      return nullptr;
    }
    source->next_frame = k + 1;
  }
  return static_cast<const BITMAPINFOHEADER *>(dib);
}

void WatchProgress(int frame);
int frame_ms = 0;  // what each frame takes the reader more

// Frame n as B, G, R, A rows bottom-up in the source's own buffer.
void *GetAviFrame(AVI_FILE_HANDLE handle, int n) {
  WatchProgress(n);
  if (frame_ms > 0) Sleep(frame_ms);
  AviSource *source = static_cast<AviSource *>(handle);
  if (!source->frames) return nullptr;
  const BITMAPINFOHEADER *dib = DecodeAviFrame(source, n);
  if (!dib) return nullptr;
  const int h = source->height;
  const bool bottom_up = dib->biHeight > 0;
  if (dib->biBitCount != 32 || dib->biWidth != source->width ||
      (bottom_up ? dib->biHeight : -dib->biHeight) != h ||
      (dib->biCompression != BI_RGB && dib->biCompression != BI_BITFIELDS)) {
    std::fprintf(stderr, "wine_host: frame %d came as %dx%d, %d bits\n", n,
                 static_cast<int>(dib->biWidth), static_cast<int>(dib->biHeight), dib->biBitCount);
    return nullptr;
  }
  static bool told = false;
  if (!told) {
    std::fprintf(stderr, "wine_host: AVIFile frames arrive %s\n",
                 bottom_up ? "bottom-up" : "top-down");
    told = true;
  }
  size_t header_bytes = dib->biSize + dib->biClrUsed * sizeof(RGBQUAD);
  if (dib->biCompression == BI_BITFIELDS && dib->biSize == sizeof(BITMAPINFOHEADER)) {
    header_bytes += 3 * sizeof(DWORD);  // the colour masks follow the header
  }
  const BYTE *pixels = reinterpret_cast<const BYTE *>(dib) + header_bytes;
  const size_t row_bytes = static_cast<size_t>(source->width) * 4;
  for (int row = 0; row < h; ++row) {
    const int from = bottom_up ? row : h - 1 - row;
    std::memcpy(&source->buffer[row * row_bytes], pixels + from * row_bytes, row_bytes);
  }
  return source->buffer.data();
}

void CloseAvi(AVI_FILE_HANDLE handle) { ReleaseSource(static_cast<AviSource *>(handle)); }

// --- The editor's windows and the plug-in's progress window ---------------

// What the host saw of the plug-in's windows.
struct WindowWatch {
  HWND editor = nullptr;   // the editor's main window
  HWND plugin = nullptr;   // the plug-in's window, owned by the editor's
  std::vector<HWND> made;  // every window the plug-in made, children too
  long classes = 0;        // registered and not yet unregistered
  long libraries = 0;      // loaded and not yet freed
  bool stop = false;       // press the button once the bar advances

  HWND progress = nullptr;  // the plug-in's window that is no child
  std::string caption, name, button, first_frames, last_frames, first_time, last_time;
  bool owned_by_editor = false, editor_disabled = false, plugin_disabled = false;
  LRESULT bar_low = -1, bar_high = -1, first_bar = -1, last_bar = -1;
  int looks = 0;                    // frames at which the window was seen
  int pressed_at = -1;              // the frame before which the button was pressed
  std::string at_message = "none";  // the windows when the final message came
} watch;

std::string Text(HWND window) {
  char text[1024] = {};
  GetWindowTextA(window, text, sizeof text);
  return text;
}

std::string Hex(const std::string &bytes) {
  std::string hex;
  char pair[3];
  for (unsigned char c : bytes) {
    std::snprintf(pair, sizeof pair, "%02x", c);
    hex += pair;
  }
  return hex;
}

bool IsChild(HWND window) { return (GetWindowLongA(window, GWL_STYLE) & WS_CHILD) != 0; }

bool OfClass(HWND window, const char *name) {
  char found[64] = {};
  GetClassNameA(window, found, sizeof found);
  return lstrcmpiA(found, name) == 0;
}

// The plug-in's windows still there.
int WindowsLeft() {
  int left = 0;
  for (HWND window : watch.made) left += IsWindow(window) ? 1 : 0;
  return left;
}

// Between frames, before the plug-in gets the next one: what its progress
// window shows, and the button pressed when that was asked for.
void WatchProgress(int frame) {
  HWND progress = nullptr;
  for (HWND window : watch.made) {
    if (IsWindow(window) && !IsChild(window)) progress = window;
  }
  if (!progress || !IsWindowVisible(progress)) return;
  std::vector<HWND> texts;
  HWND bar = nullptr, button = nullptr;
  for (HWND window : watch.made) {
    if (!IsWindow(window) || GetParent(window) != progress) continue;
    if (OfClass(window, "Static")) texts.push_back(window);
    if (OfClass(window, PROGRESS_CLASSA)) bar = window;
    if (OfClass(window, "Button")) button = window;
  }
  const LRESULT position = bar ? SendMessageA(bar, PBM_GETPOS, 0, 0) : -1;
  const std::string frames = texts.size() > 1 ? Text(texts[1]) : "";
  const std::string time = texts.size() > 2 ? Text(texts[2]) : "";
  if (!watch.looks++) {
    watch.progress = progress;
    watch.caption = Text(progress);
    watch.owned_by_editor = GetWindow(progress, GW_OWNER) == watch.editor;
    watch.editor_disabled = !IsWindowEnabled(watch.editor);
    watch.plugin_disabled = !IsWindowEnabled(watch.plugin);
    watch.name = texts.empty() ? "" : Text(texts[0]);
    watch.button = button ? Text(button) : "";
    if (bar) {
      watch.bar_low = SendMessageA(bar, PBM_GETRANGE, TRUE, 0);
      watch.bar_high = SendMessageA(bar, PBM_GETRANGE, FALSE, 0);
    }
    watch.first_frames = frames;
    watch.first_time = time;
    watch.first_bar = position;
  }
  watch.last_frames = frames;
  watch.last_time = time;
  watch.last_bar = position;
  if (watch.stop && watch.pressed_at < 0 && button && watch.first_bar >= 0 &&
      position > watch.first_bar) {
    PostMessageA(button, BM_CLICK, 0, 0);
    watch.pressed_at = frame;
  }
}

// What the host saw, after the export: lines that start with "progress".
void ReportProgress(FILE *report) {
  if (!watch.looks) {
    std::fprintf(report, "progress window none\n");
    return;
  }
  std::fprintf(report, "progress window owner=%s caption=%s editor=%s plugin=%s looks=%d\n",
               watch.owned_by_editor ? "editor" : "other", Hex(watch.caption).c_str(),
               watch.editor_disabled ? "disabled" : "enabled",
               watch.plugin_disabled ? "disabled" : "enabled", watch.looks);
  std::fprintf(report, "progress labels name=%s button=%s\n", Hex(watch.name).c_str(),
               Hex(watch.button).c_str());
  std::fprintf(report, "progress frames %s %s\n", Hex(watch.first_frames).c_str(),
               Hex(watch.last_frames).c_str());
  std::fprintf(report, "progress time %s %s\n", Hex(watch.first_time).c_str(),
               Hex(watch.last_time).c_str());
  std::fprintf(report, "progress bar %ld-%ld %ld %ld\n", static_cast<long>(watch.bar_low),
               static_cast<long>(watch.bar_high), static_cast<long>(watch.first_bar),
               static_cast<long>(watch.last_bar));
  if (watch.pressed_at >= 0)
    std::fprintf(report, "progress pressed before frame %d\n", watch.pressed_at);
  std::fprintf(report, "progress at the message %s\n", watch.at_message.c_str());
}

HWND WINAPI CountedCreateWindow(DWORD ex_style, LPCSTR window_class, LPCSTR name, DWORD style,
                                int x, int y, int w, int h, HWND parent, HMENU menu,
                                HINSTANCE instance, LPVOID parameter) {
  HWND window = CreateWindowExA(ex_style, window_class, name, style, x, y, w, h, parent, menu,
                                instance, parameter);
  if (window) watch.made.push_back(window);
  return window;
}
ATOM WINAPI CountedRegisterClass(const WNDCLASSA *window_class) {
  const ATOM atom = RegisterClassA(window_class);
  if (atom) ++watch.classes;
  return atom;
}
BOOL WINAPI CountedUnregisterClass(LPCSTR name, HINSTANCE instance) {
  const BOOL done = UnregisterClassA(name, instance);
  if (done) --watch.classes;
  return done;
}
HMODULE WINAPI CountedLoadLibrary(LPCSTR name) {
  HMODULE module = LoadLibraryA(name);
  if (module) ++watch.libraries;
  return module;
}
BOOL WINAPI CountedFreeLibrary(HMODULE module) {
  const BOOL done = FreeLibrary(module);
  if (done) --watch.libraries;
  return done;
}

// The editor's main window and the plug-in's window, owned by it, both shown
// as in the editor. False when the system has no windows to give.
bool MakeEditorWindows() {
  WNDCLASSA window_class = {};
  window_class.lpfnWndProc = DefWindowProcA;
  window_class.hInstance = GetModuleHandleA(nullptr);
  window_class.lpszClassName = "EditorStandIn";
  if (!RegisterClassA(&window_class)) return false;
  watch.editor =
      CreateWindowExA(0, window_class.lpszClassName, "editor", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                      0, 800, 600, nullptr, nullptr, window_class.hInstance, nullptr);
  watch.plugin = CreateWindowExA(WS_EX_TOOLWINDOW, window_class.lpszClassName, "Vantrel",
                                 WS_POPUP | WS_CAPTION | WS_VISIBLE, 820, 0, 200, 300, watch.editor,
                                 nullptr, window_class.hInstance, nullptr);
  return watch.editor && watch.plugin;
}

// --- Capturing the plug-in's message boxes --------------------------------

int WINAPI CaptureMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
  ReportMessageBox(owner, text, caption, style);
  if (watch.looks) {
    const bool enabled = IsWindowEnabled(watch.editor) && IsWindowEnabled(watch.plugin);
    watch.at_message =
        std::string(WindowsLeft() ? "open" : "closed") + (enabled ? " enabled" : " disabled");
  }
  return IDOK;
}

// Points `module`'s import of `function` from `dll` at `replacement`, by
// walking its import descriptors. False when the module imports no such
// function.
bool RedirectImport(HMODULE module, const char *dll, const char *function, void *replacement) {
  BYTE *base = reinterpret_cast<BYTE *>(module);
  const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
  if (dos->e_magic != IMAGE_DOS_SIGNATURE) return false;
  const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
  if (nt->Signature != IMAGE_NT_SIGNATURE) return false;
  const IMAGE_DATA_DIRECTORY &imports =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (!imports.VirtualAddress) return false;

  // Without a name table, the bound address tells the entry.
  const void *bound = nullptr;
  if (HMODULE loaded = GetModuleHandleA(dll)) {
    bound = reinterpret_cast<const void *>(GetProcAddress(loaded, function));
  }
  for (auto *d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR *>(base + imports.VirtualAddress);
       d->Name; ++d) {
    if (lstrcmpiA(reinterpret_cast<const char *>(base + d->Name), dll) != 0) continue;
    auto *slot = reinterpret_cast<IMAGE_THUNK_DATA *>(base + d->FirstThunk);
    const auto *name =
        d->OriginalFirstThunk
            ? reinterpret_cast<const IMAGE_THUNK_DATA *>(base + d->OriginalFirstThunk)
            : nullptr;
    for (; slot->u1.Function; ++slot, name = name ? name + 1 : nullptr) {
      bool match;
      if (name) {
        if (IMAGE_SNAP_BY_ORDINAL(name->u1.Ordinal)) continue;
        const auto *by_name =
            reinterpret_cast<const IMAGE_IMPORT_BY_NAME *>(base + name->u1.AddressOfData);
        match = std::strcmp(reinterpret_cast<const char *>(by_name->Name), function) == 0;
      } else {
        match = bound && reinterpret_cast<const void *>(slot->u1.Function) == bound;
      }
      if (!match) continue;
      DWORD protection = 0;
      if (!VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, PAGE_READWRITE,
                          &protection)) {
        return false;
      }
      slot->u1.Function = reinterpret_cast<uintptr_t>(replacement);
      VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, protection, &protection);
      return true;
    }
  }
  return false;
}

// --- Counting what the plug-in takes and gives back ---------------------------
//
// The plug-in's imports of the resource calls go through counters, so that
// after the export the host can tell whether every exit released what it
// took: GDI+ start-ups, bitmaps, GDI+ memory, global blocks and streams. A
// stream's global block belongs to the stream once it is made; each stream
// is kept alive by one reference of the host's, so that afterwards the
// host can see whether the plug-in let go of its own. The plug-in calls them
// from its workers too, several at once.

struct ResourceCounts {
  std::atomic<long> startups, shutdowns, bitmaps, disposed, gdip_allocs, gdip_frees;
  std::atomic<long> global_allocs, global_frees, streamed_blocks;
  std::mutex streams_lock;
  std::vector<IStream *> streams;
} counts;

using GdiplusStartupFn = Gdiplus::Status(WINAPI *)(ULONG_PTR *,
                                                   const Gdiplus::GdiplusStartupInput *,
                                                   Gdiplus::GdiplusStartupOutput *);
using GdiplusShutdownFn = void(WINAPI *)(ULONG_PTR);
using CreateBitmapFn = Gdiplus::GpStatus(WINAPI *)(INT, INT, INT, Gdiplus::PixelFormat, BYTE *,
                                                   Gdiplus::GpBitmap **);
using DisposeImageFn = Gdiplus::GpStatus(WINAPI *)(Gdiplus::GpImage *);
using GdipAllocFn = void *(WINAPI *)(size_t);
using GdipFreeFn = void(WINAPI *)(void *);
using GlobalAllocFn = HGLOBAL(WINAPI *)(UINT, SIZE_T);
using GlobalFreeFn = HGLOBAL(WINAPI *)(HGLOBAL);
using CreateStreamFn = HRESULT(WINAPI *)(HGLOBAL, BOOL, LPSTREAM *);

template <typename Fn>
Fn Real(const char *dll, const char *name) {
  return reinterpret_cast<Fn>(
      reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA(dll), name)));
}

Gdiplus::Status WINAPI CountedStartup(ULONG_PTR *token, const Gdiplus::GdiplusStartupInput *input,
                                      Gdiplus::GdiplusStartupOutput *output) {
  ++counts.startups;
  return Real<GdiplusStartupFn>("gdiplus.dll", "GdiplusStartup")(token, input, output);
}
void WINAPI CountedShutdown(ULONG_PTR token) {
  ++counts.shutdowns;
  Real<GdiplusShutdownFn>("gdiplus.dll", "GdiplusShutdown")(token);
}
Gdiplus::GpStatus WINAPI CountedCreateBitmap(INT w, INT h, INT stride, Gdiplus::PixelFormat format,
                                             BYTE *scan0, Gdiplus::GpBitmap **bitmap) {
  const Gdiplus::GpStatus status = Real<CreateBitmapFn>("gdiplus.dll", "GdipCreateBitmapFromScan0")(
      w, h, stride, format, scan0, bitmap);
  if (status == Gdiplus::Ok) ++counts.bitmaps;
  return status;
}
Gdiplus::GpStatus WINAPI CountedDispose(Gdiplus::GpImage *image) {
  if (image) ++counts.disposed;
  return Real<DisposeImageFn>("gdiplus.dll", "GdipDisposeImage")(image);
}
void *WINAPI CountedGdipAlloc(size_t bytes) {
  void *block = Real<GdipAllocFn>("gdiplus.dll", "GdipAlloc")(bytes);
  if (block) ++counts.gdip_allocs;
  return block;
}
void WINAPI CountedGdipFree(void *block) {
  if (block) ++counts.gdip_frees;
  Real<GdipFreeFn>("gdiplus.dll", "GdipFree")(block);
}
HGLOBAL WINAPI CountedGlobalAlloc(UINT flags, SIZE_T bytes) {
  HGLOBAL block = GlobalAlloc(flags, bytes);
  if (block) ++counts.global_allocs;
  return block;
}
HGLOBAL WINAPI CountedGlobalFree(HGLOBAL block) {
  HGLOBAL left = GlobalFree(block);
  if (block && !left) ++counts.global_frees;
  return left;
}
HRESULT WINAPI CountedCreateStream(HGLOBAL block, BOOL delete_on_release, LPSTREAM *stream) {
  const HRESULT result = CreateStreamOnHGlobal(block, delete_on_release, stream);
  if (result == S_OK && stream && *stream) {
    if (block && delete_on_release) ++counts.streamed_blocks;
    (*stream)->AddRef();
    std::lock_guard<std::mutex> held(counts.streams_lock);
    counts.streams.push_back(*stream);
  }
  return result;
}

bool CountResources(HMODULE plugin) {
  struct Hook {
    const char *dll, *function;
    void *replacement;
  };
  const Hook hooks[] = {
      {"gdiplus.dll", "GdiplusStartup", reinterpret_cast<void *>(CountedStartup)},
      {"gdiplus.dll", "GdiplusShutdown", reinterpret_cast<void *>(CountedShutdown)},
      {"gdiplus.dll", "GdipCreateBitmapFromScan0", reinterpret_cast<void *>(CountedCreateBitmap)},
      {"gdiplus.dll", "GdipDisposeImage", reinterpret_cast<void *>(CountedDispose)},
      {"gdiplus.dll", "GdipAlloc", reinterpret_cast<void *>(CountedGdipAlloc)},
      {"gdiplus.dll", "GdipFree", reinterpret_cast<void *>(CountedGdipFree)},
      {"KERNEL32.dll", "GlobalAlloc", reinterpret_cast<void *>(CountedGlobalAlloc)},
      {"KERNEL32.dll", "GlobalFree", reinterpret_cast<void *>(CountedGlobalFree)},
      {"ole32.dll", "CreateStreamOnHGlobal", reinterpret_cast<void *>(CountedCreateStream)},
      {"USER32.dll", "CreateWindowExA", reinterpret_cast<void *>(CountedCreateWindow)},
      {"USER32.dll", "RegisterClassA", reinterpret_cast<void *>(CountedRegisterClass)},
      {"USER32.dll", "UnregisterClassA", reinterpret_cast<void *>(CountedUnregisterClass)},
      {"KERNEL32.dll", "LoadLibraryA", reinterpret_cast<void *>(CountedLoadLibrary)},
      {"KERNEL32.dll", "FreeLibrary", reinterpret_cast<void *>(CountedFreeLibrary)},
  };
  for (const Hook &hook : hooks) {
    if (!RedirectImport(plugin, hook.dll, hook.function, hook.replacement)) {
      std::fprintf(stderr, "wine_host: the plug-in does not import %s from %s\n", hook.function,
                   hook.dll);
      return false;
    }
  }
  return true;
}

// One line: "resources balanced", or what was left over. The windows are
// the plug-in's too: every window it made destroyed, its classes
// unregistered, the libraries it loaded freed, and the editor's windows
// enabled again.
void ReportResources(FILE *report) {
  long streams_held = 0;
  for (IStream *stream : counts.streams) {
    if (stream->Release() != 0) ++streams_held;  // the plug-in's reference is still there
  }
  const long globals = counts.global_allocs - counts.global_frees - counts.streamed_blocks;
  const int windows_left = WindowsLeft();
  const bool enabled = IsWindowEnabled(watch.editor) && IsWindowEnabled(watch.plugin);
  if (counts.startups == counts.shutdowns && counts.bitmaps == counts.disposed &&
      counts.gdip_allocs == counts.gdip_frees && globals == 0 && streams_held == 0 &&
      windows_left == 0 && watch.classes == 0 && watch.libraries == 0 && enabled) {
    std::fprintf(report, "resources balanced\n");
  } else {
    std::fprintf(report,
                 "resources startups=%ld shutdowns=%ld bitmaps=%ld disposed=%ld gdip=%ld/%ld "
                 "globals_left=%ld streams_held=%ld windows_left=%d classes_left=%ld "
                 "libraries_left=%ld editor=%s\n",
                 counts.startups.load(), counts.shutdowns.load(), counts.bitmaps.load(),
                 counts.disposed.load(), counts.gdip_allocs.load(), counts.gdip_frees.load(),
                 globals, streams_held, windows_left, watch.classes, watch.libraries,
                 enabled ? "enabled" : "disabled");
  }
}

// --- Failing the plug-in's replace -----------------------------------------

BOOL WINAPI RefusedMove(LPCSTR, LPCSTR, DWORD) {
  SetLastError(ERROR_SHARING_VIOLATION);
  return FALSE;
}

// "hex:" followed by pairs of hex digits: those bytes; anything else as is.
std::string DecodeName(const char *argument) {
  const char *hex = argument;
  if (std::strncmp(hex, "hex:", 4) != 0) return argument;
  std::string bytes;
  for (hex += 4; hex[0] && hex[1]; hex += 2) {
    const char pair[3] = {hex[0], hex[1], '\0'};
    bytes += static_cast<char>(std::strtol(pair, nullptr, 16));
  }
  return bytes;
}

// --- Loading the plug-in ---------------------------------------------------

using GetFilterTableFn = FILTER_DLL *(*)();

GetFilterTableFn FindGetFilterTable(HMODULE plugin) {
  FARPROC entry = GetProcAddress(plugin, "GetFilterTable");
  if (entry) return reinterpret_cast<GetFilterTableFn>(reinterpret_cast<void (*)()>(entry));
  // The editor finds only the exact name; say what was exported instead.
  const char *decorated[] = {"GetFilterTable@0", "_GetFilterTable@0", "_GetFilterTable"};
  for (const char *other : decorated) {
    if (GetProcAddress(plugin, other)) {
      std::fprintf(stderr, "wine_host: GetFilterTable is exported only as %s\n", other);
      return nullptr;
    }
  }
  std::fprintf(stderr, "wine_host: the plug-in exports no GetFilterTable\n");
  return nullptr;
}

}  // namespace

int main(int argc, char **argv) {
  bool fail_replace = false;
  bool options_ok = argc >= 13;
  for (int k = 13; k < argc; ++k) {
    if (std::strcmp(argv[k], "fail-replace") == 0) {
      fail_replace = true;
    } else if (std::strcmp(argv[k], "stop") == 0) {
      watch.stop = true;
    } else if (std::strncmp(argv[k], "frame-ms=", 9) != 0 || !ParseInt(argv[k] + 9, &frame_ms)) {
      options_ok = false;
    }
  }
  if (!options_ok) {
    std::fprintf(stderr,
                 "usage: wine_host PLUGIN SOURCE.avi OUTPUT.gif FIRST LAST THRESHOLD LOOP "
                 "DIFFUSE LIGHT OPTIMIZE STABLE REPORT [fail-replace] [frame-ms=N] [stop]\n");
    return 2;
  }
  const std::string output = DecodeName(argv[3]);
  ExportRequest request = {};
  request.source = argv[2];
  request.output = output.c_str();
  if (!ParseInt(argv[4], &request.first_frame) || !ParseInt(argv[5], &request.last_frame) ||
      !ParseInt(argv[6], &request.threshold) || !ParseInt(argv[7], &request.loop_count) ||
      !ParseInt(argv[8], &request.diffuse) || !ParseInt(argv[9], &request.light_kernel) ||
      !ParseInt(argv[10], &request.optimize) || !ParseInt(argv[11], &request.stable_dither)) {
    std::fprintf(stderr, "wine_host: the frame numbers and settings must be integers\n");
    return 2;
  }

  HMODULE plugin = LoadLibraryA(argv[1]);
  if (!plugin) {
    std::fprintf(stderr, "wine_host: cannot load %s (error %lu)\n", argv[1],
                 static_cast<unsigned long>(GetLastError()));
    return 3;
  }
  GetFilterTableFn get_filter_table = FindGetFilterTable(plugin);
  if (!get_filter_table) return 3;
  if (!RedirectImport(plugin, "USER32.dll", "MessageBoxA",
                      reinterpret_cast<void *>(CaptureMessageBox))) {
    std::fprintf(stderr, "wine_host: the plug-in does not import MessageBoxA from USER32\n");
    return 3;
  }
  if (!CountResources(plugin)) return 3;
  if (fail_replace && !RedirectImport(plugin, "KERNEL32.dll", "MoveFileExA",
                                      reinterpret_cast<void *>(RefusedMove))) {
    std::fprintf(stderr, "wine_host: the plug-in does not import MoveFileExA from KERNEL32\n");
    return 3;
  }
  const FILTER_DLL *table = get_filter_table();
  if (!table) {
    std::fprintf(stderr, "wine_host: GetFilterTable returned no table\n");
    return 3;
  }

  FILE *report = std::fopen(argv[12], "wb");
  if (!report) {
    std::fprintf(stderr, "wine_host: cannot write %s\n", argv[12]);
    return 2;
  }
  if (!MakeEditorWindows()) {
    std::fprintf(stderr, "wine_host: the system gives no windows (no display driver)\n");
    return 3;
  }
  request.window = watch.plugin;
  AVIFileInit();
  const VideoReader reader = {OpenAvi, GetAviFrame, CloseAvi};
  const bool delivered = RunExportCommand(table, reader, request, report);
  ReportProgress(report);
  ReportResources(report);
  AVIFileExit();
  const bool reported = std::fclose(report) == 0;
  FreeLibrary(plugin);
  return delivered && reported ? 0 : 4;
}
