#include "reader/count_from_index.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstring>
#include <vector>

#include "reader/avi_index.h"
#include "reader/packet_tally.h"

namespace {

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

// How far a packet's data lies past the position the demuxer's index gives:
// an AVI index points at the chunk's header, a QuickTime sample table at the
// data itself.
int64_t DataOffset(IndexKind kind) { return kind == IndexKind::kAvi ? 8 : 0; }

// A packet as an index lists it.
struct IndexedPacket {
  int64_t pos;  // where its data starts in the file
  int64_t size;
  int64_t timestamp;  // its decoding time
  bool key;
  bool discard;  // marked to be dropped
};

std::vector<IndexedPacket> DemuxerIndex(AVStream *stream, IndexKind kind) {
  std::vector<IndexedPacket> packets;
  const int n = avformat_index_get_entries_count(stream);
  for (int i = 0; i < n; ++i) {
    const AVIndexEntry *e = avformat_index_get_entry(stream, i);
    if (!e || e->pos > INT64_MAX / 2) return {};
    packets.push_back(IndexedPacket{e->pos + DataOffset(kind), e->size, e->timestamp,
                                    (e->flags & AVINDEX_KEYFRAME) != 0,
                                    (e->flags & AVINDEX_DISCARD_FRAME) != 0});
  }
  return packets;
}

bool YieldsPicture(const IndexedPacket &p) { return p.size > 0 && !p.discard; }

// The chunks of an AVI stream as the file's own index lists them, each one
// tick of the stream's time base long, empty ones too. The demuxer's index,
// which leaves empty chunks out, must list the others at the same times;
// the file's index stands for where they are.
//
// The file is read with a reader of its own: moving the demuxer's would
// change what it reads next.
std::vector<IndexedPacket> AviIndex(AVFormatContext *format, AVStream *stream) {
  std::vector<AviChunk> chunks;
  AVIOContext *pb = nullptr;
  if (avio_open(&pb, format->url, AVIO_FLAG_READ) < 0) return {};
  const bool read = ReadAviIndex(pb, stream->index, &chunks);
  // A capture file written into space reserved beforehand keeps an index of
  // chunks whose place was never filled.
  const AviChunk *last = nullptr;
  for (const AviChunk &c : chunks)
    if (c.size > 0) last = &c;
  const bool filled =
      read && last &&
      (last->pos + last->size > avio_size(pb) || AviChunkIsThere(pb, stream->index, *last));
  avio_closep(&pb);
  if (!filled) return {};
  const std::vector<IndexedPacket> demuxed = DemuxerIndex(stream, IndexKind::kAvi);
  std::vector<IndexedPacket> packets;
  size_t listed = 0;
  for (const AviChunk &c : chunks) {
    const IndexedPacket p{c.pos, c.size, static_cast<int64_t>(packets.size()), c.key, false};
    if (YieldsPicture(p) &&
        (listed >= demuxed.size() || demuxed[listed++].timestamp != p.timestamp))
      return {};
    packets.push_back(p);
  }
  if (listed != demuxed.size()) return {};
  return packets;
}

// Finds in *cut the first packet that does not lie wholly within the file's
// `size` bytes (the packet count when all do). False when the index cannot
// say: a size unknown, or packets that overlap or are out of file order. (In
// file order, no packet after the first one reaching past the end lies
// within the file.)
bool FindCut(const std::vector<IndexedPacket> &packets, int64_t size, size_t *cut) {
  *cut = packets.size();
  int64_t end = 0;
  for (size_t i = 0; i < packets.size(); ++i) {
    const IndexedPacket &p = packets[i];
    if (p.pos < end || p.size < 0) return false;
    end = p.pos + p.size;
    if (*cut == packets.size() && end > size) *cut = i;
  }
  return true;
}

// What a trusted index tells about the stream.
struct TrustedIndex {
  IndexKind kind = IndexKind::kNone;
  std::vector<IndexedPacket> packets;
  size_t cut = 0;                       // the first packet not wholly in the file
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

