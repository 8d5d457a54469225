// The GIF container around one indexed image; the pixel data's compression is
// in lzw.cpp.
#include "gif_encoder.h"

#include <algorithm>
#include <limits>
#include <new>

#include "lzw.h"

namespace winstub::internal {
namespace {

constexpr char kSignature[] = "GIF89a";
constexpr size_t kSignatureBytes = sizeof kSignature - 1;
constexpr int kMaxSide = 0xFFFF;
constexpr size_t kMaxPalette = 256;
constexpr Gdiplus::ARGB kPadColour = 0xFF000000u;  // unused table entries stay black

constexpr uint8_t kGlobalTableFlag = 0x80;  // logical screen descriptor, packed byte
constexpr uint8_t kExtensionIntroducer = 0x21;
constexpr uint8_t kGraphicControlLabel = 0xF9;
constexpr uint8_t kGraphicControlBytes = 4;
constexpr uint8_t kTransparencyFlag = 0x01;  // graphic control, packed byte
constexpr uint8_t kImageSeparator = 0x2C;
constexpr uint8_t kBlockTerminator = 0x00;
constexpr uint8_t kTrailer = 0x3B;
constexpr size_t kMaxSubBlock = 255;
// The LZW minimum code size is the table's bits per entry, but never below 2.
constexpr int kMinCodeSizeFloor = 2;

void PutWord(std::vector<uint8_t> *file, int value) {
  file->push_back(static_cast<uint8_t>(value));
  file->push_back(static_cast<uint8_t>(value >> 8));
}

// Appends `data` cut into sub-blocks of at most 255 bytes, each after its
// length, and the empty block that ends them.
void PutSubBlocks(std::vector<uint8_t> *file, const std::vector<uint8_t> &data) {
  for (size_t at = 0; at < data.size(); at += kMaxSubBlock) {
    const size_t length = std::min(kMaxSubBlock, data.size() - at);
    file->push_back(static_cast<uint8_t>(length));
    file->insert(file->end(), data.begin() + static_cast<ptrdiff_t>(at),
                 data.begin() + static_cast<ptrdiff_t>(at + length));
  }
  file->push_back(kBlockTerminator);
}

}  // namespace

bool BuildIndexedGif(const BYTE *pixels, int width, int height, int stride,
                     const std::vector<Gdiplus::ARGB> &palette, std::vector<uint8_t> *file) {
  if (palette.empty() || palette.size() > kMaxPalette) return false;
  if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide || stride < width) {
    return false;
  }
  int bits = 1;
  while ((size_t{1} << bits) < palette.size()) ++bits;
  const size_t table_size = size_t{1} << bits;
  int transparent = -1;
  for (size_t i = 0; i < palette.size() && transparent < 0; ++i) {
    if ((palette[i] >> 24) == 0) transparent = static_cast<int>(i);
  }
  const int min_code_size = std::max(kMinCodeSizeFloor, bits);

  std::vector<uint8_t> codes;
  AppendLzwCodes(pixels, width, height, static_cast<size_t>(stride), min_code_size, &codes);

  file->clear();
  file->reserve(kSignatureBytes + 7 + 3 * table_size + 8 + 10 + 1 + codes.size() +
                codes.size() / kMaxSubBlock + 3);
  file->insert(file->end(), kSignature, kSignature + kSignatureBytes);

  PutWord(file, width);
  PutWord(file, height);
  // Colour resolution and table size both give the table's bits per entry.
  file->push_back(static_cast<uint8_t>(kGlobalTableFlag | (bits - 1) << 4 | (bits - 1)));
  file->push_back(0);  // background colour index
  file->push_back(0);  // pixel aspect ratio: not given
  for (size_t i = 0; i < table_size; ++i) {
    const Gdiplus::ARGB c = i < palette.size() ? palette[i] : kPadColour;
    file->push_back(static_cast<uint8_t>(c >> 16));
    file->push_back(static_cast<uint8_t>(c >> 8));
    file->push_back(static_cast<uint8_t>(c));
  }

  file->push_back(kExtensionIntroducer);
  file->push_back(kGraphicControlLabel);
  file->push_back(kGraphicControlBytes);
  file->push_back(transparent >= 0 ? kTransparencyFlag : 0);
  PutWord(file, 0);  // delay
  file->push_back(static_cast<uint8_t>(transparent >= 0 ? transparent : 0));
  file->push_back(kBlockTerminator);

  file->push_back(kImageSeparator);
  PutWord(file, 0);  // left
  PutWord(file, 0);  // top
  PutWord(file, width);
  PutWord(file, height);
  file->push_back(0);  // no local table, not interlaced

  file->push_back(static_cast<uint8_t>(min_code_size));
  PutSubBlocks(file, codes);
  file->push_back(kTrailer);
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
  if (file.size() > std::numeric_limits<ULONG>::max()) return false;
  const ULONG bytes = static_cast<ULONG>(file.size());
  ULONG written = 0;
  return !FAILED(stream->Write(file.data(), bytes, &written)) && written == bytes;
}

}  // namespace winstub::internal
