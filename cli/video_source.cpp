// Video files read through FFmpeg's libraries. Pictures are numbered by their
// place in presentation order; each one is found again by its timestamp, so
// reading out of order gives the same pixels as reading forward. Timeline
// frames map onto pictures through the pictures' times.
#include "cli/video_source.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "cli/concat_list.h"
#include "cli/frame_count.h"
#include "cli/picture_convert.h"
#include "cli/source_timeline.h"

namespace {

// A picture this many pictures ahead is reached by decoding on rather than
// by seeking, which for a long group of pictures would go back to its start.
constexpr int kReadAheadPictures = 8;

// The editor's frame buffers are addressed with int byte counts.
constexpr int64_t kMaxFrameBytes = INT_MAX;

std::string DescribeError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}


bool IsValid(AVRational r) { return r.num > 0 && r.den > 0; }

bool KeepCopying(void *, int64_t) { return true; }

}  // namespace

struct VideoSource {
  std::string path;  // what FFmpeg opens
  std::string name;  // how messages name the input
  SpooledInput spool;
  // Every file the demuxer has opened, by the names it opened them with.
  std::set<std::string> opened_files;
  int (*default_open)(AVFormatContext *, AVIOContext **, const char *, int,
                      AVDictionary **) = nullptr;
  SourceChoice choice;
  AVFormatContext *format = nullptr;
  AVCodecContext *codec = nullptr;
  int stream_index = -1;
  AVPacket *packet = nullptr;
  AVFrame *held = nullptr;      // the picture numbered `current`
  AVFrame *incoming = nullptr;  // the decoder's output, before it replaces `held`
  PictureConverter converter;

  int width = 0;
  int height = 0;
  PictureCount count;
  int current = -1;       // number of the picture in `held`, -1 when unknown
  bool at_start = false;  // nothing read since the file was opened
  bool from_start = false;  // decoding on from the start, with no seek since
  bool drained = false;   // the decoder has given up its last picture

  SourceTimeline timeline;
  std::vector<uint8_t> pixels;  // GetVideoFrame's buffer, taken on its first call
};

namespace {

void CloseInput(VideoSource *s) {
  avcodec_free_context(&s->codec);
  avformat_close_input(&s->format);
  s->current = -1;
  s->drained = false;
}

// libavcodec's own VP8/VP9 decoders drop the alpha plane that WebM carries
// beside the picture; libvpx's decoders put it back.
const AVCodec *ChooseDecoder(const AVStream *stream) {
  const AVCodec *found = avcodec_find_decoder(stream->codecpar->codec_id);
  const AVDictionaryEntry *alpha = av_dict_get(stream->metadata, "alpha_mode", nullptr, 0);
  if (!alpha || std::strcmp(alpha->value, "1") != 0) return found;
  const char *name = nullptr;
  if (stream->codecpar->codec_id == AV_CODEC_ID_VP8) name = "libvpx";
  if (stream->codecpar->codec_id == AV_CODEC_ID_VP9) name = "libvpx-vp9";
  const AVCodec *with_alpha = name ? avcodec_find_decoder_by_name(name) : nullptr;
  return with_alpha ? with_alpha : found;
}

// True when frames of width x height fit the editor's frame buffers; else
// false, with the reason in *error.
bool CheckFrameSize(const std::string &name, int width, int height, std::string *error) {
  if (width > 0 && height > 0 && int64_t{4} * width * height <= kMaxFrameBytes) return true;
  *error = "the video of " + name + " has an unusable frame size (" +
           std::to_string(width) + "x" + std::to_string(height) + ")";
  return false;
}

// Text that FFmpeg renders as text art: a text file, not video.
bool IsTextArt(const AVFormatContext *format, const AVStream *stream) {
  switch (stream->codecpar->codec_id) {
    case AV_CODEC_ID_ANSI:
    case AV_CODEC_ID_BINTEXT:
    case AV_CODEC_ID_XBIN:
    case AV_CODEC_ID_IDF:
      return true;
    default:
      return std::strcmp(format->iformat->name, "tty") == 0;
  }
}

// Index of the n-th video stream that is not an attached picture (a cover
// image), in the order the file lists them, as the editor picks its first
// one; -1 when there is none, with the number of such streams in *streams.
int FindVideoStream(const AVFormatContext *format, int n, int *streams) {
  *streams = 0;
  int found = -1;
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVStream *st = format->streams[i];
    if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
    if (st->disposition & AV_DISPOSITION_ATTACHED_PIC) continue;
    if (*streams == n) found = static_cast<int>(i);
    ++*streams;
  }
  return found;
}

