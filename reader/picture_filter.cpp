#include "reader/picture_filter.h"

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "reader/av_error_text.h"
#include "reader/filter_library.h"
#include "language/translation.h"

struct PictureFilter {
  const FilterLibrary *library = nullptr;
  AVFilterGraph *graph = nullptr;
  AVFilterContext *source = nullptr;
  AVFilterContext *sink = nullptr;
  int width = 0;
  int height = 0;
  int frame_width = 0;
  int frame_height = 0;
  int64_t next_pts = 0;  // the graph's frames keep their order by it
  AVFrame *output = nullptr;
  // The pictures handed to the graph, each its own until the graph lets it
  // go, from buffers used again from one picture to the next.
  AVBufferPool *inputs = nullptr;
  int input_stride = 0;
};

namespace {

// The side that keeps the aspect: `other` x `along` / `across` x `aspect`,
// rounded, at least 1.
double KeepAspect(double other, double along, double across, AVRational aspect) {
  return std::max(1.0, std::round(other * along * aspect.num / (across * aspect.den)));
}

// The graph between the source and the sink, in FFmpeg's filter language.
std::string DescribeGraph(const FilterChoice &choice, int width, int height, bool has_alpha,
                          int frame_width, int frame_height) {
  std::string graph;
  const ColorKey &key = choice.key;
  if (key.on) {
    char colorkey[128];
    std::snprintf(colorkey, sizeof colorkey, "colorkey=color=0x%06X:similarity=%.6g:blend=%.6g",
                  static_cast<unsigned>(key.rgb), key.similarity, key.blend);
    // colorkey sets alpha from the colour alone, so a picture's own alpha
    // is multiplied back in.
    graph = has_alpha ? std::string("split=3[colour][own][keyed];[keyed]") + colorkey +
                            ",alphaextract[key];[own]alphaextract[alpha];"
                            "[alpha][key]blend=all_mode=multiply[both];[colour][both]alphamerge"
                      : colorkey;
  }
  if (frame_width != width || frame_height != height) {
    // Shrinking, each pixel is the average of those it covers, which leaves
    // no halo around a transparent edge (a Lanczos kernel's lobes widen the
    // half-transparent rim nearly threefold) and is the faster; enlarging
    // wants a smooth curve. Colour stays red, green and blue throughout:
    // the scaler's own chroma subsampling would tint the edges.
    const bool shrinks = frame_width <= width && frame_height <= height;
    char scale[128];
    std::snprintf(scale, sizeof scale, "scale=%d:%d:flags=%s+full_chroma_int+full_chroma_inp",
                  frame_width, frame_height, shrinks ? "area" : "bicubic");
    const bool transparent = has_alpha || key.on;
    if (!graph.empty()) graph += ",";
    graph += transparent
                 ? std::string("premultiply=inplace=1,") + scale + ",unpremultiply=inplace=1"
                 : std::string(scale);
  }
  return graph.empty() ? "null" : graph;
}

// Rows as FFmpeg aligns its own pictures' rows, and room past the last one
// for converters that read or write whole blocks beyond a row's end.
constexpr int kRowAlign = 64;
constexpr size_t kInputPadding = 256;

// An input picture from the pool, laid out as FFmpeg lays out its own.
AVFrame *TakeInput(PictureFilter *f) {
  AVFrame *input = av_frame_alloc();
  if (!input) return nullptr;
  input->buf[0] = av_buffer_pool_get(f->inputs);
  if (!input->buf[0]) {
    av_frame_free(&input);
    return nullptr;
  }
  input->format = AV_PIX_FMT_BGRA;
  input->width = f->width;
  input->height = f->height;
  input->data[0] = input->buf[0]->data;
  input->linesize[0] = f->input_stride;
  return input;
}

bool BuildGraph(PictureFilter *f, const std::string &description, std::string *error) {
  std::string reason;
  f->library = LoadFilterLibrary(&reason);
  if (!f->library) {
    *error = Format(_("cannot load FFmpeg's filters: %s"), reason.c_str());
    return false;
  }
  const FilterLibrary &lib = *f->library;
  f->graph = lib.graph_alloc();
  f->output = av_frame_alloc();
  f->input_stride = (f->width * 4 + kRowAlign - 1) / kRowAlign * kRowAlign;
  f->inputs = av_buffer_pool_init(
      static_cast<size_t>(f->input_stride) * static_cast<size_t>(f->height) + kInputPadding,
      nullptr);
  if (!f->graph || !f->output || !f->inputs) {
    *error = _("not enough memory for the filters");
    return false;
  }
  char arguments[160];
  std::snprintf(arguments, sizeof arguments,
                "video_size=%dx%d:pix_fmt=%d:time_base=1/1:pixel_aspect=1/1", f->width, f->height,
                static_cast<int>(AV_PIX_FMT_BGRA));
  int code = lib.graph_create_filter(&f->source, lib.get_by_name("buffer"), "in", arguments,
                                     nullptr, f->graph);
  if (code >= 0) {
    code = lib.graph_create_filter(&f->sink, lib.get_by_name("buffersink"), "out", nullptr, nullptr,
                                   f->graph);
  }
  const AVPixelFormat formats[] = {AV_PIX_FMT_BGRA, AV_PIX_FMT_NONE};
  if (code >= 0) {
    code =
        av_opt_set_int_list(f->sink, "pix_fmts", formats, AV_PIX_FMT_NONE, AV_OPT_SEARCH_CHILDREN);
  }
  AVFilterInOut *from = lib.inout_alloc();
  AVFilterInOut *to = lib.inout_alloc();
  if (code >= 0 && (!from || !to)) code = AVERROR(ENOMEM);
  if (code >= 0) {
    from->name = av_strdup("in");
    from->filter_ctx = f->source;
    to->name = av_strdup("out");
    to->filter_ctx = f->sink;
    code = lib.graph_parse_ptr(f->graph, description.c_str(), &to, &from, nullptr);
  }
  lib.inout_free(&from);
  lib.inout_free(&to);
  if (code >= 0) code = lib.graph_config(f->graph, nullptr);
  if (code < 0) {
    *error = Format(_("cannot set up the filters (%s): %s"), description.c_str(),
                    DescribeAvError(code).c_str());
    return false;
  }
  return true;
}

}  // namespace

