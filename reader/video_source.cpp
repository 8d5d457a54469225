// Video files read through FFmpeg's libraries: opened, counted, laid on the
// timeline, and read frame by frame. Timeline frames map onto pictures
// through the pictures' times.
#include "reader/video_source.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libavutil/rational.h>
}

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "reader/avi_straight.h"
#include "reader/concat_list.h"
#include "reader/count_pictures.h"
#include "reader/input_protocols.h"
#include "reader/picture_decoder.h"
#include "language/translation.h"

namespace {

bool IsValid(AVRational r) { return r.num > 0 && r.den > 0; }

bool KeepCopying(void *, int64_t, int64_t) { return true; }

// Counts the pictures, then starts decoding from a file opened afresh rather
// than sought back to its start: some demuxers hand the decoder what it needs
// first (an AVI's palette) only with the first packet they read.
bool CountPicturesOf(VideoSource *s) {
  // A packet without a duration lasts one tick of the stream's own rate.
  const AVStream *stream = s->format->streams[s->stream_index];
  const AVRational nominal = NominalRate(stream);
  const int64_t default_duration =
      IsValid(nominal) ? std::max<int64_t>(1, av_rescale_q(1, AVRational{nominal.den, nominal.num},
                                                           stream->time_base))
                       : 1;
  s->count = CountPictures(s->format, s->stream_index, s->packet, default_duration,
                           s->choice.count_by_reading);
  return !s->count.read_packets || Reopen(s);
}

// Decodes the first picture, which settles the frame size; *skipped is the
// number of pictures left out before it. A stream that starts mid-way (a
// recording, a cut) begins with pictures predicted from pictures before its
// start, which the decoder cannot give: when every picture before the first
// it gives is such a one, none a key frame, the timeline starts at that
// first whole picture. A first picture the decoder refuses otherwise, with
// the next one found by its own timestamp, stays unreadable: the pictures
// after it keep their numbers rather than each taking the place of the one
// before. When the decoder stamps its pictures otherwise than the packets
// were, pictures are numbered by counting them from the start instead.
bool DecodeFirstPicture(VideoSource *s, int *skipped) {
  *skipped = 0;
  if (s->count.pictures <= 0) return false;
  if (DecodePicture(s, 0)) return true;
  if (s->current > 0) {
    if (s->from_start && StartsWithPredicted(s->count, s->current)) {
      *skipped = s->current;
      DropFirstPictures(&s->count, s->current);
      s->current = 0;
    }
    return true;
  }
  if (s->count.pts.empty()) return false;
  s->count.pts.clear();
  return Reopen(s) && DecodePicture(s, 0);
}

// How the stream's display matrix says its pictures are shown.
PictureTurn StreamTurn(const AVStream *stream) {
  size_t size = 0;
  const uint8_t *data = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
  int32_t matrix[9];
  if (!data || size < sizeof matrix) return PictureTurn{};
  std::memcpy(matrix, data, sizeof matrix);
  return TurnOfDisplayMatrix(matrix);
}

// The shape of the upright picture's pixels, width to height; 1:1 when the
// file does not say.
AVRational PixelAspect(VideoSource *s) {
  AVRational aspect =
      av_guess_sample_aspect_ratio(s->format, s->format->streams[s->stream_index], s->held);
  if (aspect.num <= 0 || aspect.den <= 0) return AVRational{1, 1};
  av_reduce(&aspect.num, &aspect.den, aspect.num, aspect.den, INT_MAX);
  if (s->converter.turn.transpose) std::swap(aspect.num, aspect.den);
  return aspect;
}

// The frames' size (the upright picture's, at the shape it is shown at,
// unless the choice names one), and the filters when the choice or the shape
// makes the pictures into anything else than they are.
bool SetUpFilter(VideoSource *s, bool has_alpha, AVRational aspect, std::string *error) {
  const FilterChoice &choice = s->choice.filter;
  int width = 0, height = 0;
  ConvertedSize(s->converter, &width, &height);
  if (!ChooseFrameSize(choice, width, height, aspect, &s->frame_width, &s->frame_height, error)) {
    return false;
  }
  if (!FitsFrameBuffer(s->frame_width, s->frame_height)) {
    *error = Format(_("frames of %dx%d do not fit in memory"), s->frame_width, s->frame_height);
    return false;
  }
  if (!choice.key.on && s->frame_width == width && s->frame_height == height) return true;
  s->filter =
      OpenPictureFilter(choice, width, height, has_alpha, s->frame_width, s->frame_height, error);
  return s->filter != nullptr;
}

}  // namespace

