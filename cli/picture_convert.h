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

// Writes `picture` into `pixels` (width x height x 4 bytes) in the frame
// layout, in one pass: a B, G, R, A picture of that size is copied, any
// other converted by the scaler. False when the picture cannot be converted.
bool ConvertPicture(PictureConverter *converter, const AVFrame *picture, int width, int height,
                    uint8_t *pixels);

// Frees the scaler.
void FreeConverter(PictureConverter *converter);
