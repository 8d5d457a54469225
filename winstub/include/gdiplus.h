// Linux stand-in for the parts of GDI+ the frame encoder uses: start-up and
// shut-down, 8-bit indexed bitmaps over caller memory, palettes, the encoder
// list and saving to a stream. Its GIF encoder is built on giflib.
#pragma once

#include <objidl.h>
#include <windows.h>

namespace Gdiplus {

typedef DWORD ARGB;
typedef INT PixelFormat;

#define PixelFormatIndexed 0x00010000
#define PixelFormatGDI 0x00020000
// Works out to 0x00030803: the second byte holds the bits per pixel, here 8, and the two flags sit
// above it.
#define PixelFormat8bppIndexed (3 | (8 << 8) | PixelFormatIndexed | PixelFormatGDI)

enum Status {
  Ok = 0,
  GenericError = 1,
  InvalidParameter = 2,
  OutOfMemory = 3,
  ObjectBusy = 4,
  InsufficientBuffer = 5,
  NotImplemented = 6,
  Win32Error = 7,
  WrongState = 8,
  Aborted = 9,
  FileNotFound = 10,
  ValueOverflow = 11,
  AccessDenied = 12,
  UnknownImageFormat = 13,
  GdiplusNotInitialized = 18,
};
typedef Status GpStatus;

enum PaletteFlags { PaletteFlagsHasAlpha = 1, PaletteFlagsGrayScale = 2, PaletteFlagsHalftone = 4 };

// Variable-length block: the struct already holds one entry, so a palette needs
// sizeof(ColorPalette) + (Count - 1) * sizeof(ARGB) bytes. For 256 colours that is 12 + 255 * 4 =
// 1032.
struct ColorPalette {
  UINT Flags;
  UINT Count;
  ARGB Entries[1];  // Count entries follow
};

typedef void(WINAPI *DebugEventProc)(int level, CHAR *message);

struct GdiplusStartupInput {
  UINT32 GdiplusVersion;
  DebugEventProc DebugEventCallback;
  BOOL SuppressBackgroundThread;
  BOOL SuppressExternalCodecs;

  // With every argument defaulted, a plain declaration gives a usable request for version 1.
  GdiplusStartupInput(DebugEventProc callback = nullptr, BOOL suppress_background_thread = FALSE,
                      BOOL suppress_external_codecs = FALSE)
      : GdiplusVersion(1),
        DebugEventCallback(callback),
        SuppressBackgroundThread(suppress_background_thread),
        SuppressExternalCodecs(suppress_external_codecs) {}
};

struct GdiplusStartupOutput {
  void *NotificationHook;
  void *NotificationUnhook;
};

struct ImageCodecInfo {
  CLSID Clsid;
  GUID FormatID;
  const WCHAR *CodecName;
  const WCHAR *DllName;
  const WCHAR *FormatDescription;
  const WCHAR *FilenameExtension;
  const WCHAR *MimeType;
  DWORD Flags;
  DWORD Version;
  DWORD SigCount;
  DWORD SigSize;
  const BYTE *SigPattern;
  const BYTE *SigMask;
};

struct EncoderParameters;

// Left incomplete, so callers handle both only through pointers. Nothing here tells the compiler
// that they are related, hence the cast in Bitmap's constructor.
struct GpImage;
struct GpBitmap;

// The token written here is what GdiplusShutdown takes to end the session.
Status GdiplusStartup(ULONG_PTR *token, const GdiplusStartupInput *input,
                      GdiplusStartupOutput *output);
void GdiplusShutdown(ULONG_PTR token);

namespace DllExports {
// The pixels stay in the caller's scan0, which has to outlive the bitmap.
GpStatus GdipCreateBitmapFromScan0(INT width, INT height, INT stride, PixelFormat format,
                                   BYTE *scan0, GpBitmap **bitmap);
GpStatus GdipSetImagePalette(GpImage *image, const ColorPalette *palette);
// Call this first: size is in bytes for the whole buffer that GdipGetImageEncoders fills, so
// allocate by it and not by count.
GpStatus GdipGetImageEncodersSize(UINT *count, UINT *size);
GpStatus GdipGetImageEncoders(UINT count, UINT size, ImageCodecInfo *encoders);
GpStatus GdipSaveImageToStream(GpImage *image, IStream *stream, const CLSID *encoder,
                               const EncoderParameters *parameters);
GpStatus GdipDisposeImage(GpImage *image);
void *GdipAlloc(size_t bytes);
void GdipFree(void *block);
}  // namespace DllExports

// Objects of the wrapper classes live in GDI+'s own memory.
class GdiplusBase {
 public:
  // Applies to objects made with new; one on the stack takes no GdipAlloc block but still disposes
  // of its native image.
  static void *operator new(size_t bytes) { return DllExports::GdipAlloc(bytes); }
  static void operator delete(void *block) { DllExports::GdipFree(block); }
};

class Image : public GdiplusBase {
 public:
  // A copy would share native_image_, and both destructors would dispose of it.
  Image(const Image &) = delete;
  Image &operator=(const Image &) = delete;
  virtual ~Image() { DllExports::GdipDisposeImage(native_image_); }

  // Reading resets the status to Ok, so a failure is reported once; keep the result if it is
  // needed again.
  Status GetLastStatus() const {
    Status status = last_status_;
    last_status_ = Ok;
    return status;
  }
  Status SetPalette(const ColorPalette *palette) {
    return UpdateStatus(DllExports::GdipSetImagePalette(native_image_, palette));
  }
  Status Save(IStream *stream, const CLSID *encoder, const EncoderParameters *parameters) {
    return UpdateStatus(
        DllExports::GdipSaveImageToStream(native_image_, stream, encoder, parameters));
  }

 protected:
  Image() = default;
  // Success never clears an earlier failure: if SetPalette fails and Save then succeeds,
  // GetLastStatus still returns the palette's error. A later failure replaces it.
  Status UpdateStatus(Status status) const {
    if (status != Ok) last_status_ = status;
    return status;
  }

  GpImage *native_image_ = nullptr;
  // Mutable because the const GetLastStatus resets it.
  mutable Status last_status_ = Ok;
};

class Bitmap : public Image {
 public:
  // A constructor returns nothing, so a failed creation shows only through GetLastStatus.
  Bitmap(INT width, INT height, INT stride, PixelFormat format, BYTE *scan0) {
    GpBitmap *bitmap = nullptr;
    last_status_ =
        DllExports::GdipCreateBitmapFromScan0(width, height, stride, format, scan0, &bitmap);
    native_image_ = reinterpret_cast<GpImage *>(bitmap);
  }
};

}  // namespace Gdiplus
