#include "cli/frame_count.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

namespace {

bool IsCutPacket(const PictureCount &count, const AVPacket *p) {
  return count.has_cut_packet && (p->flags & AV_PKT_FLAG_CORRUPT) &&
         p->pos == count.cut_packet_pos && p->dts == count.cut_packet_dts;
}

// What counting learns from the packets that yield pictures, fed to it in
// the order the demuxer would hand them out. Timestamps are kept when every
// picture has a distinct presentation time of its own; a decoding time
// stands in for it only when the stream reorders no pictures.
//
// A last packet the demuxer reports as short is where the file was cut off:
// it would decode to a picture that stops part way, so it is left out. A
// damaged packet before the end still counts; its decoder may conceal the
// damage, and the pictures after it may be predicted from it.
class PictureTally {
 public:
  PictureTally(bool reorders, int64_t default_duration)
      : reorders_(reorders), default_duration_(default_duration) {}

  void Add(int64_t pts, int64_t dts, int64_t duration, int64_t pos, bool key, bool short_packet) {
    if (count_.pictures == INT_MAX) return;
    ++count_.pictures;
    int64_t ts = pts;
    if (ts == AV_NOPTS_VALUE && !reorders_) ts = dts;
    if (ts == AV_NOPTS_VALUE) timed_ = false;
    if (timed_) {
      pts_.push_back(ts);
      end_before_last_ = end_;
      const int64_t lasts = duration > 0 ? duration : default_duration_;
      const int64_t ends = ts > INT64_MAX - lasts ? INT64_MAX : ts + lasts;
      if (end_ == AV_NOPTS_VALUE || ends > end_) end_ = ends;
    }
    last_short_ = short_packet;
    count_.last_near_key = key || previous_key_;
    previous_key_ = key;
    count_.cut_packet_pos = pos;
    count_.cut_packet_dts = dts;
  }

  PictureCount Finish() {
    if (last_short_) {
      --count_.pictures;
      if (timed_) {
        pts_.pop_back();
        end_ = end_before_last_;
      }
      count_.has_cut_packet = true;
    }
    std::sort(pts_.begin(), pts_.end());
    if (timed_ && std::adjacent_find(pts_.begin(), pts_.end()) != pts_.end()) timed_ = false;
    if (timed_ && !pts_.empty()) {
      count_.pts = std::move(pts_);
      count_.end = end_;
    }
    return std::move(count_);
  }

 private:
  const bool reorders_;
  const int64_t default_duration_;
  PictureCount count_;
  std::vector<int64_t> pts_;
  int64_t end_ = AV_NOPTS_VALUE;
  int64_t end_before_last_ = AV_NOPTS_VALUE;
  bool timed_ = true;
  bool last_short_ = false;
  bool previous_key_ = false;
};

// Counts the pictures by demuxing the whole stream, without decoding: a
// header may promise more pictures than the file holds.
PictureCount CountByReading(AVFormatContext *format, int stream_index, AVPacket *packet,
                            int64_t default_duration) {
  const bool reorders = format->streams[stream_index]->codecpar->video_delay > 0;
  PictureTally tally(reorders, default_duration);
  const PictureCount none;
  while (av_read_frame(format, packet) >= 0) {
    const AVPacket *p = packet;
    if (IsPicturePacket(none, stream_index, p)) {
      tally.Add(p->pts, p->dts, p->duration, p->pos, p->flags & AV_PKT_FLAG_KEY,
                p->flags & AV_PKT_FLAG_CORRUPT);
    }
    av_packet_unref(packet);
  }
  PictureCount count = tally.Finish();
  count.read_packets = true;
  return count;
}

// The containers whose index lists every packet with its place in the file.
// A Matroska file's cues name key frames only, and other containers build
// their index as they read: none of those can be trusted to list them all.
enum class IndexKind { kNone, kAvi, kQuickTime };

IndexKind IndexKindOf(const AVFormatContext *format) {
  const char *name = format->iformat->name;
  if (std::strcmp(name, "avi") == 0) return IndexKind::kAvi;
  if (std::strcmp(name, "mov,mp4,m4a,3gp,3g2,mj2") == 0) return IndexKind::kQuickTime;
  return IndexKind::kNone;
}

// How far a packet's data lies past the position its index entry gives: an
// AVI index points at the chunk's header, a QuickTime sample table at the
// data itself.
int64_t DataOffset(IndexKind kind) { return kind == IndexKind::kAvi ? 8 : 0; }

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

// True when the AVI chunk the last index entry of `stream` names is in the
// file where the index says, with the entry's size: a capture file written
// into space reserved beforehand keeps an index of chunks whose place was
// never filled, and reading finds no chunk there.
bool LastChunkIsThere(const AVFormatContext *format, AVStream *stream) {
  const int n = avformat_index_get_entries_count(stream);
  const AVIndexEntry *last = avformat_index_get_entry(stream, n - 1);
  // A reader of its own: moving the demuxer's would change what it reads next.
  AVIOContext *pb = nullptr;
  if (!last || avio_open(&pb, format->url, AVIO_FLAG_READ) < 0) return false;
  uint8_t header[8] = {};
  const bool read = avio_seek(pb, last->pos, SEEK_SET) >= 0 && avio_read(pb, header, 8) == 8;
  avio_closep(&pb);
  if (!read) return false;
  // "##dc", "##db" and the like: the stream's number in two digits.
  const int number = (header[0] - '0') * 10 + (header[1] - '0');
  uint32_t length = 0;
  std::memcpy(&length, header + 4, 4);  // little-endian, as AVI is
  return header[0] >= '0' && header[0] <= '9' && header[1] >= '0' && header[1] <= '9' &&
         number == stream->index && int64_t{length} == last->size;
}

// What a trusted index tells about the stream: how it is laid out, the
// entry reading would stop after, and how long the last picture lasts.
struct TrustedIndex {
  IndexKind kind = IndexKind::kNone;
  int cut = 0;  // the first entry not wholly in the file; the entry count when none
  int64_t stream_end = AV_NOPTS_VALUE;  // QuickTime: when the stream stops
  bool intra_only = false;              // every packet a key frame
};

// True when counting from the stream's index gives what reading every packet
// gives: the container's index lists every packet (at least as many as the
// stream's own frame count), in the order they lie in the file, with its size
// and timestamp; the decoder is handed them in presentation order; and
// nothing the demuxer works out as it reads (a parser splitting packets or
// telling key frames from their contents, a composition offset) would change
// them.
//
// A packet reaching past the end of the file is the one it was cut off in;
// read, it would come out short. Reading stops after it, so it and all that
// follow are left out. A cut file with other streams than the video, or one
// whose other streams are cut, is not trusted: a packet of theirs may end the
// reading sooner.
bool TrustIndex(AVFormatContext *format, int stream_index, TrustedIndex *trusted) {
  AVStream *stream = format->streams[stream_index];
  const AVCodecParameters *par = stream->codecpar;
  const IndexKind kind = IndexKindOf(format);
  if (kind == IndexKind::kNone || par->video_delay != 0) return false;
  // The AVI demuxer looks into an MPEG-4 stream's last packet for whether it
  // is a key frame.
  if (kind == IndexKind::kAvi && par->codec_id == AV_CODEC_ID_MPEG4) return false;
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

  const int64_t header = DataOffset(kind);
  const int n = avformat_index_get_entries_count(stream);
  const int64_t size = avio_size(format->pb);
  if (n <= 0 || stream->nb_frames <= 0 || n < stream->nb_frames || size <= 0) return false;
  int cut = 0;
  if (!FindCut(stream, header, size, &cut)) return false;
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    if (int(i) == stream_index) continue;
    int other_cut = 0;
    AVStream *other = format->streams[i];
    if (cut < n || !FindCut(other, header, size, &other_cut) ||
        other_cut < avformat_index_get_entries_count(other)) {
      return false;
    }
  }
  if (kind == IndexKind::kAvi && cut == n && !LastChunkIsThere(format, stream)) return false;

