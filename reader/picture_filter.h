// Keying and scaling of decoded pictures by FFmpeg's own filters, in one
// filter graph built once per source: the colour key (colorkey, its alpha
// multiplied into any the picture has), then scaling in premultiplied alpha
// (premultiply, scale, unpremultiply), so no colour hidden under transparent
// pixels bleeds into the edges.
#pragma once

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/rational.h>
}

#include <cstdint>
#include <string>

#include "gif/gif_format.h"
#include "reader/picture_convert.h"

// Pixels near `rgb` become transparent: those within `similarity` (a
// distance from 0 to 1, where 1 is black to white) wholly, those up to
// `blend` further on partly.
struct ColorKey {
  bool on = false;
  uint32_t rgb = 0;  // 0xRRGGBB
  double similarity = 0.15;
  double blend = 0.1;
};

// What is done to every picture. A side of 0 is the source's, or, when only
// the other side is given, what keeps the picture's aspect.
struct FilterChoice {
  ColorKey key;
  int width = 0;
  int height = 0;
};

// The largest side a frame may be scaled to: a GIF's.
constexpr int kMaxScaledSide = gif::kMaxSide;

// True when `choice` names a side of the frames.
bool WantsSize(const FilterChoice &choice);

// The size `choice` gives pictures of width x height whose pixels are
// `aspect` wide for one high (invalid: square): a side not given keeps the
// aspect as the picture is shown, rounded to whole pixels, at least 1; with
// neither given, the height stays and the width is in proportion. False,
// with the reason in *error, when that side comes out above kMaxScaledSide.
bool ChooseFrameSize(const FilterChoice &choice, int width, int height, AVRational aspect,
                     int *frame_width, int *frame_height, std::string *error);

// The filters of one source, and the buffers they take pictures in.
struct PictureFilter;

// Builds the graph for pictures of width x height, with or without alpha of
// their own, made frame_width x frame_height. Null, with the reason in
// *error, when it cannot be built.
PictureFilter *OpenPictureFilter(const FilterChoice &choice, int width, int height, bool has_alpha,
                                 int frame_width, int frame_height, std::string *error);

// Turns `picture` into B, G, R, A at width x height through `converter`
// (whose ConvertedSize that is), filters it and writes the result into `pixels` in the editor's frame
// layout (frame_width x frame_height x 4 bytes, rows bottom-up). False when
// any step fails.
bool FilterPicture(PictureFilter *filter, PictureConverter *converter, const AVFrame *picture,
                   uint8_t *pixels);

void ClosePictureFilter(PictureFilter *filter);
