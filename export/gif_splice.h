// Splicing single-frame GIF images into one animated file, without decoding
// them: the first frame's header and tables open the file, every frame adds
// its image with a patched (or added) graphic control block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "gif/gif_format.h"

// Where the parts of one encoded single-frame GIF lie.
struct EncodedFrameLayout {
  size_t tables_end;  // end of header, screen descriptor and global table
  size_t control;     // the graphic control extension, or kNoControl
  size_t image;       // the image descriptor
  size_t frame_end;   // the trailer, or the length when there is none
  static constexpr size_t kNoControl = static_cast<size_t>(-1);
};

// Walks the blocks of `bytes`: header, screen descriptor, global table if
// flagged, extensions, one image (local table if flagged, data sub-blocks),
// then the trailer or the end. False when the bytes are not such a GIF or
// any block runs past the end; nothing beyond `length` is ever read.
bool ReadEncodedFrame(const uint8_t *bytes, size_t length, EncodedFrameLayout *layout);

// Where a frame's encoded screen lies on the file's screen (its image keeps
// its own offset within it), and what a decoder does with the frame before
// the next one. The default is the frame where the encoder put it, disposed
// to the background.
struct FramePlacement {
  uint16_t left = 0;
  uint16_t top = 0;
  uint8_t disposal = gif::kDisposeToBackground;
};

// Writes one encoded frame of the export to `out`: for the `first` frame the
// header (always as version 89a, since the file carries 89a blocks) and
// tables first, then the loop block with `loop_count` (none for
// kNoLoopBlock, WriteLoopBlock); then everything from
// the end of the tables up to the trailer, with the frame's graphic control
// block set to `placement`'s disposal, transparency on and `delay_cs`, and
// `placement`'s left and top added to its image descriptor's. A frame without
// a control block gets one (transparent index 0) before its image. The
// encoded frame's own screen is its own size; only the first frame's header
// and tables reach the file, so the first frame must be the whole screen and
// every other must fit within it at its place (the caller's part). False
// when the frame cannot be read; write errors are left on the stream.
bool SpliceFrame(FILE *out, const uint8_t *bytes, size_t length, bool first, uint16_t delay_cs,
                 int loop_count, const FramePlacement &placement = {});

// The application extension that makes the file repeat `loop_count` times
// after its first play (0: endlessly), or nothing for kNoLoopBlock
// (host/settings.h), so that the file plays once.
void WriteLoopBlock(FILE *out, int loop_count);

// The comment block and the trailer that close the file.
void WriteClosingBlocks(FILE *out);
