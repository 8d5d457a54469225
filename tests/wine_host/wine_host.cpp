// A 32-bit Windows stand-in for the video editor, for one export command:
// it loads the plug-in library, looks up its table by the exact exported
// name, and drives the export the way the editor does, with Video for
// Windows' AVIFile as the host's video reader. The plug-in's message boxes
// are captured by redirecting its import of MessageBoxA, and everything the
// plug-in asked of the host goes to a report file.
//
// Usage: wine_host PLUGIN SOURCE.avi OUTPUT.gif FIRST LAST THRESHOLD LOOP
//                  DIFFUSE(0|1) LIGHT(0|1) OPTIMIZE(0|1) STABLE(0|1) REPORT
//                  [fail-replace]
// OUTPUT.gif may be given as "hex:" and its code page bytes, for names the
// command line cannot carry. With fail-replace, the plug-in's MoveFileExA
// fails as for a file another program holds open.
// Exits 0 once the export command has been delivered and has returned.
#include <windows.h>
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

// Frame n as B, G, R, A rows bottom-up in the source's own buffer.
void *GetAviFrame(AVI_FILE_HANDLE handle, int n) {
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

// --- Capturing the plug-in's message boxes --------------------------------

int WINAPI CaptureMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
  ReportMessageBox(owner, text, caption, style);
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

// One line: "resources balanced", or what was left over.
void ReportResources(FILE *report) {
  long streams_held = 0;
  for (IStream *stream : counts.streams) {
    if (stream->Release() != 0) ++streams_held;  // the plug-in's reference is still there
  }
  const long globals = counts.global_allocs - counts.global_frees - counts.streamed_blocks;
  if (counts.startups == counts.shutdowns && counts.bitmaps == counts.disposed &&
      counts.gdip_allocs == counts.gdip_frees && globals == 0 && streams_held == 0) {
    std::fprintf(report, "resources balanced\n");
  } else {
    std::fprintf(report,
                 "resources startups=%ld shutdowns=%ld bitmaps=%ld disposed=%ld gdip=%ld/%ld "
                 "globals_left=%ld streams_held=%ld\n",
                 counts.startups.load(), counts.shutdowns.load(), counts.bitmaps.load(),
                 counts.disposed.load(), counts.gdip_allocs.load(), counts.gdip_frees.load(),
                 globals, streams_held);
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
  const bool fail_replace = argc == 14 && std::strcmp(argv[13], "fail-replace") == 0;
  if (argc != 13 && !fail_replace) {
    std::fprintf(stderr,
                 "usage: wine_host PLUGIN SOURCE.avi OUTPUT.gif FIRST LAST THRESHOLD LOOP "
                 "DIFFUSE LIGHT OPTIMIZE STABLE REPORT [fail-replace]\n");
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
  AVIFileInit();
  const VideoReader reader = {OpenAvi, GetAviFrame, CloseAvi};
  const bool delivered = RunExportCommand(table, reader, request, report);
  ReportResources(report);
  AVIFileExit();
  const bool reported = std::fclose(report) == 0;
  FreeLibrary(plugin);
  return delivered && reported ? 0 : 4;
}