VideoSource *OpenVideoSource(const char *path, VideoInfo *info, std::string *error) {
  return OpenVideoSource(path, SourceChoice{}, info, error);
}

VideoSource *OpenVideoSource(const char *path, const SourceChoice &choice, VideoInfo *info,
                             std::string *error) {
  std::unique_ptr<VideoSource, void (*)(VideoSource *)> s(new (std::nothrow) VideoSource,
                                                          CloseVideoSource);
  if (!s) {
    *error = _("not enough memory");
    return nullptr;
  }
  s->choice = choice;
  s->name = DescribeInput(path);
  const std::string &name = s->name;
  s->packet = av_packet_alloc();
  s->held = av_frame_alloc();
  s->incoming = av_frame_alloc();
  if (!s->packet || !s->held || !s->incoming) {
    *error = Format(_("not enough memory to read %s"), name.c_str());
    return nullptr;
  }
  if (!MayOpen(path, choice.allow_network, error)) return nullptr;
  if (!SpoolInput(path, choice.spool_limit, choice.spool_watch ? choice.spool_watch : KeepCopying,
                  choice.spool_context, &s->spool, error)) {
    return nullptr;
  }
  s->path = s->spool.path;
  if (!OpenInput(s.get(), error)) {
    // Stopped, not failed.
    if (choice.interrupted && choice.interrupted()) error->clear();
    return nullptr;
  }
  if (!CountPicturesOf(s.get())) {
    *error = Format(_("cannot read %s again"), name.c_str());
    return nullptr;
  }
  int skipped = 0;
  if (!DecodeFirstPicture(s.get(), &skipped)) {
    *error = Format(_("cannot decode the video of %s"), name.c_str());
    return nullptr;
  }
  // Some decoders only tell the size, and whether the pixels carry alpha,
  // once they have decoded.
  s->width = s->held->width;
  s->height = s->held->height;
  if (!CheckFrameSize(s->name, s->width, s->height, error)) return nullptr;
  s->converter.width = s->width;
  s->converter.height = s->height;
  if (!choice.keep_stored_turn) s->converter.turn = StreamTurn(s->format->streams[s->stream_index]);
  const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(s->held->format));
  const bool has_alpha = desc && (desc->flags & AV_PIX_FMT_FLAG_ALPHA);
  s->has_alpha = has_alpha;
  const AVRational aspect = PixelAspect(s.get());
  if (!SetUpFilter(s.get(), has_alpha, aspect, error)) return nullptr;
  PlanStraightReads(s.get());

  // A file cut off inside its last picture may still have counted that
  // picture. When it is near a key frame, trying it is cheap; a chunk read
  // straight is there whole, as its index says.
  const int last = s->count.pictures - 1;
  if (s->count.last_near_key && !s->count.pts.empty() && s->count.pictures > 1 &&
      !ReadsStraight(s.get(), last) && !DecodePicture(s.get(), last)) {
    DropLastPicture(&s->count);
  }
  const SourceChoice &c = s->choice;
  s->timeline = BuildSourceTimeline(s->format, s->format->streams[s->stream_index], s->count,
                                    FrameRate{c.rate, c.scale});
  const SourceTimeline &timeline = s->timeline;
  info->width = s->frame_width;
  info->height = s->frame_height;
  info->rate = static_cast<int>(timeline.rate.rate);
  info->scale = static_cast<int>(timeline.rate.scale);
  info->frame_count = timeline.frame_count;
  info->announced_frames = timeline.announced_frames;
  info->image_sequence = IsImageSequence(s->format);
  info->has_alpha = has_alpha;
  info->pixel_format = desc ? desc->name : "unknown";
  info->counted_from_index = !s->count.read_packets;
  info->read_straight = !s->straight.empty();
  info->decoder_threads = s->codec ? std::max(s->codec->thread_count, 1) : 1;
  info->skipped_pictures = skipped;
  DescribeTurn(s->converter.turn, &info->turn_degrees, &info->mirrored);
  ConvertedSize(s->converter, &info->picture_width, &info->picture_height);
  info->pixel_aspect_num = aspect.num;
  info->pixel_aspect_den = aspect.den;
  info->shaped_by_aspect = !WantsSize(c.filter) && info->width != info->picture_width;
  return s.release();
}