bool WantsSize(const FilterChoice &choice) { return choice.width > 0 || choice.height > 0; }

bool ChooseFrameSize(const FilterChoice &choice, int width, int height, AVRational aspect,
                     int *frame_width, int *frame_height, std::string *error) {
  if (aspect.num <= 0 || aspect.den <= 0) aspect = AVRational{1, 1};
  double w = choice.width;
  double h = choice.height;
  if (w == 0 && h == 0) {
    // The shape the picture is shown at: its height, and the width in proportion.
    h = height;
    w = aspect.num == aspect.den ? width : KeepAspect(h, width, height, aspect);
    if (w > kMaxScaledSide && aspect.num != aspect.den) {
      *error = Format(_("shown at the shape of its pixels (%d:%d), the frames would be %.0f wide, "
                        "more than %d: give --size"),
                      aspect.num, aspect.den, w, kMaxScaledSide);
      return false;
    }
  } else if (h == 0) {
    h = KeepAspect(w, height, width, AVRational{aspect.den, aspect.num});
    if (h > kMaxScaledSide) {
      *error = Format(_("%d pixels wide, the frames would be %.0f high, more than %d: give "
                        "--height too"),
                      choice.width, h, kMaxScaledSide);
      return false;
    }
  } else if (w == 0) {
    w = KeepAspect(h, width, height, aspect);
    if (w > kMaxScaledSide) {
      *error = Format(_("%d pixels high, the frames would be %.0f wide, more than %d: give "
                        "--width too"),
                      choice.height, w, kMaxScaledSide);
      return false;
    }
  }
  *frame_width = static_cast<int>(w);
  *frame_height = static_cast<int>(h);
  return true;
}

PictureFilter *OpenPictureFilter(const FilterChoice &choice, int width, int height, bool has_alpha,
                                 int frame_width, int frame_height, std::string *error) {
  PictureFilter *f = new (std::nothrow) PictureFilter;
  if (!f) {
    *error = _("not enough memory for the filters");
    return nullptr;
  }
  f->width = width;
  f->height = height;
  f->frame_width = frame_width;
  f->frame_height = frame_height;
  const std::string description =
      DescribeGraph(choice, width, height, has_alpha, frame_width, frame_height);
  if (!BuildGraph(f, description, error)) {
    ClosePictureFilter(f);
    return nullptr;
  }
  return f;
}

bool FilterPicture(PictureFilter *f, PictureConverter *converter, const AVFrame *picture,
                   uint8_t *pixels) {
  // A buffer of its own for each picture, which the graph then owns: the
  // filters work in it in place.
  AVFrame *input = TakeInput(f);
  if (!input) return false;
  bool ok = ConvertPictureRows(converter, picture, input->data[0], input->linesize[0]);
  input->pts = f->next_pts++;
  ok = ok && f->library->buffersrc_add_frame(f->source, input) >= 0 &&
       f->library->buffersink_get_frame(f->sink, f->output) >= 0;
  av_frame_free(&input);
  if (!ok) return false;
  ok = f->output->width == f->frame_width && f->output->height == f->frame_height &&
       f->output->format == AV_PIX_FMT_BGRA;
  if (ok) {
    CopyBgra(f->output, f->frame_width, f->frame_height,
             FrameTopRow(pixels, f->frame_width, f->frame_height), FrameStride(f->frame_width));
  }
  av_frame_unref(f->output);
  return ok;
}

void ClosePictureFilter(PictureFilter *filter) {
  if (!filter) return;
  if (filter->library) filter->library->graph_free(&filter->graph);
  av_frame_free(&filter->output);
  av_buffer_pool_uninit(&filter->inputs);
  delete filter;
}
