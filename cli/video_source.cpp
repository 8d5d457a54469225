// Video files read through FFmpeg's libraries. Frames are numbered by their
// place in presentation order; each one is found again by its timestamp, so
// reading out of order gives the same pixels as reading forward.
#include "cli/video_source.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

// A frame this many frames ahead is reached by decoding on rather than by
// seeking, which for a long group of pictures would go back to its start.
constexpr int kReadAheadFrames = 8;

// The editor's frame buffers are addressed with int byte counts.
constexpr int64_t kMaxFrameBytes = INT_MAX;

std::string DescribeError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

std::string Quoted(const std::string &path) { return "'" + path + "'"; }

}  // namespace

struct VideoSource {
  std::string path;
  AVFormatContext *format = nullptr;
  AVCodecContext *codec = nullptr;
  int stream_index = -1;
  AVPacket *packet = nullptr;
  AVFrame *held = nullptr;      // the frame numbered `current`
  AVFrame *incoming = nullptr;  // the decoder's output, before it replaces `held`
  SwsContext *scaler = nullptr;
  int scaler_colorspace = -1;
  int scaler_range = -1;

  int width = 0;
  int height = 0;
  int frame_count = 0;
  // Presentation timestamp of every frame, ascending; empty when the file's
  // timestamps cannot tell frames apart and frames are counted from the start.
  std::vector<int64_t> frame_pts;
  // A packet the file was cut off in, left out: where it starts in the file
  // and its decoding time.
  int64_t cut_packet_pos = -1;
  int64_t cut_packet_dts = AV_NOPTS_VALUE;
  bool has_cut_packet = false;
  // The last frame is, or directly follows, a key frame: decoding it on its
  // own takes a frame or two. (A cut may lose the last packet's key flag.)
  bool last_frame_near_key = false;

