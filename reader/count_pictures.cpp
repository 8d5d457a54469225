#include "reader/count_pictures.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "reader/count_from_index.h"
#include "reader/packet_tally.h"

namespace {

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

}  // namespace

PictureCount CountPictures(AVFormatContext *format, int stream_index, AVPacket *packet,
                           int64_t default_duration, bool by_reading) {
  PictureCount count;
  if (!by_reading && CountFromIndex(format, stream_index, default_duration, &count)) return count;
  return CountByReading(format, stream_index, packet, default_duration);
}

