/*
 * Serialises GIF structures by appending bytes to a caller's vector, so the order of calls is the
 * order in the stream. The screen goes first and images follow; the trailer is left to the caller.
 * The table width in bits ties the pieces together: it sets both the size field in a packed byte
 * and the number of entries written, so the two must agree.
 */
#include "gif/gif_blocks.h"

#include <algorithm>

#include "gif/gif_format.h"

namespace gif {
namespace {

// Low byte first, as GIF stores its 16-bit fields: 300 becomes 0x2C, 0x01. Bits above the
// sixteenth are dropped.
void PutWord(std::vector<uint8_t> *out, int value) {
  out->push_back(static_cast<uint8_t>(value));
  out->push_back(static_cast<uint8_t>(value >> 8));
}

// The low three bits of a descriptor's packed byte: 2^(n + 1) entries.
uint8_t TableSizeField(int bits) { return static_cast<uint8_t>((bits - 1) & kColourTableSizeBits); }

}  // namespace

int TableBits(size_t count) {
  // Starting at 1 gives counts of 0 to 2 the smallest table; a count of 5 passes 2 and 4 and stops
  // at 3 bits.
  int bits = 1;
  while ((size_t{1} << bits) < count) ++bits;
  return bits;
}

void AppendColourTable(std::vector<uint8_t> *out, const uint32_t *colours, size_t count, int bits) {
  const size_t entries = size_t{1} << bits;
  for (size_t i = 0; i < entries; ++i) {
    // A decoder reads all 2^bits entries, so without the padding it would take the bytes after the
    // table as colours.
    const uint32_t c = i < count ? colours[i] : 0;
    out->push_back(static_cast<uint8_t>(c >> 16));
    out->push_back(static_cast<uint8_t>(c >> 8));
    out->push_back(static_cast<uint8_t>(c));
  }
}

void AppendScreen(std::vector<uint8_t> *out, int width, int height, const uint32_t *colours,
                  size_t count, int bits) {
  out->insert(out->end(), kSignature89a, kSignature89a + kHeaderBytes);
  PutWord(out, width);
  PutWord(out, height);
  // With 8 bits both fields hold 7, giving 0xF7.
  out->push_back(static_cast<uint8_t>(
      kColourTableFlag | TableSizeField(bits) << kColourResolutionShift | TableSizeField(bits)));
  out->push_back(0);  // background colour index
  out->push_back(0);  // pixel aspect ratio: not given
  AppendColourTable(out, colours, count, bits);
}

void AppendImage(std::vector<uint8_t> *out, const ImageRect &rect, const uint32_t *local_colours,
                 size_t count, int bits, int min_code_size, const std::vector<uint8_t> &codes) {
  out->reserve(out->size() + kImageDescriptorBytes + (local_colours ? 3u << bits : 0) + 2 +
               codes.size() + codes.size() / kMaxSubBlockBytes + 1);
  out->push_back(kImageSeparator);
  PutWord(out, rect.left);
  PutWord(out, rect.top);
  PutWord(out, rect.width);
  PutWord(out, rect.height);
  out->push_back(local_colours ? static_cast<uint8_t>(kColourTableFlag | TableSizeField(bits)) : 0);
  if (local_colours) AppendColourTable(out, local_colours, count, bits);
  out->push_back(static_cast<uint8_t>(min_code_size));
  // 600 code bytes become sub-blocks of 255, 255 and 90. Empty codes write none, as a zero length
  // would already be the terminator.
  for (size_t at = 0; at < codes.size(); at += kMaxSubBlockBytes) {
    const size_t length = std::min(kMaxSubBlockBytes, codes.size() - at);
    out->push_back(static_cast<uint8_t>(length));
    out->insert(out->end(), codes.begin() + static_cast<ptrdiff_t>(at),
                codes.begin() + static_cast<ptrdiff_t>(at + length));
  }
  out->push_back(kBlockTerminator);
}

}  // namespace gif
