// The bytes of the GIF format, named once, and the small blocks written by
// hand: what the stand-in's encoder, the export's own encoder and the splice
// write and read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace gif {

constexpr uint8_t kExtensionIntroducer = 0x21;
constexpr uint8_t kImageSeparator = 0x2C;
constexpr uint8_t kTrailer = 0x3B;
constexpr uint8_t kBlockTerminator = 0x00;

constexpr uint8_t kGraphicControlLabel = 0xF9;
constexpr uint8_t kCommentLabel = 0xFE;
constexpr uint8_t kApplicationLabel = 0xFF;

constexpr size_t kHeaderBytes = 6;  // signature and version
// The largest value a 16-bit field of the format holds: the sides of the
// screen and of an image, a delay in hundredths of a second, a loop count.
constexpr int kMaxWord = 0xFFFF;
constexpr int kMaxSide = kMaxWord;
constexpr int kMaxDelayCs = kMaxWord;
constexpr char kSignature87a[] = "GIF87a";
constexpr char kSignature89a[] = "GIF89a";
constexpr size_t kScreenDescriptorBytes = 7;
constexpr size_t kScreenWidthOffset = 6;  // of the screen's 16-bit width, then height
constexpr size_t kScreenHeightOffset = 8;
constexpr size_t kImageDescriptorBytes = 10;  // separator included
constexpr uint8_t kColourTableFlag = 0x80;    // in a descriptor's packed byte
constexpr uint8_t kColourTableSizeBits = 0x07;
constexpr uint8_t kColourResolutionShift = 4;  // of the screen's bits per primary, less 1
constexpr size_t kMaxSubBlockBytes = 255;
constexpr size_t kScreenPackedOffset = 10;  // of the screen descriptor's packed byte
constexpr size_t kImagePackedOffset = 9;    // within an image descriptor
constexpr size_t kImageLeftOffset = 1;      // 16-bit position on the screen
constexpr size_t kImageTopOffset = 3;
constexpr size_t kImageWidthOffset = 5;
constexpr size_t kImageHeightOffset = 7;
constexpr size_t kExtensionLabelOffset = 1;
constexpr size_t kExtensionHeadBytes = 2;  // introducer and label
// The graphic control extension: introducer, label, size, then the packed
// byte, the 16-bit delay, the transparent index and the terminator.
constexpr uint8_t kControlBlockSize = 4;  // the bytes between size and terminator
constexpr size_t kControlSizeOffset = 2;
constexpr size_t kControlTransparentOffset = 6;
constexpr size_t kControlTerminatorOffset = 7;
constexpr size_t kControlBlockBytes = 8;

// What a decoder does with a frame's rectangle before it draws the next one.
constexpr uint8_t kDisposeKeep = 1;          // leave the frame on the canvas
constexpr uint8_t kDisposeToBackground = 2;  // clear the rectangle (transparent here)

// Graphic control packed byte: the disposal in bits 2-4, no user input,
// transparent colour on.
constexpr uint8_t kDisposalShift = 2;
constexpr uint8_t kTransparentColourFlag = 0x01;
constexpr uint8_t ControlPacked(uint8_t disposal) {
  return static_cast<uint8_t>(disposal << kDisposalShift | kTransparentColourFlag);
}

// Bytes in the colour table a descriptor's `packed` byte announces: its low
// three bits n give 2^(n + 1) entries of three bytes.
constexpr size_t ColourTableBytes(uint8_t packed) {
  return 3u << ((packed & kColourTableSizeBits) + 1);
}

using LoopBlock = std::array<uint8_t, 19>;
using ControlBlock = std::array<uint8_t, kControlBlockBytes>;
using ClosingBlocks = std::array<uint8_t, 13>;

// The application extension that makes the file loop `loop_count` times
// (0 = endlessly), as 16-bit little-endian.
constexpr LoopBlock MakeLoopBlock(int loop_count) {
  return {kExtensionIntroducer,
          kApplicationLabel,
          0x0B,  // 11 bytes of name follow
          'N',
          'E',
          'T',
          'S',
          'C',
          'A',
          'P',
          'E',
          '2',
          '.',
          '0',
          0x03,  // sub-block of 3 bytes
          0x01,  // loop sub-block id
          static_cast<uint8_t>(loop_count & 0xFF),
          static_cast<uint8_t>((loop_count >> 8) & 0xFF),
          kBlockTerminator};
}

static_assert(kControlBlockBytes == kControlSizeOffset + 1 + kControlBlockSize + 1);
static_assert(kScreenWidthOffset == kHeaderBytes && kScreenHeightOffset == kHeaderBytes + 2);
static_assert(kScreenPackedOffset == kHeaderBytes + 4);

// A graphic control extension for one frame: `disposal` (to background
// unless told), transparency on, the delay in hundredths, `transparent_index`.
// Without `transparent`, no index is transparent and the index byte is 0.
constexpr ControlBlock MakeControlBlock(uint16_t delay_cs, uint8_t transparent_index,
                                        uint8_t disposal = kDisposeToBackground,
                                        bool transparent = true) {
  return {kExtensionIntroducer,
          kGraphicControlLabel,
          kControlBlockSize,
          static_cast<uint8_t>(transparent ? ControlPacked(disposal)
                                           : ControlPacked(disposal) & ~kTransparentColourFlag),
          static_cast<uint8_t>(delay_cs & 0xFF),
          static_cast<uint8_t>(delay_cs >> 8),
          transparent_index,
          kBlockTerminator};
}
static_assert(MakeControlBlock(0, 0x5A)[kControlTransparentOffset] == 0x5A);
static_assert(MakeControlBlock(0, 0)[kControlSizeOffset] == kControlBlockSize);

// A comment extension of eight 'U's, then the trailer.
constexpr ClosingBlocks kClosingBlocks = {
    kExtensionIntroducer, kCommentLabel, 0x08, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55,
    kBlockTerminator,     kTrailer};

}  // namespace gif
