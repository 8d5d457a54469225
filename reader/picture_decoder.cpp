#include "reader/picture_decoder.h"

extern "C" {
#include <libavutil/error.h>
}

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "reader/av_error_text.h"
#include "reader/input_protocols.h"
#include "language/translation.h"

namespace {

// A picture this many pictures ahead is reached by decoding on rather than
// by seeking, which for a long group of pictures would go back to its start.
constexpr int kReadAheadPictures = 8;

// The editor's frame buffers are addressed with int byte counts.
constexpr int64_t kMaxFrameBytes = INT_MAX;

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

// Text that FFmpeg renders as text art: a text file, not video.
bool IsTextArt(const AVFormatContext *format, const AVStream *stream) {
  switch (stream->codecpar->codec_id) {
    case AV_CODEC_ID_ANSI:
    case AV_CODEC_ID_BINTEXT:
    case AV_CODEC_ID_XBIN:
    case AV_CODEC_ID_IDF: return true;
    default: return std::strcmp(format->iformat->name, "tty") == 0;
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
// input itself, an image sequence's pictures. (Demuxers that open demuxers
// of their own through this hand them the same `opaque`.)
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

// FFmpeg's question, now and then while it waits for an open or a read.
int AskInterrupted(void *opaque) {
  const VideoSource *s = static_cast<const VideoSource *>(opaque);
  return s->choice.interrupted && s->choice.interrupted() ? 1 : 0;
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
      if (got != AVERROR_EOF) s->read_error = got;
      s->drained = true;
      return false;
    }
    const int read = av_read_frame(s->format, s->packet);
    s->at_start = false;
    if (read < 0) {
      if (read != AVERROR_EOF) s->read_error = read;
      // No more packets: drain the pictures the decoder still holds back.
      if (avcodec_send_packet(s->codec, nullptr) < 0) {
        s->drained = true;
        return false;
      }
      continue;
    }
    RestampPacket(s->count, s->stream_index, s->packet);
    if (FeedsDecoder(s->count, s->stream_index, s->packet)) {
      const int sent = avcodec_send_packet(s->codec, s->packet);
      if (sent == AVERROR(ENOMEM)) s->read_error = sent;
    }
    av_packet_unref(s->packet);
  }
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

// A decoder for `stream` on `threads` threads in s->codec: 0, or FFmpeg's
// error, with s->codec freed when it did not even get a context.
int OpenDecoder(VideoSource *s, const AVCodec *decoder, const AVStream *stream, int threads) {
  avcodec_free_context(&s->codec);
  s->codec = avcodec_alloc_context3(decoder);
  if (!s->codec) return AVERROR(ENOMEM);
  const int code = avcodec_parameters_to_context(s->codec, stream->codecpar);
  if (code < 0) return code;
  s->codec->thread_count = threads;
  s->codec->pkt_timebase = stream->time_base;
  return avcodec_open2(s->codec, decoder, nullptr);
}

// The threads the decoder runs on: as many as chosen, fewer where the
// pictures are too large for the memory they may take.
int DecoderThreads(const SourceChoice &choice, const AVCodec *decoder,
                   const AVCodecParameters *par) {
  int threads = std::max(choice.decoder_threads, 1);
  const int64_t picture = int64_t{4} * par->width * par->height;
  const bool threaded =
      decoder->capabilities & (AV_CODEC_CAP_FRAME_THREADS | AV_CODEC_CAP_SLICE_THREADS);
  if (threaded && choice.decoder_bytes > 0 && picture > 0) {
    threads = static_cast<int>(std::clamp<int64_t>(choice.decoder_bytes / picture, 1, threads));
  }
  return threaded ? threads : 1;
}

}  // namespace

void CloseInput(VideoSource *s) {
  avcodec_free_context(&s->codec);
  avformat_close_input(&s->format);
  s->current = -1;
  s->drained = false;
}

bool FitsFrameBuffer(int width, int height) {
  return width > 0 && height > 0 && int64_t{4} * width * height <= kMaxFrameBytes;
}

bool CheckFrameSize(const std::string &name, int width, int height, std::string *error) {
  if (FitsFrameBuffer(width, height)) return true;
  *error =
      Format(_("the video of %s has an unusable frame size (%dx%d)"), name.c_str(), width, height);
  return false;
}

bool OpenInput(VideoSource *s, std::string *error) {
  const std::string &name = s->name;
  s->format = avformat_alloc_context();
  if (!s->format) {
    *error = Format(_("not enough memory to read %s"), name.c_str());
    return false;
  }
  s->default_open = s->format->io_open;
  s->format->io_open = OpenAndRecord;
  s->format->opaque = s;
  s->format->interrupt_callback = AVIOInterruptCB{AskInterrupted, s};
  // Every open the demuxer makes, its own demuxers' too, keeps to the list.
  AVDictionary *options = nullptr;
  av_dict_set(&options, "protocol_whitelist", AllowedProtocols(s->choice.allow_network), 0);
  int code = avformat_open_input(&s->format, s->path.c_str(), nullptr, &options);
  av_dict_free(&options);
  if (code < 0) {
    *error = Format(_("cannot open %s: %s"), name.c_str(), DescribeAvError(code).c_str());
    return false;
  }
  code = avformat_find_stream_info(s->format, nullptr);
  if (code < 0) {
    *error = Format(_("cannot read %s: %s"), name.c_str(), DescribeAvError(code).c_str());
    return false;
  }
  int streams = 0;
  s->stream_index = FindVideoStream(s->format, s->choice.video_stream, &streams);
  if (streams == 0) {
    *error = Format(_("%s holds no video stream"), name.c_str());
    return false;
  }
  if (s->stream_index < 0) {
    *error = Format(_("%s has no video stream %d: its video streams are 0 to %d"), name.c_str(),
                    s->choice.video_stream, streams - 1);
    return false;
  }
  const AVStream *stream = s->format->streams[s->stream_index];
  if (IsTextArt(s->format, stream)) {
    *error =
        Format(_("cannot open %s: %s"), name.c_str(), DescribeAvError(AVERROR_INVALIDDATA).c_str());
    return false;
  }
  const AVCodec *decoder = ChooseDecoder(stream);
  if (!decoder) {
    *error = Format(_("cannot decode the video of %s: no decoder for its format"), name.c_str());
    return false;
  }

  const AVCodecParameters *par = stream->codecpar;
  if ((par->width != 0 || par->height != 0) &&
      !CheckFrameSize(name, par->width, par->height, error)) {
    return false;
  }

  // Threads the system will not start (a low process limit) leave the
  // decoder on the reader's own.
  code = OpenDecoder(s, decoder, stream, DecoderThreads(s->choice, decoder, stream->codecpar));
  if (code == AVERROR(EAGAIN) && s->choice.decoder_threads > 1) {
    code = OpenDecoder(s, decoder, stream, 1);
  }
  if (code == AVERROR(ENOMEM) && !s->codec) {
    *error = Format(_("not enough memory to decode %s"), name.c_str());
    return false;
  }
  if (code < 0) {
    *error =
        Format(_("cannot decode the video of %s: %s"), name.c_str(), DescribeAvError(code).c_str());
    return false;
  }
  s->at_start = true;
  s->from_start = true;
  return true;
}

bool Reopen(VideoSource *s) {
  CloseInput(s);
  std::string ignored;
  if (OpenInput(s, &ignored)) return true;
  CloseInput(s);
  return false;
}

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
