#include "export/gif_splice.h"

#include <cstring>

#include "gif/gif_format.h"
#include "host/settings.h"

namespace {

// Skips data sub-blocks from `at` through their terminator; false if they
// run past the end.
bool SkipSubBlocks(const uint8_t *bytes, size_t length, size_t *at) {
  size_t i = *at;
  while (i < length) {
    const size_t count = bytes[i];
    if (count == 0) {
      *at = i + 1;
      return true;
    }
    // The count byte itself takes one of the remaining bytes, so equality is already too long:
    // with 4 bytes left, a count of 3 fits and 4 does not.
    if (count >= length - i) return false;
    i += 1 + count;
  }
  // Running out of bytes before a zero count is a failure too, and *at is then left as it was.
  return false;
}

// A 16-bit little-endian field.
unsigned Word(const uint8_t *at) { return at[0] | at[1] << 8u; }
void PutWord(uint8_t *at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value & 0xFF);
  at[1] = static_cast<uint8_t>(value >> 8);
}

void Write(FILE *out, const void *bytes, size_t count) {
  if (count) std::fwrite(bytes, 1, count, out);
}

}  // namespace

bool ReadEncodedFrame(const uint8_t *b, size_t length, EncodedFrameLayout *layout) {
  size_t at = gif::kHeaderBytes + gif::kScreenDescriptorBytes;
  if (!b || length < at) return false;
  if (std::memcmp(b, gif::kSignature87a, gif::kHeaderBytes) != 0 &&
      std::memcmp(b, gif::kSignature89a, gif::kHeaderBytes) != 0) {
    return false;
  }
  const unsigned screen_width = Word(b + gif::kScreenWidthOffset);
  const unsigned screen_height = Word(b + gif::kScreenHeightOffset);
  const uint8_t screen = b[gif::kScreenPackedOffset];
  if (screen & gif::kColourTableFlag) at += gif::ColourTableBytes(screen);
  // From here on `at` stays within `length`, which keeps the unsigned `length - at` below from
  // wrapping.
  if (at > length) return false;

  // Filled in locally and copied out only at the end, so a failed read leaves *layout untouched.
  EncodedFrameLayout found{at, EncodedFrameLayout::kNoControl, 0, 0};
  bool have_image = false;
  while (at < length) {
    const uint8_t introducer = b[at];
    if (introducer == gif::kTrailer) {
      break;
    } else if (introducer == gif::kExtensionIntroducer) {
      if (length - at < gif::kExtensionHeadBytes + 1) return false;
      const uint8_t label = b[at + gif::kExtensionLabelOffset];
      if (label == gif::kGraphicControlLabel && !have_image) {
        // One control block of the fixed size, applying to the image.
        if (found.control != EncodedFrameLayout::kNoControl) return false;
        if (length - at < gif::kControlBlockBytes ||
            b[at + gif::kControlSizeOffset] != gif::kControlBlockSize ||
            b[at + gif::kControlTerminatorOffset] != gif::kBlockTerminator) {
          return false;
        }
        found.control = at;
      }
      // A control block is stepped over like any other extension: past its head, its contents are
      // ordinary sub-blocks.
      at += gif::kExtensionHeadBytes;
      if (!SkipSubBlocks(b, length, &at)) return false;
    } else if (introducer == gif::kImageSeparator && !have_image) {
      if (length - at < gif::kImageDescriptorBytes + 1) return false;
      // A frame's image is not empty and lies within its screen.
      const unsigned left = Word(b + at + gif::kImageLeftOffset);
      const unsigned top = Word(b + at + gif::kImageTopOffset);
      const unsigned width = Word(b + at + gif::kImageWidthOffset);
      const unsigned height = Word(b + at + gif::kImageHeightOffset);
      // The sums are wider than the 16-bit fields, so they cannot wrap. On a screen 100 wide, an
      // image at 90 may be 10 wide but not 11.
      if (width == 0 || height == 0 || left + width > screen_width ||
          top + height > screen_height) {
        return false;
      }
      found.image = at;
      const uint8_t packed = b[at + gif::kImagePackedOffset];
      at += gif::kImageDescriptorBytes;
      if (packed & gif::kColourTableFlag) at += gif::ColourTableBytes(packed);
      // The LZW minimum code size: at most 8 bits for 256 colours.
      if (at >= length || b[at] < 1 || b[at] > 8) return false;
      ++at;
      if (!SkipSubBlocks(b, length, &at)) return false;
      have_image = true;
    } else {
      return false;  // unknown block, or a second image
    }
  }
  if (!have_image) return false;
  // Stops short of the trailer, which would otherwise end the animation after this frame.
  found.frame_end = at;
  *layout = found;
  return true;
}

bool SpliceFrame(FILE *out, const uint8_t *bytes, size_t length, bool first, uint16_t delay_cs,
                 int loop_count, const FramePlacement &placement) {
  EncodedFrameLayout layout;
  if (!ReadEncodedFrame(bytes, length, &layout)) return false;
  if (first) {
    Write(out, gif::kSignature89a, gif::kHeaderBytes);
    Write(out, bytes + gif::kHeaderBytes, layout.tables_end - gif::kHeaderBytes);
    WriteLoopBlock(out, loop_count);
  }
  uint8_t descriptor[gif::kImageDescriptorBytes];
  std::memcpy(descriptor, bytes + layout.image, sizeof descriptor);
  // The encoded frame's screen is placed at the placement's point, so its
  // image keeps its own offset within that screen.
  PutWord(descriptor + gif::kImageLeftOffset,
          static_cast<uint16_t>(Word(descriptor + gif::kImageLeftOffset) + placement.left));
  PutWord(descriptor + gif::kImageTopOffset,
          static_cast<uint16_t>(Word(descriptor + gif::kImageTopOffset) + placement.top));
  const size_t after_descriptor = layout.image + sizeof descriptor;
  if (layout.control == EncodedFrameLayout::kNoControl) {
    // Added right before the image, so extensions before it stay in place.
    const gif::ControlBlock control = gif::MakeControlBlock(delay_cs, 0, placement.disposal);
    Write(out, bytes + layout.tables_end, layout.image - layout.tables_end);
    Write(out, control.data(), control.size());
  } else {
    // The encoder's own block keeps its transparent index.
    const gif::ControlBlock control = gif::MakeControlBlock(
        delay_cs, bytes[layout.control + gif::kControlTransparentOffset], placement.disposal);
    Write(out, bytes + layout.tables_end, layout.control - layout.tables_end);
    Write(out, control.data(), control.size());
    const size_t after = layout.control + control.size();
    Write(out, bytes + after, layout.image - after);
  }
  Write(out, descriptor, sizeof descriptor);
  Write(out, bytes + after_descriptor, layout.frame_end - after_descriptor);
  return true;
}

void WriteLoopBlock(FILE *out, int loop_count) {
  if (loop_count == kNoLoopBlock) return;
  const gif::LoopBlock loop = gif::MakeLoopBlock(loop_count);
  Write(out, loop.data(), loop.size());
}

void WriteClosingBlocks(FILE *out) {
  Write(out, gif::kClosingBlocks.data(), gif::kClosingBlocks.size());
}