namespace {

// The frame of a decoded `picture`, through the filters where there are
// any. A picture decoded, of the format the first one was converted from:
// what the converter and the filters may lack for it is their memory,
// which *error then says.
bool MakeFrame(PictureConverter *converter, PictureFilter *filter, const AVFrame *picture,
               uint8_t *pixels, int *error) {
  const bool made = filter ? FilterPicture(filter, converter, picture, pixels)
                           : ConvertPicture(converter, picture, pixels);
  *error = made ? 0 : AVERROR(ENOMEM);
  return made;
}

// The picture timeline frame n shows, or -1 when there is no frame n.
int PictureOfFrame(const VideoSource *source, int n) {
  if (!source || n < 0 || n >= source->timeline.frame_count) return -1;
  return PictureAt(source->timeline, source->count, n);
}

}  // namespace

bool ReadVideoFrame(VideoSource *source, int n, uint8_t *pixels) {
  const int p = PictureOfFrame(source, n);
  if (p < 0) return false;
  source->read_error = 0;
  // The picture decoded last is used again, the first one opening decoded too.
  if (source->current != p && ReadsStraight(source, p)) {
    return ReadStraight(source, p, pixels, &source->read_error);
  }
  if (!DecodePicture(source, p)) return false;
  return MakeFrame(&source->converter, source->filter, source->held, pixels,
                   &source->read_error);
}

TakenFrame TakeVideoFrame(VideoSource *source, int n, AVFrame *picture, int *straight) {
  const int p = PictureOfFrame(source, n);
  if (p < 0) return TakenFrame::kNone;
  if (source->current != p && ReadsStraight(source, p)) {
    *straight = p;
    return TakenFrame::kStraight;
  }
  if (!DecodePicture(source, p) || av_frame_ref(picture, source->held) < 0)
    return TakenFrame::kNone;
  return TakenFrame::kPicture;
}

struct FrameMaker {
  PictureConverter converter;
  PictureFilter *filter = nullptr;
};

FrameMaker *OpenFrameMaker(const VideoSource *source) {
  FrameMaker *maker = new (std::nothrow) FrameMaker;
  if (!maker) return nullptr;
  maker->converter.width = source->converter.width;
  maker->converter.height = source->converter.height;
  maker->converter.turn = source->converter.turn;
  if (source->filter) {
    int width = 0, height = 0;
    ConvertedSize(source->converter, &width, &height);
    std::string ignored;
    maker->filter = OpenPictureFilter(source->choice.filter, width, height, source->has_alpha,
                                      source->frame_width, source->frame_height, &ignored);
    if (!maker->filter) {
      CloseFrameMaker(maker);
      return nullptr;
    }
  }
  return maker;
}

bool ReadStraightFrame(const VideoSource *source, int straight, uint8_t *pixels, int *error) {
  *error = 0;
  return ReadStraight(source, straight, pixels, error);
}

bool MakeVideoFrame(FrameMaker *maker, const AVFrame *picture, uint8_t *pixels, int *error) {
  return MakeFrame(&maker->converter, maker->filter, picture, pixels, error);
}

void CloseFrameMaker(FrameMaker *maker) {
  if (!maker) return;
  FreeConverter(&maker->converter);
  ClosePictureFilter(maker->filter);
  delete maker;
}

uint8_t *GetVideoFrame(VideoSource *source, int n) {
  if (!source) return nullptr;
  // Taken on first use: a reader that writes into buffers of its own never
  // needs it.
  if (source->pixels.empty()) {
    try {
      source->pixels.resize(static_cast<size_t>(source->frame_width) * source->frame_height * 4);
    } catch (const std::bad_alloc &) {
      source->read_error = AVERROR(ENOMEM);
      return nullptr;
    }
  }
  if (!ReadVideoFrame(source, n, source->pixels.data())) return nullptr;
  return source->pixels.data();
}

int FrameReadError(const VideoSource *source) { return source ? source->read_error : 0; }

void CloseVideoSource(VideoSource *source) {
  if (!source) return;
  CloseStraightReads(source);
  CloseInput(source);
  FreeConverter(&source->converter);
  ClosePictureFilter(source->filter);
  av_frame_free(&source->incoming);
  av_frame_free(&source->held);
  av_packet_free(&source->packet);
  CloseSpooledInput(&source->spool);
  delete source;
}

std::vector<std::string> OpenedFiles(const VideoSource *source) {
  std::vector<std::string> urls(source->opened_files.begin(), source->opened_files.end());
  // A concat list's files are opened by demuxers of the list's own making,
  // which do not call back: they are what the list names.
  if (source->format && std::strcmp(source->format->iformat->name, "concat") == 0) {
    const std::vector<std::string> listed = ReadConcatList(source->format->url);
    urls.insert(urls.end(), listed.begin(), listed.end());
  }
  std::vector<std::string> files;
  for (const std::string &url : urls) {
    std::string file = FileReached(url);
    if (!file.empty()) files.push_back(std::move(file));
  }
  return files;
}
