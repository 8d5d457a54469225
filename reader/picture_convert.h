// Decoded pictures turned into the editor's frame layout: B, G, R, A bytes,
// rows bottom-up, stride width x 4.
#pragma once

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <cstdint>

// The scaler kept from one picture to the next, and the colour matrix and
// range it was last set up for.
struct PictureConverter {
  SwsContext *scaler = nullptr;
  int colorspace = -1;
  int range = -1;
};

// The editor's frame layout: the top row of a frame of width x height at
// `pixels` is its last in memory, and each row lies FrameStride bytes
// after the one above it.
int FrameStride(int width);
uint8_t *FrameTopRow(uint8_t *pixels, int width, int height);

// Writes `picture` into `pixels` (width x height x 4 bytes) in the frame
// layout, in one pass: a B, G, R, A picture of that size is copied, any
// other converted by the scaler. False when the picture cannot be converted.
bool ConvertPicture(PictureConverter *converter, const AVFrame *picture, int width, int height,
                    uint8_t *pixels);

// The same into rows that start at `top`, the picture's top row, each
// `stride` bytes (negative: upward in memory) after the one above it.
bool ConvertPictureRows(PictureConverter *converter, const AVFrame *picture, int width, int height,
                        uint8_t *top, int stride);

// Copies a B, G, R, A `picture` of width x height into rows laid out as for
// ConvertPictureRows.
void CopyBgra(const AVFrame *picture, int width, int height, uint8_t *top, int stride);

// Frees the scaler.
void FreeConverter(PictureConverter *converter);