  int current = -1;        // number of the frame in `held`, -1 when unknown
  bool at_start = false;   // nothing read since the file was opened
  bool drained = false;    // the decoder has given up its last frame
  std::vector<uint8_t> pixels;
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
const AVCodec *ChooseDecoder(const AVStream *stream, const AVCodec *found) {
  const AVDictionaryEntry *alpha = av_dict_get(stream->metadata, "alpha_mode", nullptr, 0);
  if (!alpha || std::strcmp(alpha->value, "1") != 0) return found;
  const char *name = nullptr;
  if (stream->codecpar->codec_id == AV_CODEC_ID_VP8) name = "libvpx";
  if (stream->codecpar->codec_id == AV_CODEC_ID_VP9) name = "libvpx-vp9";
  const AVCodec *with_alpha = name ? avcodec_find_decoder_by_name(name) : nullptr;
  return with_alpha ? with_alpha : found;
}

bool FrameSizeFits(int width, int height) {
  return width > 0 && height > 0 && int64_t{4} * width * height <= kMaxFrameBytes;
}

// Opens the container and a single-threaded decoder for its first video stream.
bool OpenInput(VideoSource *s, std::string *error) {
  const std::string name = Quoted(s->path);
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
  const AVCodec *decoder = nullptr;
  s->stream_index = av_find_best_stream(s->format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  if (s->stream_index == AVERROR_STREAM_NOT_FOUND) {
    *error = name + " holds no video stream";
    return false;
  }
  if (s->stream_index < 0 || !decoder) {
    *error = "cannot decode the video of " + name + ": no decoder for its format";
    return false;
  }
  const AVStream *stream = s->format->streams[s->stream_index];
  decoder = ChooseDecoder(stream, decoder);

  const AVCodecParameters *par = stream->codecpar;
  if ((par->width != 0 || par->height != 0) && !FrameSizeFits(par->width, par->height)) {
    *error = "the video of " + name + " has an unusable frame size (" +
             std::to_string(par->width) + "x" + std::to_string(par->height) + ")";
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
  return true;
}

bool IsCutPacket(const VideoSource *s, const AVPacket *p) {
  return s->has_cut_packet && (p->flags & AV_PKT_FLAG_CORRUPT) && p->pos == s->cut_packet_pos &&
         p->dts == s->cut_packet_dts;
}

// A packet that yields a frame of its own: not empty (an empty packet would
// tell the decoder the stream has ended), not marked to be dropped, and not
// the one the file was cut off in.
bool IsFramePacket(const VideoSource *s, const AVPacket *p) {
  return p->stream_index == s->stream_index && p->size > 0 &&
         !(p->flags & AV_PKT_FLAG_DISCARD) && !IsCutPacket(s, p);
}

// What counting learns from the packets that yield frames, fed to it in the
// order the demuxer would hand them out. Timestamps are kept when every frame
// has a distinct presentation time of its own; a decoding time stands in for
// it only when the stream reorders no frames.
//
// A last packet the demuxer reports as short is where the file was cut off:
// it would decode to a picture that stops part way, so it is left out. A
// damaged packet before the end still counts; its decoder may conceal the
// damage, and the frames after it may be predicted from it.
class FrameTally {
 public:
  explicit FrameTally(bool reorders) : reorders_(reorders) {}

  void Add(VideoSource *s, int64_t pts, int64_t dts, int64_t pos, bool key, bool short_packet) {
    if (count_ == INT_MAX) return;
    ++count_;
    int64_t ts = pts;
    if (ts == AV_NOPTS_VALUE && !reorders_) ts = dts;
    if (ts == AV_NOPTS_VALUE) timed_ = false;
    if (timed_) pts_.push_back(ts);
    last_short_ = short_packet;
    s->last_frame_near_key = key || previous_key_;
    previous_key_ = key;
    s->cut_packet_pos = pos;
    s->cut_packet_dts = dts;
  }

  void Finish(VideoSource *s) {
    if (last_short_) {
      --count_;
      if (timed_) pts_.pop_back();
      s->has_cut_packet = true;
    }
    std::sort(pts_.begin(), pts_.end());
    if (timed_ && std::adjacent_find(pts_.begin(), pts_.end()) != pts_.end()) timed_ = false;
    s->frame_count = count_;
    if (timed_) s->frame_pts = std::move(pts_);
  }

 private:
  const bool reorders_;
  std::vector<int64_t> pts_;
  int count_ = 0;
  bool timed_ = true;
  bool last_short_ = false;
  bool previous_key_ = false;
};

// Counts the frames by demuxing the whole stream, without decoding: a header
// may promise more frames than the file holds.
void CountByReading(VideoSource *s, bool reorders) {
  FrameTally tally(reorders);
  while (av_read_frame(s->format, s->packet) >= 0) {
    const AVPacket *p = s->packet;
    if (IsFramePacket(s, p)) {
      tally.Add(s, p->pts, p->dts, p->pos, p->flags & AV_PKT_FLAG_KEY,
                p->flags & AV_PKT_FLAG_CORRUPT);
    }
    av_packet_unref(s->packet);
  }
  s->at_start = false;
  tally.Finish(s);
}

// How far a packet's data lies past the position its index entry gives: an
// AVI index points at the chunk's header, a QuickTime sample table at the
// data itself. -1 for containers whose index may leave packets out (a
// Matroska file's cues name key frames only) or that build it as they read.
int64_t IndexedDataOffset(const AVFormatContext *format) {
  const char *name = format->iformat->name;
  if (std::strcmp(name, "avi") == 0) return 8;
  if (std::strcmp(name, "mov,mp4,m4a,3gp,3g2,mj2") == 0) return 0;
  return -1;
}

bool IsDiscarded(const AVIndexEntry *e) { return e->flags & AVINDEX_DISCARD_FRAME; }

// Finds in *cut the first of the stream's index entries whose packet does
// not lie wholly within the file's `size` bytes (the entry count when all
// do), its data starting `header` bytes past the entry's position. False
// when the index cannot say: a position or size unknown, or packets that
// overlap or are out of file order. (In file order, no packet after the
// first one reaching past the end lies within the file.)
bool FindCut(AVStream *stream, int64_t header, int64_t size, int *cut) {
  const int n = avformat_index_get_entries_count(stream);
  *cut = n;
  int64_t end = 0;
  for (int i = 0; i < n; ++i) {
    const AVIndexEntry *e = avformat_index_get_entry(stream, i);
    if (!e || e->pos < end || e->size < 0 || e->pos > INT64_MAX / 2) return false;
    end = e->pos + header + e->size;
    if (*cut == n && end > size) *cut = i;
  }
  return true;
}

// Counts the frames from the stream's index, reading no packet, when that is
// known to give what reading every packet gives: the container's index lists
// every packet (at least as many as the stream's own frame count), in the
// order they lie in the file, with its size and timestamp; the decoder is
// handed them in presentation order; and nothing the demuxer works out as it
// reads (a parser splitting packets or telling key frames from their
// contents, a composition offset) would change them. False, with nothing
// counted, when any of that does not hold.
//
// A packet reaching past the end of the file is the one it was cut off in;
// read, it would come out short. Reading stops after it, so it and all that
// follow are left out. A cut file with other streams than the video, or one
// whose other streams are cut, is counted by reading: a packet of theirs
// may end the reading sooner.
bool CountFromIndex(VideoSource *s) {
  AVStream *stream = s->format->streams[s->stream_index];
  const AVCodecParameters *par = stream->codecpar;
  const int64_t header = IndexedDataOffset(s->format);
  if (header < 0 || par->video_delay != 0) return false;
  // The AVI demuxer looks into an MPEG-4 stream's last packet for whether it
  // is a key frame.
  if (header == 8 && par->codec_id == AV_CODEC_ID_MPEG4) return false;
  const AVCodecDescriptor *desc = avcodec_descriptor_get(par->codec_id);
  const bool intra_only = desc && (desc->props & AV_CODEC_PROP_INTRA_ONLY);
  // A parser may split or join packets, and may tell key frames from their
  // contents rather than by the index (an intra-only codec's packets are all
  // key frames whatever it says).
  const AVCodecParserContext *parser = av_stream_get_parser(stream);
  if (parser) {
    if (!(parser->flags & PARSER_FLAG_COMPLETE_FRAMES)) return false;
    const bool judges_keys = parser->key_frame >= 0 || parser->pict_type != AV_PICTURE_TYPE_NONE;
    if (judges_keys && !intra_only) return false;
  }

  const int n = avformat_index_get_entries_count(stream);
  const int64_t size = avio_size(s->format->pb);
  if (n <= 0 || stream->nb_frames <= 0 || n < stream->nb_frames || size <= 0) return false;
  int cut = 0;
  if (!FindCut(stream, header, size, &cut)) return false;
  for (unsigned i = 0; i < s->format->nb_streams; ++i) {
    if (int(i) == s->stream_index) continue;
    int other_cut = 0;
    AVStream *other = s->format->streams[i];
    if (cut < n || !FindCut(other, header, size, &other_cut) ||
        other_cut < avformat_index_get_entries_count(other)) {
      return false;
    }
  }

  // Timestamps strictly increasing, and the stream starting at its first
  // frame's: a composition offset would move every presentation time off
  // the decoding time the index holds.
  int64_t previous = AV_NOPTS_VALUE;
  int64_t first = AV_NOPTS_VALUE;
  for (int i = 0; i < n; ++i) {
    const AVIndexEntry *e = avformat_index_get_entry(stream, i);
    if (e->timestamp == AV_NOPTS_VALUE || (previous != AV_NOPTS_VALUE && e->timestamp <= previous))
      return false;
    previous = e->timestamp;
    if (first == AV_NOPTS_VALUE && e->size > 0 && !IsDiscarded(e)) first = e->timestamp;
  }
  if (first == AV_NOPTS_VALUE || stream->start_time != first) return false;

  // Empty packets and those marked to be dropped yield no frame.
  FrameTally tally(false);
  for (int i = 0; i < n && i <= cut; ++i) {
    const AVIndexEntry *e = avformat_index_get_entry(stream, i);
    if (e->size == 0 || IsDiscarded(e)) continue;
    if (i == cut && e->pos + header >= size) break;  // nothing of it in the file
    tally.Add(s, AV_NOPTS_VALUE, e->timestamp, e->pos + header,
              intra_only || (e->flags & AVINDEX_KEYFRAME), i == cut);
  }
  tally.Finish(s);
  return true;
}

// Counts the frames, from the index when it can be trusted to list them all,
// else by reading every packet. True when packets were read. Setting
// VANTREL_COUNT_BY_READING=1 in the environment always reads them, for tests
// to compare the two ways.
bool CountFrames(VideoSource *s) {
  const char *by_reading = std::getenv("VANTREL_COUNT_BY_READING");
  if (!(by_reading && std::strcmp(by_reading, "1") == 0) && CountFromIndex(s)) return false;
  CountByReading(s, s->format->streams[s->stream_index]->codecpar->video_delay > 0);
  return true;
}

// Number of a decoded frame: by its timestamp when frames have them, else
// the one after the previous frame (counting from the start of the file).
int NumberFrame(const VideoSource *s, const AVFrame *frame) {
  if (s->frame_pts.empty()) return s->current + 1;
  const int next = s->current >= 0 ? s->current + 1 : -1;
  const int64_t ts = frame->best_effort_timestamp;
  const auto at = std::lower_bound(s->frame_pts.begin(), s->frame_pts.end(), ts);
  if (ts == AV_NOPTS_VALUE || at == s->frame_pts.end() || *at != ts) return next;
  return static_cast<int>(at - s->frame_pts.begin());
}

// Decodes the next frame into `held`. False at the end of the stream; a
// packet the decoder rejects is passed over, so its frame goes missing.
bool DecodeNext(VideoSource *s) {
  if (!s->codec || s->drained) return false;
  for (;;) {
    const int got = avcodec_receive_frame(s->codec, s->incoming);
    if (got >= 0) {
      av_frame_unref(s->held);
      av_frame_move_ref(s->held, s->incoming);
      s->current = NumberFrame(s, s->held);
      return true;
    }
    if (got != AVERROR(EAGAIN)) {
      s->drained = true;
      return false;
    }
    const int read = av_read_frame(s->format, s->packet);
    s->at_start = false;
    if (read < 0) {
      // No more packets: drain the frames the decoder still holds back.
      if (avcodec_send_packet(s->codec, nullptr) < 0) {
        s->drained = true;
        return false;
      }
      continue;
    }
    if (IsFramePacket(s, s->packet)) avcodec_send_packet(s->codec, s->packet);
    av_packet_unref(s->packet);
  }
}

// Starts over from the first frame by opening the file again: the one way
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
  s->drained = false;
  return true;
}

// Puts the decoder on a frame at or before n: seeks to a key frame before
// n, stepping further back while the seek lands past n, and in the end
// starts over from the very beginning.
bool SeekBefore(VideoSource *s, int n) {
  if (!s->frame_pts.empty()) {
    for (int64_t back = 0;; back = back == 0 ? kReadAheadFrames : back * 4) {
      const int from = static_cast<int>(std::max<int64_t>(n - back, 0));
      if (!SeekTo(s, s->frame_pts[from])) break;
      while (s->current < 0 && DecodeNext(s)) {
      }
      if (s->current >= 0 && s->current <= n) return true;
      if (from == 0) break;
    }
  }
  return Reopen(s);
}

// Leaves frame n in `held`. Decodes on from the current frame, or from the
// start of a file just opened, when n is just ahead (or anywhere ahead, when
// frames can only be counted); seeks otherwise. False when frame n does not
// come out of the decoder.
bool DecodeFrame(VideoSource *s, int n) {
  if (s->current == n) return true;
  const bool timed = !s->frame_pts.empty();
  const bool ahead = s->at_start || (s->current >= 0 && n > s->current && !s->drained);
  const int distance = n - (s->at_start ? -1 : s->current);
  if (!ahead || (timed && distance > kReadAheadFrames)) {
    if (!SeekBefore(s, n)) return false;
  }
  while (s->current < n) {
    if (!DecodeNext(s)) return false;
  }
  return s->current == n;
}

// Converts `held` to B, G, R, A with the rows turned bottom-up: the scaler
// writes from the last row of the buffer upward. Colour from luma and chroma
// takes chroma at full width but not the scaler's exact rounding, which
// halves its speed for a change of a level or two.
bool ConvertHeld(VideoSource *s) {
  const AVFrame *f = s->held;
  const auto format = static_cast<AVPixelFormat>(f->format);
  const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(format);
  if (!desc || f->width <= 0 || f->height <= 0) return false;
  SwsContext *scaler = sws_getCachedContext(
      s->scaler, f->width, f->height, format, s->width, s->height, AV_PIX_FMT_BGRA,
      SWS_BICUBIC | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
  if (!scaler) return false;
  if (scaler != s->scaler) s->scaler_colorspace = -1;
  s->scaler = scaler;

  // Luma and chroma are turned into colour by the frame's own matrix and range.
  const bool yuv = !(desc->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL)) &&
                   desc->nb_components >= 3;
  const int range = f->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
  if (yuv &&
      (f->colorspace != s->scaler_colorspace || range != s->scaler_range)) {
    sws_setColorspaceDetails(scaler, sws_getCoefficients(f->colorspace), range,
                             sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    s->scaler_colorspace = f->colorspace;
    s->scaler_range = range;
  }

  const int stride = s->width * 4;
  uint8_t *rows[4] = {s->pixels.data() + static_cast<size_t>(s->height - 1) * stride};
  const int strides[4] = {-stride};
  return sws_scale(scaler, f->data, f->linesize, 0, f->height, rows, strides) == s->height;
}

}  // namespace

VideoSource *OpenVideoSource(const char *path, VideoInfo *info, std::string *error) {
  av_log_set_level(AV_LOG_QUIET);
  std::unique_ptr<VideoSource, void (*)(VideoSource *)> s(new (std::nothrow) VideoSource,
                                                           CloseVideoSource);
  if (!s) {
    *error = "not enough memory";
    return nullptr;
  }
  s->path = path;
  const std::string name = Quoted(s->path);
  s->packet = av_packet_alloc();
  s->held = av_frame_alloc();
  s->incoming = av_frame_alloc();
  if (!s->packet || !s->held || !s->incoming) {
    *error = "not enough memory to read " + name;
    return nullptr;
  }
  if (!OpenInput(s.get(), error)) return nullptr;

  const AVStream *stream = s->format->streams[s->stream_index];
  AVRational rate = stream->avg_frame_rate;
  if (rate.num <= 0 || rate.den <= 0) rate = stream->r_frame_rate;
  // A stream without a frame rate is passed on as rate 0: refusing it, with
  // its own message, is the export's business.
  if (rate.num <= 0 || rate.den <= 0) rate = AVRational{0, 1};

  // Decoding starts from a file opened afresh rather than sought back to its
  // start: some demuxers hand the decoder what it needs first (an AVI's
  // palette) only with the first packet they read.
  if (CountFrames(s.get()) && !Reopen(s.get())) {
    *error = "cannot read " + name + " again";
    return nullptr;
  }
  bool decoded = s->frame_count > 0 && DecodeFrame(s.get(), 0);
  // A first frame the decoder refuses, with the next one found by its own
  // timestamp: frame 0 stays unreadable, and the frames after it keep their
  // numbers rather than each taking the place of the one before.
  const bool first_refused = !decoded && s->current > 0;
  if (first_refused) decoded = true;
  if (!decoded && s->frame_count > 0 && !s->frame_pts.empty()) {
    // The decoder stamps its frames otherwise than the packets were: number
    // frames by counting them from the start instead.
    s->frame_pts.clear();
    decoded = Reopen(s.get()) && DecodeFrame(s.get(), 0);
  }
  if (!decoded) {
    *error = "cannot decode the video of " + name;
    return nullptr;
  }
  // The first frame decoded settles the size and whether the pixels carry
  // alpha: some decoders only tell once they have decoded.
  s->width = s->held->width;
  s->height = s->held->height;
  const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(s->held->format));
  if (!FrameSizeFits(s->width, s->height)) {
    *error = "the video of " + name + " has an unusable frame size (" +
             std::to_string(s->width) + "x" + std::to_string(s->height) + ")";
    return nullptr;
  }

  // A file cut off inside its last frame may still have counted that frame.
  // When it is near a key frame, trying it is cheap.
  if (s->last_frame_near_key && !s->frame_pts.empty() && s->frame_count > 1 &&
      !DecodeFrame(s.get(), s->frame_count - 1)) {
    --s->frame_count;
  }
  try {
    s->pixels.resize(static_cast<size_t>(s->width) * s->height * 4);
  } catch (const std::bad_alloc &) {
    *error = "not enough memory for the frames of " + name;
    return nullptr;
  }

  info->width = s->width;
  info->height = s->height;
  info->rate = rate.num;
  info->scale = rate.den;
  info->frame_count = s->frame_count;
  info->has_alpha = desc && (desc->flags & AV_PIX_FMT_FLAG_ALPHA);
  return s.release();
}

uint8_t *GetVideoFrame(VideoSource *source, int n) {
  if (!source || n < 0 || n >= source->frame_count) return nullptr;
  if (!DecodeFrame(source, n) || !ConvertHeld(source)) return nullptr;
  return source->pixels.data();
}

void CloseVideoSource(VideoSource *source) {
  if (!source) return;
  CloseInput(source);
  sws_freeContext(source->scaler);
  av_frame_free(&source->incoming);
  av_frame_free(&source->held);
  av_packet_free(&source->packet);
  delete source;
}
