#include "reader/packet_tally.h"

#include <algorithm>
#include <climits>
#include <utility>

void PictureTally::Add(int64_t pts, int64_t dts, int64_t duration, int64_t pos, bool key,
                       bool short_packet) {
  if (count_.pictures == INT_MAX) return;
  ++count_.pictures;
  int64_t ts = pts;
  if (ts == AV_NOPTS_VALUE && !reorders_) ts = dts;
  if (ts == AV_NOPTS_VALUE) timed_ = false;
  if (timed_) {
    pts_.push_back(ts);
    if (key && (count_.first_key_pts == AV_NOPTS_VALUE || ts < count_.first_key_pts)) {
      count_.first_key_pts = ts;
    }
    end_before_last_ = end_;
    const int64_t lasts = duration > 0 ? duration : default_duration_;
    Extend(ts > INT64_MAX - lasts ? INT64_MAX : ts + lasts);
  }
  last_short_ = short_packet;
  count_.last_near_key = key || previous_key_;
  previous_key_ = key;
  count_.cut_packet_pos = pos;
  count_.cut_packet_dts = dts;
}

void PictureTally::Extend(int64_t ends) {
  if (end_ == AV_NOPTS_VALUE || ends > end_) end_ = ends;
}

PictureCount PictureTally::Finish() {
  if (last_short_) {
    --count_.pictures;
    if (timed_) {
      pts_.pop_back();
      end_ = end_before_last_;
    }
    count_.has_cut_packet = true;
  }
  std::sort(pts_.begin(), pts_.end());
  // Pictures that share a time are one instant, at which the later one
  // shows; but times that are all one tell nothing.
  if (timed_ && pts_.size() > 1 && pts_.front() == pts_.back()) timed_ = false;
  if (timed_ && !pts_.empty()) {
    count_.pts = std::move(pts_);
    count_.end = end_;
  }
  return std::move(count_);
}
