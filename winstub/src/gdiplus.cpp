// GDI+ start-up, indexed bitmaps over caller memory, palettes and the encoder
// list. Saving goes to the GIF encoder in gif_encoder.cpp. Safe to call from
// several threads at once; each image is used by one thread at a time.
#include <gdiplus.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>
#include <vector>

#include "gif_encoder.h"
#include "state.h"

namespace Gdiplus {

// Keeps just enough GDI+ state to turn caller-owned 8-bit pixels into a GIF on a stream. A caller
// starts GDI+, creates a bitmap over its pixels, sets a palette, finds the encoder by a size query
// followed by the list itself, saves and disposes. Creating and saving are refused while no
// start-up is outstanding. The bitmap only borrows the pixels, so they must stay valid until the
// last save, whereas the palette is copied. Shared counters record what is still outstanding, and
// FaultDue can make chosen steps fail.
struct GpImage {
  virtual ~GpImage() = default;
};
struct GpBitmap : GpImage {
  INT width = 0;
  INT height = 0;
  INT stride = 0;
  PixelFormat format = 0;
  BYTE *scan0 = nullptr;  // the caller's memory, not copied
  std::vector<ARGB> palette;
};

namespace {

using winstub::Fault;
using winstub::internal::FaultDue;
using winstub::internal::LiveCounters;

// Start-ups not yet shut down: GDI+ is running while any is.
std::atomic<long> g_started{0};

bool Started() { return g_started.load() > 0; }

// {557CF402-1A04-11D3-9A73-0000F81EF32E}: the GIF encoder's class identifier.
constexpr CLSID kGifEncoderClsid = {
    0x557cf402, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
constexpr GUID kGifFormat = {
    0xb96b3cb0, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};

struct EncoderText {
  const wchar_t *name, *dll, *description, *extension, *mime;
};
constexpr EncoderText kEncoders[] = {
    {L"Built-in GIF Codec", L"winstub", L"GIF", L"*.GIF", L"image/gif"},
};
constexpr UINT kEncoderCount = sizeof kEncoders / sizeof kEncoders[0];

// Counts the terminating NUL: L"GIF" is 4 characters, 16 bytes with Linux's 4-byte wchar_t.
size_t TextBytes(const wchar_t *text) { return (std::wcslen(text) + 1) * sizeof(WCHAR); }

// Must add up the same strings that GdipGetImageEncoders copies, since that call writes into a
// buffer of this size.
UINT EncoderListBytes() {
  size_t bytes = kEncoderCount * sizeof(ImageCodecInfo);
  for (const EncoderText &e : kEncoders) {
    bytes += TextBytes(e.name) + TextBytes(e.dll) + TextBytes(e.description) +
             TextBytes(e.extension) + TextBytes(e.mime);
  }
  return static_cast<UINT>(bytes);
}

}  // namespace

// The token is the running count of start-ups, so the first is 1 and 0 is left to mean no
// start-up, which GdiplusShutdown ignores.
Status GdiplusStartup(ULONG_PTR *token, const GdiplusStartupInput *input,
                      GdiplusStartupOutput *output) {
  if (!token || !input) return InvalidParameter;
  if (input->GdiplusVersion != 1) return static_cast<Status>(17);  // unsupported version
  if (output) output->NotificationHook = output->NotificationUnhook = nullptr;
  *token = static_cast<ULONG_PTR>(++LiveCounters().gdiplus_startups);
  ++g_started;
  return Ok;
}

void GdiplusShutdown(ULONG_PTR token) {
  if (token == 0) return;
  --g_started;
  ++LiveCounters().gdiplus_shutdowns;
}

namespace DllExports {

GpStatus GdipCreateBitmapFromScan0(INT width, INT height, INT stride, PixelFormat format,
                                   BYTE *scan0, GpBitmap **bitmap) {
  if (!bitmap) return InvalidParameter;
  *bitmap = nullptr;
  if (!Started()) return GdiplusNotInitialized;
  // As on the platform, rows must start on 4-byte boundaries.
  if (width <= 0 || height <= 0 || !scan0 || stride < width || stride % 4 != 0) {
    return InvalidParameter;
  }
  if (format != PixelFormat8bppIndexed) return NotImplemented;
  // Asked after the argument checks, so a call refused for bad arguments does not use up an
  // injected fault's count.
  if (FaultDue(Fault::kCreateBitmap)) return OutOfMemory;
  GpBitmap *created = new (std::nothrow) GpBitmap;
  if (!created) return OutOfMemory;
  created->width = width;
  created->height = height;
  created->stride = stride;
  created->format = format;
  created->scan0 = scan0;
  ++LiveCounters().images;
  *bitmap = created;
  return Ok;
}

// Replaces any earlier palette. It must be called before saving, because an image with no palette
// cannot be encoded and the save returns Win32Error.
GpStatus GdipSetImagePalette(GpImage *image, const ColorPalette *palette) {
  GpBitmap *bitmap = dynamic_cast<GpBitmap *>(image);
  if (!bitmap || !palette || palette->Count == 0 || palette->Count > 256) return InvalidParameter;
  bitmap->palette.assign(palette->Entries, palette->Entries + palette->Count);
  return Ok;
}

// Both results must be passed on unchanged to GdipGetImageEncoders, which compares them exactly.
// Under the injected fault both are 0 and the call still returns Ok.
GpStatus GdipGetImageEncodersSize(UINT *count, UINT *size) {
  if (!count || !size) return InvalidParameter;
  bool empty = FaultDue(Fault::kNoEncoders);
  *count = empty ? 0 : kEncoderCount;
  *size = empty ? 0 : EncoderListBytes();
  return Ok;
}

GpStatus GdipGetImageEncoders(UINT count, UINT size, ImageCodecInfo *encoders) {
  if (!encoders || count != kEncoderCount || size != EncoderListBytes()) return GenericError;
  // The strings follow the records in the caller's buffer.
  BYTE *text = reinterpret_cast<BYTE *>(encoders + kEncoderCount);
  // Copies one string to the next free place and returns its address there. The records therefore
  // point into the caller's buffer and are valid only as long as it is.
  auto place = [&text](const wchar_t *s) {
    size_t bytes = TextBytes(s);
    std::memcpy(text, s, bytes);
    const WCHAR *placed = reinterpret_cast<const WCHAR *>(text);
    text += bytes;
    return placed;
  };
  for (UINT i = 0; i < kEncoderCount; ++i) {
    ImageCodecInfo &info = encoders[i];
    std::memset(&info, 0, sizeof info);
    // Each record gets the GIF identifiers, whatever its row in kEncoders says.
    info.Clsid = kGifEncoderClsid;
    info.FormatID = kGifFormat;
    info.CodecName = place(kEncoders[i].name);
    info.DllName = place(kEncoders[i].dll);
    info.FormatDescription = place(kEncoders[i].description);
    info.FilenameExtension = place(kEncoders[i].extension);
    info.MimeType = place(kEncoders[i].mime);
    info.Flags = 0x10007;  // encoder, decoder, supports bitmap, built in
    info.Version = 1;
  }
  return Ok;
}

GpStatus GdipSaveImageToStream(GpImage *image, IStream *stream, const CLSID *encoder,
                               const EncoderParameters *) {
  GpBitmap *bitmap = dynamic_cast<GpBitmap *>(image);
  if (!bitmap || !stream || !encoder) return InvalidParameter;
  if (!Started()) return GdiplusNotInitialized;
  // Identifiers are compared byte by byte, so only the one handed out in the encoder list is
  // accepted.
  if (std::memcmp(encoder, &kGifEncoderClsid, sizeof(CLSID)) != 0) return FileNotFound;
  if (FaultDue(Fault::kSaveImage)) return GenericError;
  bool written = winstub::internal::WriteIndexedGif(
      stream, bitmap->scan0, bitmap->width, bitmap->height, bitmap->stride, bitmap->palette);
  // A refused image, a lack of memory and a failed or short stream write all end up as Win32Error.
  return written ? Ok : Win32Error;
}

GpStatus GdipDisposeImage(GpImage *image) {
  if (!image) return InvalidParameter;
  // The virtual destructor lets a GpBitmap be deleted through its base. The pixels behind scan0
  // are left to the caller.
  delete image;
  --LiveCounters().images;
  return Ok;
}

void *GdipAlloc(size_t bytes) {
  if (FaultDue(Fault::kGdipAlloc)) return nullptr;
  // A request for 0 bytes takes 1, so null means failure and nothing else.
  void *block = std::malloc(bytes ? bytes : 1);
  if (block) ++LiveCounters().gdip_blocks;
  return block;
}

void GdipFree(void *block) {
  // Null returns before the counter is touched, which keeps it equal to the blocks still held.
  if (!block) return;
  std::free(block);
  --LiveCounters().gdip_blocks;
}

}  // namespace DllExports
}  // namespace Gdiplus