  // Timestamps strictly increasing, and the stream starting at its first
  // picture's: a composition offset would move every presentation time off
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
  // A QuickTime sample lasts until the next one starts, and the last one
  // until the stream ends.
  if (kind == IndexKind::kQuickTime &&
      (stream->duration <= 0 || stream->duration > INT64_MAX / 2)) {
    return false;
  }
  trusted->kind = kind;
  trusted->cut = cut;
  trusted->stream_end = kind == IndexKind::kQuickTime ? first + stream->duration : AV_NOPTS_VALUE;
  trusted->intra_only = intra_only;
  return true;
}

// Counts the pictures from a trusted index, reading no packet. Empty packets
// and those marked to be dropped yield no picture; an AVI chunk of video
// lasts one tick of the stream's time base.
PictureCount CountFromIndex(AVFormatContext *format, int stream_index,
                            const TrustedIndex &index, int64_t default_duration) {
  AVStream *stream = format->streams[stream_index];
  const int64_t header = DataOffset(index.kind);
  const int64_t size = avio_size(format->pb);
  const int n = avformat_index_get_entries_count(stream);
  PictureTally tally(false, default_duration);
  for (int i = 0; i < n && i <= index.cut; ++i) {
    const AVIndexEntry *e = avformat_index_get_entry(stream, i);
    if (e->size == 0 || IsDiscarded(e)) continue;
    if (i == index.cut && e->pos + header >= size) break;  // nothing of it in the file
    int64_t duration = 1;
    if (index.kind == IndexKind::kQuickTime) {
      const int64_t next =
          i + 1 < n ? avformat_index_get_entry(stream, i + 1)->timestamp : index.stream_end;
      duration = next - e->timestamp;  // not positive: as a packet without a duration
    }
    tally.Add(AV_NOPTS_VALUE, e->timestamp, duration, e->pos + header,
              index.intra_only || (e->flags & AVINDEX_KEYFRAME), i == index.cut);
  }
  return tally.Finish();
}

}  // namespace

PictureCount CountPictures(AVFormatContext *format, int stream_index, AVPacket *packet,
                           int64_t default_duration, bool by_reading) {
  TrustedIndex index;
  if (!by_reading && TrustIndex(format, stream_index, &index)) {
    return CountFromIndex(format, stream_index, index, default_duration);
  }
  return CountByReading(format, stream_index, packet, default_duration);
}

bool IsPicturePacket(const PictureCount &count, int stream_index, const AVPacket *packet) {
  return packet->stream_index == stream_index && packet->size > 0 &&
         !(packet->flags & AV_PKT_FLAG_DISCARD) && !IsCutPacket(count, packet);
}

void DropLastPicture(PictureCount *count) {
  if (count->pictures <= 0) return;
  --count->pictures;
  if (!count->pts.empty()) {
    count->end = count->pts.back();
    count->pts.pop_back();
  }
}
