#include "reader/picture_convert.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace {

// Larger than standard definition, where video is made in BT.709.
bool IsHighDefinition(const AVFrame *f) { return f->height > 576 || f->width > 1024; }

// The colour matrix the scaler turns the picture's luma and chroma into
// colour with: its own, where the scaler knows it; else as players take an
// untagged picture, by its size.
int ColourMatrix(const AVFrame *f) {
  switch (f->colorspace) {
    case AVCOL_SPC_BT709:
    case AVCOL_SPC_FCC:
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
    case AVCOL_SPC_SMPTE240M:
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL: return f->colorspace;
    default: return IsHighDefinition(f) ? AVCOL_SPC_BT709 : AVCOL_SPC_BT470BG;
  }
}

// Full range when the picture says so, or its format is one of the full
// range ("J") formats whether or not it says.
int ColourRange(const AVFrame *f) {
  switch (f->format) {
    case AV_PIX_FMT_YUVJ411P:
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ440P:
    case AV_PIX_FMT_YUVJ444P: return 1;
    default: return f->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
  }
}

// Chroma at half width or height is turned into colour exactly as FFmpeg's
// own conversion does it: against the source, interpolating it across the
// width blurs sharp colour edges more than it smooths gradients. Every other
// format keeps its colour at full width, which the scaler would otherwise
// subsample on the way.
int ScalerFlags(const AVPixFmtDescriptor *desc) {
  const bool subsampled = desc->log2_chroma_w > 0 || desc->log2_chroma_h > 0;
  return subsampled ? SWS_BICUBIC : SWS_BICUBIC | SWS_FULL_CHR_H_INT;
}

// Converts `f` into the converter's own picture; null when it cannot.
const AVFrame *Scale(PictureConverter *c, const AVFrame *f, const AVPixFmtDescriptor *desc) {
  const auto format = static_cast<AVPixelFormat>(f->format);
  SwsContext *scaler =
      sws_getCachedContext(c->scaler, f->width, f->height, format, c->width, c->height,
                           AV_PIX_FMT_BGRA, ScalerFlags(desc), nullptr, nullptr, nullptr);
  if (!scaler) return nullptr;
  if (scaler != c->scaler) c->colorspace = -1;
  c->scaler = scaler;
  if (!c->converted) {
    c->converted = av_frame_alloc();
    if (!c->converted) return nullptr;
    c->converted->format = AV_PIX_FMT_BGRA;
    c->converted->width = c->width;
    c->converted->height = c->height;
    if (av_frame_get_buffer(c->converted, 0) < 0) {
      av_frame_free(&c->converted);
      return nullptr;
    }
  }

  // Luma and chroma are turned into colour by the picture's own matrix and range.
  const bool yuv =
      !(desc->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL)) && desc->nb_components >= 3;
  const int matrix = ColourMatrix(f);
  const int range = ColourRange(f);
  if (yuv && (matrix != c->colorspace || range != c->range)) {
    sws_setColorspaceDetails(scaler, sws_getCoefficients(matrix), range,
                             sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    c->colorspace = matrix;
    c->range = range;
  }
  const int rows = sws_scale(scaler, f->data, f->linesize, 0, f->height, c->converted->data,
                             c->converted->linesize);
  return rows == c->height ? c->converted : nullptr;
}

}  // namespace

void ConvertedSize(const PictureConverter &c, int *width, int *height) {
  UprightSize(c.turn, c.width, c.height, width, height);
}

int FrameStride(int width) { return -width * 4; }

uint8_t *FrameTopRow(uint8_t *pixels, int width, int height) {
  return pixels + static_cast<size_t>(height - 1) * width * 4;
}

void CopyBgra(const AVFrame *picture, int width, int height, uint8_t *top, ptrdiff_t stride) {
  CopyTurned(picture->data[0], picture->linesize[0], width, height, PictureTurn{}, top, stride);
}

bool ConvertPicture(PictureConverter *c, const AVFrame *picture, uint8_t *pixels) {
  int width = 0, height = 0;
  ConvertedSize(*c, &width, &height);
  return ConvertPictureRows(c, picture, FrameTopRow(pixels, width, height), FrameStride(width));
}

// An AVI's B, G, R, A rows already lie bottom-up in memory (the decoder
// hands them out with a negative stride), and are then copied in one block.
bool ConvertPictureRows(PictureConverter *c, const AVFrame *picture, uint8_t *top,
                        ptrdiff_t stride) {
  const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(picture->format));
  if (!desc || picture->width <= 0 || picture->height <= 0 || c->width <= 0 || c->height <= 0) {
    return false;
  }
  const AVFrame *bgra = picture;
  if (picture->format != AV_PIX_FMT_BGRA || picture->width != c->width ||
      picture->height != c->height) {
    bgra = Scale(c, picture, desc);
    if (!bgra) return false;
  }
  CopyTurned(bgra->data[0], bgra->linesize[0], c->width, c->height, c->turn, top, stride);
  return true;
}

void FreeConverter(PictureConverter *converter) {
  sws_freeContext(converter->scaler);
  converter->scaler = nullptr;
  av_frame_free(&converter->converted);
}
