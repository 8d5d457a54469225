// The export's frames written as only what changed: each frame after the
// first is the rectangle in which it differs from what a decoder shows at
// that point, at its place on the screen, with the disposal the frame after
// it needs. The pictures a decoder shows are those of the export written
// whole, frame by frame.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "color/palette.h"
#include "encode/frame_encoder.h"
#include "export/optimize_changes.h"

// Two index images of the frame size, an LZW model and the held encoded
// frame, whatever the number of frames; while a frame is added, up to two
// encodings of it live beside the held one (with and without its unchanged
// pixels written as 0).
struct OptimizedFrames {
  int width = 0;
  int height = 0;
  int stride = 0;  // of both images: a multiple of 4, as the encoder needs
  int loop_count = 0;
  // What a decoder shows once the held frame is drawn: that frame's picture.
  std::unique_ptr<uint8_t[]> shown;
  // The frame being added: its picture, then what is encoded of it.
  std::unique_ptr<uint8_t[]> next;
  int64_t written = 0;  // frames in the file so far
  std::unique_ptr<LzwModel> model;  // for choosing the unchanged pixels' indices

  // The last frame added, encoded and not yet written: its control block
  // waits for the next frame, which decides the disposal.
  GlobalBlock held;
  DWORD held_length = 0;
  uint16_t held_delay = 0;
  Rect held_rect;     // where its image lies
  Rect held_changed;  // the pixels it changes; empty for a frame changing none
};

// Makes the two index images for frames of w x h (both 1..65535), the canvas
// clear, for a file that loops `loop_count` times. False when memory runs
// out.
bool StartOptimizedFrames(int width, int height, int loop_count, OptimizedFrames *frames);

// Indexes the frame (B, G, R, A bytes, rows bottom-up, the frame size) with
// `threshold`, encodes what of it changes, and writes the frame held before
// it to `out` with the disposal this one needs; this frame is then held with
// `delay_cs`. The first frame is encoded whole, exactly as the export
// written whole encodes it. False when this frame cannot be encoded: the
// frame held before it is then still held, for FlushOptimizedFrames. Write
// errors are left on the stream.
bool AddOptimizedFrame(OptimizedFrames *frames, const FixedPalette *palette, const uint8_t *pixels,
                     int threshold, uint16_t delay_cs, FILE *out);

// Writes the held frame, if any, as the file's last frame, disposed to the
// background as the export written whole disposes every frame.
void FlushOptimizedFrames(OptimizedFrames *frames, FILE *out);
