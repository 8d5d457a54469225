#include "reader/picture_count.h"

#include <algorithm>

namespace {

bool IsCutPacket(const PictureCount &count, const AVPacket *p) {
  return count.has_cut_packet && (p->flags & AV_PKT_FLAG_CORRUPT) &&
         p->pos == count.cut_packet_pos && p->dts == count.cut_packet_dts;
}

}  // namespace

bool FeedsDecoder(const PictureCount &count, int stream_index, const AVPacket *packet) {
  return packet->stream_index == stream_index && packet->size > 0 && !IsCutPacket(count, packet);
}

bool IsPicturePacket(const PictureCount &count, int stream_index, const AVPacket *packet) {
  return FeedsDecoder(count, stream_index, packet) && !(packet->flags & AV_PKT_FLAG_DISCARD);
}

bool StartsWithPredicted(const PictureCount &count, int pictures) {
  if (pictures <= 0 || static_cast<size_t>(pictures) >= count.pts.size()) return false;
  return count.first_key_pts == AV_NOPTS_VALUE || count.first_key_pts >= count.pts[pictures];
}

void DropFirstPictures(PictureCount *count, int pictures) {
  count->pictures -= pictures;
  count->pts.erase(count->pts.begin(), count->pts.begin() + pictures);
}

void DropLastPicture(PictureCount *count) {
  if (count->pictures <= 0) return;
  --count->pictures;
  if (!count->pts.empty()) {
    count->end = count->pts.back();
    count->pts.pop_back();
  }
}

void RestampPacket(const PictureCount &count, int stream_index, AVPacket *packet) {
  if (count.stamps.empty() || packet->stream_index != stream_index) return;
  const auto at = std::lower_bound(count.stamps.begin(), count.stamps.end(), packet->pos,
                                   [](const PacketStamp &s, int64_t pos) { return s.pos < pos; });
  if (at == count.stamps.end() || at->pos != packet->pos) return;
  packet->pts = at->time;
  packet->dts = at->time;
}