// Opens what the demuxer asks for as FFmpeg would, and records it: the
// input itself, an image sequence's pictures, the files a list names.
// (Demuxers that open further demuxers hand them the same `opaque`.)
int OpenAndRecord(AVFormatContext *format, AVIOContext **pb, const char *url, int flags,
                  AVDictionary **options) {
  VideoSource *s = static_cast<VideoSource *>(format->opaque);
  const int code = s->default_open(format, pb, url, flags, options);
  if (code >= 0 && url) {
    try {
      s->opened_files.insert(url);
    } catch (const std::bad_alloc &) {
      avio_closep(pb);
      return AVERROR(ENOMEM);
    }
  }
  return code;
}

// Opens the container and a single-threaded decoder for the chosen stream.
bool OpenInput(VideoSource *s, std::string *error) {
  const std::string &name = s->name;
  s->format = avformat_alloc_context();
  if (!s->format) {
    *error = "not enough memory to read " + name;
    return false;
  }
  s->default_open = s->format->io_open;
  s->format->io_open = OpenAndRecord;
  s->format->opaque = s;
  int code = avformat_open_input(&s->format, s->path.c_str(), nullptr, nullptr);
  if (code < 0) {
    *error = "cannot open " + name + ": " + DescribeError(code);
    return false;
  }
  code = avformat_find_stream_info(s->format, nullptr);
  if (code < 0) {
    *error = "cannot read " + name + ": " + DescribeError(code);
    return false;
  }
  int streams = 0;
  s->stream_index = FindVideoStream(s->format, s->choice.video_stream, &streams);
  if (streams == 0) {
    *error = name + " holds no video stream";
    return false;
  }
  if (s->stream_index < 0) {
    *error = name + " has no video stream " + std::to_string(s->choice.video_stream) +
             ": its video streams are 0 to " + std::to_string(streams - 1);
    return false;
  }
  const AVStream *stream = s->format->streams[s->stream_index];
  if (IsTextArt(s->format, stream)) {
    *error = "cannot open " + name + ": " + DescribeError(AVERROR_INVALIDDATA);
    return false;
  }
  const AVCodec *decoder = ChooseDecoder(stream);
  if (!decoder) {
    *error = "cannot decode the video of " + name + ": no decoder for its format";
    return false;
  }

  const AVCodecParameters *par = stream->codecpar;
  if ((par->width != 0 || par->height != 0) &&
      !CheckFrameSize(name, par->width, par->height, error)) {
    return false;
  }

  s->codec = avcodec_alloc_context3(decoder);
  if (!s->codec) {
    *error = "not enough memory to decode " + name;
    return false;
  }
  code = avcodec_parameters_to_context(s->codec, par);
  if (code >= 0) {
    s->codec->thread_count = 1;
    s->codec->pkt_timebase = stream->time_base;
    code = avcodec_open2(s->codec, decoder, nullptr);
  }
  if (code < 0) {
    *error = "cannot decode the video of " + name + ": " + DescribeError(code);
    return false;
  }
  s->at_start = true;
  s->from_start = true;
  return true;
}

// Number of a decoded picture: by its timestamp when pictures have them,
// else the one after the previous picture (counting from the start).
// Pictures that share a timestamp are told apart by their order, known only
// when the one before is; after a seek such a picture stays unnumbered (-1).
int NumberPicture(const VideoSource *s, const AVFrame *frame) {
  const std::vector<int64_t> &pts = s->count.pts;
  if (pts.empty()) return s->current + 1;
  const int next = s->current >= 0 ? s->current + 1 : -1;
  const int64_t ts = frame->best_effort_timestamp;
  const auto [low, high] = std::equal_range(pts.begin(), pts.end(), ts);
  if (ts == AV_NOPTS_VALUE || low == high) return next;
  const int first = static_cast<int>(low - pts.begin());
  const int last = static_cast<int>(high - pts.begin()) - 1;
  if (first == last) return first;
  if (s->current < 0 && !s->from_start) return -1;
  return std::clamp(s->current + 1, first, last);
}

