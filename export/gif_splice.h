// Splicing single-frame GIF images into one animated file, without decoding
// them: the first frame's header and tables open the file, every frame adds
// its image with a patched (or added) graphic control block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Where the parts of one encoded single-frame GIF lie.
struct EncodedFrameLayout {
  size_t tables_end;     // end of header, screen descriptor and global table
  size_t control;        // the graphic control extension, or kNoControl
  size_t image;          // the image descriptor
  size_t frame_end;      // the trailer, or the length when there is none
  static constexpr size_t kNoControl = static_cast<size_t>(-1);
};

// Walks the blocks of `bytes`: header, screen descriptor, global table if
// flagged, extensions, one image (local table if flagged, data sub-blocks),
// then the trailer or the end. False when the bytes are not such a GIF or
// any block runs past the end; nothing beyond `length` is ever read.
bool ReadEncodedFrame(const uint8_t *bytes, size_t length, EncodedFrameLayout *layout);

// Writes one encoded frame of the export to `out`: for the `first` frame the
// header (always as version 89a, since the file carries 89a blocks) and
// tables first, then the loop block with `loop_count`; then everything from
// the end of the tables up to the trailer, with the frame's graphic control
// block set to disposal 2, transparency on and `delay_cs`. A frame without a
// control block gets one (transparent index 0) before its image. False when
// the frame cannot be read; write errors are left on the stream.
bool SpliceFrame(FILE *out, const uint8_t *bytes, size_t length, bool first, uint16_t delay_cs,
                 int loop_count);

// The comment block and the trailer that close the file.
void WriteClosingBlocks(FILE *out);
