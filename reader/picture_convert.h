// Decoded pictures turned into the editor's frame layout: B, G, R, A bytes,
// rows bottom-up, stride width x 4, upright.
#pragma once

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <cstddef>
#include <cstdint>

#include "reader/picture_turn.h"

// What every picture of a source is converted to: B, G, R, A at width x
// height as stored, then turned upright. The scaler and its picture are kept
// from one picture to the next, with the colour matrix and range it was last
// set up for.
struct PictureConverter {
  int width = 0;
  int height = 0;
  PictureTurn turn;
  SwsContext *scaler = nullptr;
  // The scaler writes whole blocks of pixels past a row's end, so it writes
  // into memory laid out as FFmpeg lays out its own pictures, not the
  // caller's rows.
  AVFrame *converted = nullptr;
  int colorspace = -1;
  int range = -1;
};

// The size of the pictures the converter writes: width x height, upright.
void ConvertedSize(const PictureConverter &converter, int *width, int *height);

// The editor's frame layout: the top row of a frame of width x height at
// `pixels` is its last in memory, and each row lies FrameStride bytes
// after the one above it.
int FrameStride(int width);
uint8_t *FrameTopRow(uint8_t *pixels, int width, int height);

// Writes `picture` into `pixels` (ConvertedSize x 4 bytes) in the frame
// layout. False when the picture cannot be converted.
bool ConvertPicture(PictureConverter *converter, const AVFrame *picture, uint8_t *pixels);

// The same into rows that start at `top`, the upright picture's top row,
// each `stride` bytes (negative: upward in memory) after the one above it.
// Nothing but the picture's own pixels is written: a B, G, R, A picture of
// the converter's size is copied, any other converted by the scaler first.
// A picture without a colour matrix is read as BT.709 when it is larger than
// standard definition (more than 576 lines or 1024 pixels a line), else as
// BT.601; in limited range unless it says full.
bool ConvertPictureRows(PictureConverter *converter, const AVFrame *picture, uint8_t *top,
                        ptrdiff_t stride);

// Copies a B, G, R, A `picture` of width x height into rows laid out as for
// ConvertPictureRows, as it is.
void CopyBgra(const AVFrame *picture, int width, int height, uint8_t *top, ptrdiff_t stride);

// Frees the scaler and its picture.
void FreeConverter(PictureConverter *converter);