// Decodes the next picture into `held`. False at the end of the stream; a
// packet the decoder rejects is passed over, so its picture goes missing.
bool DecodeNext(VideoSource *s) {
  if (!s->codec || s->drained) return false;
  for (;;) {
    const int got = avcodec_receive_frame(s->codec, s->incoming);
    // A picture of a packet marked to be dropped only serves those after it.
    if (got >= 0 && (s->incoming->flags & AV_FRAME_FLAG_DISCARD)) {
      av_frame_unref(s->incoming);
      continue;
    }
    if (got >= 0) {
      av_frame_unref(s->held);
      av_frame_move_ref(s->held, s->incoming);
      s->current = NumberPicture(s, s->held);
      return true;
    }
    if (got != AVERROR(EAGAIN)) {
      s->drained = true;
      return false;
    }
    const int read = av_read_frame(s->format, s->packet);
    s->at_start = false;
    if (read < 0) {
      // No more packets: drain the pictures the decoder still holds back.
      if (avcodec_send_packet(s->codec, nullptr) < 0) {
        s->drained = true;
        return false;
      }
      continue;
    }
    RestampPacket(s->count, s->stream_index, s->packet);
    if (FeedsDecoder(s->count, s->stream_index, s->packet)) {
      avcodec_send_packet(s->codec, s->packet);
    }
    av_packet_unref(s->packet);
  }
}

// Starts over from the first picture by opening the file again: the one way
// back that does not depend on the container's index or timestamps.
bool Reopen(VideoSource *s) {
  CloseInput(s);
  std::string ignored;
  if (OpenInput(s, &ignored)) return true;
  CloseInput(s);
  return false;
}

// Puts the demuxer at a key frame at or before `target` (a timestamp).
bool SeekTo(VideoSource *s, int64_t target) {
  if (!s->codec) return false;
  if (av_seek_frame(s->format, s->stream_index, target, AVSEEK_FLAG_BACKWARD) < 0) return false;
  avcodec_flush_buffers(s->codec);
  s->current = -1;
  s->at_start = false;
  s->from_start = false;
  s->drained = false;
  return true;
}

// Puts the decoder on a picture at or before p: seeks to a key frame before
// p, stepping further back while the seek lands past p, and in the end
// starts over from the very beginning.
bool SeekBefore(VideoSource *s, int p) {
  const std::vector<int64_t> &pts = s->count.pts;
  if (!pts.empty()) {
    for (int64_t back = 0;; back = back == 0 ? kReadAheadPictures : back * 4) {
      const int from = static_cast<int>(std::max<int64_t>(p - back, 0));
      if (!SeekTo(s, pts[from])) break;
      while (s->current < 0 && DecodeNext(s)) {
      }
      if (s->current >= 0 && s->current <= p) return true;
      if (from == 0) break;
    }
  }
  return Reopen(s);
}

// Leaves picture p in `held`. Decodes on from the current picture, or from
// the start of a file just opened, when p is just ahead (or anywhere ahead,
// when pictures can only be counted); seeks otherwise. False when picture p
// does not come out of the decoder.
bool DecodePicture(VideoSource *s, int p) {
  if (s->current == p) return true;
  const bool timed = !s->count.pts.empty();
  const bool ahead = s->at_start || (s->current >= 0 && p > s->current && !s->drained);
  const int distance = p - (s->at_start ? -1 : s->current);
  if (!ahead || (timed && distance > kReadAheadPictures)) {
    if (!SeekBefore(s, p)) return false;
  }
  while (s->current < p) {
    if (!DecodeNext(s)) return false;
  }
  return s->current == p;
}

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