  std::vector<IndexedPacket> packets =
      kind == IndexKind::kAvi ? AviIndex(format, stream) : DemuxerIndex(stream, kind);
  const int64_t n = static_cast<int64_t>(packets.size());
  const int64_t size = avio_size(format->pb);
  if (n <= 0 || stream->nb_frames <= 0 || n < stream->nb_frames || size <= 0) return false;
  size_t cut = 0;
  if (!FindCut(packets, size, &cut)) return false;
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    if (int(i) == stream_index) continue;
    const std::vector<IndexedPacket> other = DemuxerIndex(format->streams[i], kind);
    size_t other_cut = 0;
    if (cut < packets.size() || !FindCut(other, size, &other_cut) || other_cut < other.size()) {
      return false;
    }
  }

  // Timestamps strictly increasing, and the stream starting at its first
  // picture's: a composition offset would move every presentation time off
  // the decoding time the index holds.
  int64_t previous = AV_NOPTS_VALUE;
  int64_t first = AV_NOPTS_VALUE;
  for (const IndexedPacket &p : packets) {
    if (p.timestamp == AV_NOPTS_VALUE || (previous != AV_NOPTS_VALUE && p.timestamp <= previous))
      return false;
    previous = p.timestamp;
    if (first == AV_NOPTS_VALUE && YieldsPicture(p)) first = p.timestamp;
  }
  if (first == AV_NOPTS_VALUE || stream->start_time != first) return false;
  // A QuickTime sample lasts until the next one starts, and the last one
  // until the stream ends.
  if (kind == IndexKind::kQuickTime &&
      (stream->duration <= 0 || stream->duration > INT64_MAX / 2)) {
    return false;
  }
  trusted->kind = kind;
  trusted->packets = std::move(packets);
  trusted->cut = cut;
  trusted->stream_end = kind == IndexKind::kQuickTime ? first + stream->duration : AV_NOPTS_VALUE;
  trusted->intra_only = intra_only;
  return true;
}

}  // namespace

// Empty packets and those marked to be dropped yield no picture; an empty
// one is time in which the picture before it stays. An AVI chunk of video
// lasts one tick of the stream's time base. The AVI demuxer stamps a packet
// by the chunks it has read, so one it could not read would move the
// pictures after it: their times are given by where they lie instead.
bool CountFromIndex(AVFormatContext *format, int stream_index, int64_t default_duration,
                    PictureCount *count) {
  TrustedIndex index;
  if (!TrustIndex(format, stream_index, &index)) return false;
  const std::vector<IndexedPacket> &packets = index.packets;
  const int64_t size = avio_size(format->pb);
  PictureTally tally(false, default_duration);
  for (size_t i = 0; i < packets.size() && i <= index.cut; ++i) {
    const IndexedPacket &p = packets[i];
    if (i == index.cut && p.pos >= size) break;  // nothing of it in the file
    int64_t duration = 1;
    if (index.kind == IndexKind::kQuickTime) {
      const int64_t next = i + 1 < packets.size() ? packets[i + 1].timestamp : index.stream_end;
      duration = next - p.timestamp;  // not positive: as a packet without a duration
    }
    if (!YieldsPicture(p)) {
      if (p.size == 0 && duration > 0) tally.Extend(p.timestamp + duration);
      continue;
    }
    tally.Add(AV_NOPTS_VALUE, p.timestamp, duration, p.pos, index.intra_only || p.key,
              i == index.cut);
  }
  *count = tally.Finish();
  if (index.kind == IndexKind::kAvi) {
    for (size_t i = 0; i < packets.size() && i <= index.cut; ++i) {
      if (YieldsPicture(packets[i]))
        count->stamps.push_back({packets[i].pos, packets[i].size, packets[i].timestamp});
    }
  }
  return true;
}
