// What counting learns from the packets of one stream, fed in the order the
// demuxer would hand them out, by reading them or from an index.
#pragma once

#include <cstdint>
#include <vector>

#include "reader/picture_count.h"

// Timestamps are kept when every picture has a presentation time of its
// own, and they are not all one; a decoding time stands in for it only when
// the stream reorders no pictures.
//
// A last packet the demuxer reports as short is where the file was cut off:
// it would decode to a picture that stops part way, so it is left out. A
// damaged packet before the end still counts; its decoder may conceal the
// damage, and the pictures after it may be predicted from it.
class PictureTally {
 public:
  PictureTally(bool reorders, int64_t default_duration)
      : reorders_(reorders), default_duration_(default_duration) {}

  // A packet that yields a picture of its own, lasting `duration` units (a
  // default one when not positive).
  void Add(int64_t pts, int64_t dts, int64_t duration, int64_t pos, bool key, bool short_packet);
  // Time without a new picture (an empty chunk): the one before stays on
  // screen until `ends` at least.
  void Extend(int64_t ends);
  PictureCount Finish();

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