// Decodes the first picture, which settles the frame size. A first picture
// the decoder refuses, with the next one found by its own timestamp, stays
// unreadable: the pictures after it keep their numbers rather than each
// taking the place of the one before. When the decoder stamps its pictures
// otherwise than the packets were, pictures are numbered by counting them
// from the start instead.
bool DecodeFirstPicture(VideoSource *s) {
  if (s->count.pictures <= 0) return false;
  if (DecodePicture(s, 0) || s->current > 0) return true;
  if (s->count.pts.empty()) return false;
  s->count.pts.clear();
  return Reopen(s) && DecodePicture(s, 0);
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
    *error = "not enough memory";
    return nullptr;
  }
  s->choice = choice;
  s->name = DescribeInput(path);
  const std::string &name = s->name;
  s->packet = av_packet_alloc();
  s->held = av_frame_alloc();
  s->incoming = av_frame_alloc();
  if (!s->packet || !s->held || !s->incoming) {
    *error = "not enough memory to read " + name;
    return nullptr;
  }
  if (!SpoolInput(path, choice.spool_watch ? choice.spool_watch : KeepCopying,
                  choice.spool_context, &s->spool, error)) {
    return nullptr;
  }
  s->path = s->spool.path;
  if (!OpenInput(s.get(), error)) return nullptr;
  if (!CountPicturesOf(s.get())) {
    *error = "cannot read " + name + " again";
    return nullptr;
  }
  if (!DecodeFirstPicture(s.get())) {
    *error = "cannot decode the video of " + name;
    return nullptr;
  }
  // Some decoders only tell the size, and whether the pixels carry alpha,
  // once they have decoded.
  s->width = s->held->width;
  s->height = s->held->height;
  if (!CheckFrameSize(s->name, s->width, s->height, error)) return nullptr;
  const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(s->held->format));

  // A file cut off inside its last picture may still have counted that
  // picture. When it is near a key frame, trying it is cheap.
  if (s->count.last_near_key && !s->count.pts.empty() && s->count.pictures > 1 &&
      !DecodePicture(s.get(), s->count.pictures - 1)) {
    DropLastPicture(&s->count);
  }
  const SourceChoice &c = s->choice;
  s->timeline = BuildSourceTimeline(s->format, s->format->streams[s->stream_index], s->count,
                                    FrameRate{c.rate, c.scale});
  const SourceTimeline &timeline = s->timeline;
  info->width = s->width;
  info->height = s->height;
  info->rate = static_cast<int>(timeline.rate.rate);
  info->scale = static_cast<int>(timeline.rate.scale);
  info->frame_count = timeline.frame_count;
  info->announced_frames = timeline.announced_frames;
  info->image_sequence = IsImageSequence(s->format);
  info->has_alpha = desc && (desc->flags & AV_PIX_FMT_FLAG_ALPHA);
  info->pixel_format = desc ? desc->name : "unknown";
  info->counted_from_index = !s->count.read_packets;
  return s.release();
}

bool ReadVideoFrame(VideoSource *source, int n, uint8_t *pixels) {
  if (!source || n < 0 || n >= source->timeline.frame_count) return false;
  return DecodePicture(source, PictureAt(source->timeline, source->count, n)) &&
         ConvertPicture(&source->converter, source->held, source->width, source->height, pixels);
}

uint8_t *GetVideoFrame(VideoSource *source, int n) {
  if (!source) return nullptr;
  // Taken on first use: a reader that writes into buffers of its own never
  // needs it.
  if (source->pixels.empty()) {
    try {
      source->pixels.resize(static_cast<size_t>(source->width) * source->height * 4);
    } catch (const std::bad_alloc &) {
      return nullptr;
    }
  }
  if (!ReadVideoFrame(source, n, source->pixels.data())) return nullptr;
  return source->pixels.data();
}

void CloseVideoSource(VideoSource *source) {
  if (!source) return;
  CloseInput(source);
  FreeConverter(&source->converter);
  av_frame_free(&source->incoming);
  av_frame_free(&source->held);
  av_packet_free(&source->packet);
  CloseSpooledInput(&source->spool);
  delete source;
}

std::vector<std::string> OpenedFiles(const VideoSource *source) {
  std::vector<std::string> files(source->opened_files.begin(), source->opened_files.end());
  // A concat list's files are opened by demuxers of the list's own making,
  // which do not call back: they are what the list names.
  if (source->format && std::strcmp(source->format->iformat->name, "concat") == 0) {
    const std::vector<std::string> listed = ReadConcatList(source->format->url);
    files.insert(files.end(), listed.begin(), listed.end());
  }
  return files;
}
