/*
 * Counts a video stream's pictures, from the container's index when that works and otherwise by
 * demuxing the packets into a tally. The resulting PictureCount then goes back into the packet
 * tests, which leave out a cut packet it names, and into RestampPacket, which puts its times on
 * matching packets.
 */
#include "cli/frame_count.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>

#include "cli/index_count.h"
#include "cli/picture_tally.h"

namespace {

bool IsCutPacket(const PictureCount &count, const AVPacket *p) {
  return count.has_cut_packet && (p->flags & AV_PKT_FLAG_CORRUPT) &&
         p->pos == count.cut_packet_pos && p->dts == count.cut_packet_dts;
}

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
  // Tells the caller that demuxing has moved format on to its end or to a read error.
  count.read_packets = true;
  return count;
}

}  // namespace

PictureCount CountPictures(AVFormatContext *format, int stream_index, AVPacket *packet,
                           int64_t default_duration, bool by_reading) {
  PictureCount count;
  if (!by_reading && CountFromIndex(format, stream_index, default_duration, &count)) return count;
  return CountByReading(format, stream_index, packet, default_duration);
}

bool FeedsDecoder(const PictureCount &count, int stream_index, const AVPacket *packet) {
  return packet->stream_index == stream_index && packet->size > 0 && !IsCutPacket(count, packet);
}

// A packet flagged for discard still feeds the decoder, but it is not counted as a picture.
bool IsPicturePacket(const PictureCount &count, int stream_index, const AVPacket *packet) {
  return FeedsDecoder(count, stream_index, packet) && !(packet->flags & AV_PKT_FLAG_DISCARD);
}

void DropLastPicture(PictureCount *count) {
  if (count->pictures <= 0) return;
  --count->pictures;
  if (!count->pts.empty()) {
    // The dropped picture's start becomes the new end: times 0, 40, 80 with end 120 become 0, 40
    // with end 80.
    count->end = count->pts.back();
    count->pts.pop_back();
  }
}

void RestampPacket(const PictureCount &count, int stream_index, AVPacket *packet) {
  if (count.stamps.empty() || packet->stream_index != stream_index) return;
  // The binary search relies on stamps being sorted by pos; a packet whose position is not listed
  // keeps its own times.
  const auto at = std::lower_bound(count.stamps.begin(), count.stamps.end(), packet->pos,
                                   [](const PacketStamp &s, int64_t pos) { return s.pos < pos; });
  if (at == count.stamps.end() || at->pos != packet->pos) return;
  packet->pts = at->time;
  packet->dts = at->time;
}
