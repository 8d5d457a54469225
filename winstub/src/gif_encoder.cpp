// The GIF container around one indexed image; the pixel data's compression is
// in lzw.cpp.
#include "gif_encoder.h"

#include <limits>
#include <new>

#include "gif/gif_blocks.h"
#include "gif/gif_format.h"
#include "gif/lzw.h"

namespace winstub::internal {
namespace {

// Assembles a whole GIF in memory and hands it to a stream in one write. BuildIndexedGif checks
// the palette and sizes, compresses the pixels, then appends the blocks in the order the format
// demands. WriteIndexedGif wraps it, turning a lack of memory or a short write into false, so the
// stream is not touched unless the file was built completely.
constexpr size_t kMaxPalette = 256;

// GIF stores words low byte first: 300, 0x012C, is written as 2C 01.
void PutWord(std::vector<uint8_t> *file, int value) {
  file->push_back(static_cast<uint8_t>(value));
  file->push_back(static_cast<uint8_t>(value >> 8));
}

}  // namespace

bool BuildIndexedGif(const BYTE *pixels, int width, int height, int stride,
                     const std::vector<Gdiplus::ARGB> &palette, std::vector<uint8_t> *file) {
  if (palette.empty() || palette.size() > kMaxPalette) return false;
  if (width < 1 || width > gif::kMaxSide || height < 1 || height > gif::kMaxSide ||
      stride < width) {
    return false;
  }
  const int bits = gif::TableBits(palette.size());
  int transparent = -1;
  // The loop stops at the first colour with alpha 0, since a GIF frame can name one transparent
  // index. Partly transparent colours count as opaque.
  for (size_t i = 0; i < palette.size() && transparent < 0; ++i) {
    if ((palette[i] >> 24) == 0) transparent = static_cast<int>(i);
  }
  const int min_code_size = gif::MinCodeSize(bits);

  // Compressed before the file is laid out, so the reservation below knows the size.
  std::vector<uint8_t> codes;
  gif::AppendLzwCodes(pixels, width, height, static_cast<size_t>(stride), min_code_size, &codes);

  file->clear();
  // The colour table takes 3 bytes for each of 2^bits entries, 24 when bits is 3. The final 3
  // covers a last partial sub-block's length byte, the terminator and the trailer.
  file->reserve(gif::kHeaderBytes + gif::kScreenDescriptorBytes + (3u << bits) +
                gif::kControlBlockBytes + gif::kImageDescriptorBytes + 1 + codes.size() +
                codes.size() / gif::kMaxSubBlockBytes + 3);
  gif::AppendScreen(file, width, height, palette.data(), palette.size(), bits);

  file->push_back(gif::kExtensionIntroducer);
  file->push_back(gif::kGraphicControlLabel);
  file->push_back(gif::kControlBlockSize);
  file->push_back(transparent >= 0 ? gif::kTransparentColourFlag : 0);
  PutWord(file, 0);  // delay
  // Without a transparent colour the index is 0, which readers ignore because the flag above is
  // clear.
  file->push_back(static_cast<uint8_t>(transparent >= 0 ? transparent : 0));
  file->push_back(gif::kBlockTerminator);

  gif::AppendImage(file, gif::ImageRect{0, 0, width, height}, nullptr, 0, 0, min_code_size, codes);
  file->push_back(gif::kTrailer);
  return true;
}
bool WriteIndexedGif(IStream *stream, const BYTE *pixels, int width, int height, int stride,
                     const std::vector<Gdiplus::ARGB> &palette) {
  std::vector<uint8_t> file;
  try {
    if (!BuildIndexedGif(pixels, width, height, stride, palette, &file)) return false;
  } catch (const std::bad_alloc &) {
    return false;
  }
  // Checked before the cast, which would otherwise cut the length to 32 bits.
  if (file.size() > std::numeric_limits<ULONG>::max()) return false;
  const ULONG bytes = static_cast<ULONG>(file.size());
  ULONG written = 0;
  // A stream may report success yet take fewer bytes, so the count is compared too.
  return !FAILED(stream->Write(file.data(), bytes, &written)) && written == bytes;
}

}  // namespace winstub::internal
