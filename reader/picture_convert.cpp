#include "reader/picture_convert.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <cstddef>
#include <cstring>

int FrameStride(int width) { return -width * 4; }

uint8_t *FrameTopRow(uint8_t *pixels, int width, int height) {
  return pixels + static_cast<size_t>(height - 1) * width * 4;
}

// An AVI's rows already lie bottom-up in memory (the decoder hands them out
// with a negative stride), and then it is one block.
void CopyBgra(const AVFrame *f, int width, int height, uint8_t *top, int stride) {
  const size_t row = static_cast<size_t>(width) * 4;
  if (f->linesize[0] == stride &&
      (stride == static_cast<int>(row) || -stride == static_cast<int>(row))) {
    const ptrdiff_t lowest = stride < 0 ? ptrdiff_t{height - 1} * stride : 0;
    std::memcpy(top + lowest, f->data[0] + lowest, row * height);
    return;
  }
  for (int y = 0; y < height; ++y) {
    std::memcpy(top + ptrdiff_t{y} * stride, f->data[0] + ptrdiff_t{y} * f->linesize[0], row);
  }
}

bool ConvertPicture(PictureConverter *c, const AVFrame *f, int width, int height, uint8_t *pixels) {
  return ConvertPictureRows(c, f, width, height, FrameTopRow(pixels, width, height),
                            FrameStride(width));
}

// Colour from luma and chroma takes chroma at full width but not the
// scaler's exact rounding, which halves its speed for a change of a level
// or two.
bool ConvertPictureRows(PictureConverter *c, const AVFrame *f, int width, int height, uint8_t *top,
                        int stride) {
  const auto format = static_cast<AVPixelFormat>(f->format);
  const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(format);
  if (!desc || f->width <= 0 || f->height <= 0) return false;
  if (format == AV_PIX_FMT_BGRA && f->width == width && f->height == height) {
    CopyBgra(f, width, height, top, stride);
    return true;
  }
  SwsContext *scaler =
      sws_getCachedContext(c->scaler, f->width, f->height, format, width, height, AV_PIX_FMT_BGRA,
                           SWS_BICUBIC | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
  if (!scaler) return false;
  if (scaler != c->scaler) c->colorspace = -1;
  c->scaler = scaler;

  // Luma and chroma are turned into colour by the picture's own matrix and range.
  const bool yuv =
      !(desc->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL)) && desc->nb_components >= 3;
  const int range = f->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
  if (yuv && (f->colorspace != c->colorspace || range != c->range)) {
    sws_setColorspaceDetails(scaler, sws_getCoefficients(f->colorspace), range,
                             sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    c->colorspace = f->colorspace;
    c->range = range;
  }

  uint8_t *rows[4] = {top};
  const int strides[4] = {stride};
  return sws_scale(scaler, f->data, f->linesize, 0, f->height, rows, strides) == height;
}

void FreeConverter(PictureConverter *converter) {
  sws_freeContext(converter->scaler);
  converter->scaler = nullptr;
}
