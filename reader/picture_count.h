// What counting learns about the pictures of one stream, and which packets
// feed the decoder and yield its pictures.
#pragma once

extern "C" {
#include <libavcodec/packet.h>
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <vector>

// Where a picture's packet lies in the file, its size and its time.
struct PacketStamp {
  int64_t pos;
  int64_t size;
  int64_t time;
};

// What counting learns about the pictures of one stream, in its time base.
struct PictureCount {
  int pictures = 0;  // packets that yield a picture of their own
  // Presentation time of every picture, ascending (pictures that share one
  // keep their order); empty when the file's timestamps cannot place the
  // pictures and they are numbered from the start.
  std::vector<int64_t> pts;
  // When the last picture stops being shown: the latest end of a picture's
  // packet (its time plus its duration). Meaningful only with `pts`.
  int64_t end = AV_NOPTS_VALUE;
  // A packet the file was cut off in, left out: where it starts in the file
  // and its decoding time.
  bool has_cut_packet = false;
  int64_t cut_packet_pos = -1;
  int64_t cut_packet_dts = AV_NOPTS_VALUE;
  // The earliest presentation time of a key frame, AV_NOPTS_VALUE when none
  // has one. Meaningful only with `pts`.
  int64_t first_key_pts = AV_NOPTS_VALUE;
  // The last picture is, or directly follows, a key frame: decoding it on its
  // own takes a picture or two. (A cut may lose the last packet's key flag.)
  bool last_near_key = false;
  // Packets were read to count, so the demuxer no longer stands at the start.
  bool read_packets = false;
  // The times of the pictures' packets by where they lie, in file order,
  // where the demuxer's own stamps could put a picture in another's place;
  // empty when its stamps stand.
  std::vector<PacketStamp> stamps;
};

// A packet of stream `stream_index` the decoder is handed: not empty (an
// empty packet would tell the decoder the stream has ended) and not the one
// `count` found the file cut off in. A packet marked to be dropped (before
// the start of an edit list) is decoded all the same, since the pictures
// after it may be predicted from it, and its picture dropped.
bool FeedsDecoder(const PictureCount &count, int stream_index, const AVPacket *packet);

// A packet the decoder is handed that yields a picture of its own: one not
// marked to be dropped.
bool IsPicturePacket(const PictureCount &count, int stream_index, const AVPacket *packet);

// Gives a packet of stream `stream_index` its time from `count.stamps`,
// when they list where it lies.
void RestampPacket(const PictureCount &count, int stream_index, AVPacket *packet);

// True when the first `pictures` pictures (with `pts`) are all predicted
// from others, none a key frame: a stream that starts mid-way.
bool StartsWithPredicted(const PictureCount &count, int pictures);

// Leaves out the first `pictures` pictures (with `pts`): the timeline starts
// at the next.
void DropFirstPictures(PictureCount *count, int pictures);

// Leaves out the last picture: it cannot be decoded. The picture before it
// is then shown until the left-out one would have started.
void DropLastPicture(PictureCount *count);
