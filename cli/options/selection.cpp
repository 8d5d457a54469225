#include "cli/options/selection.h"

extern "C" {
#include <libavutil/mathematics.h>
}

#include <algorithm>
#include <climits>

#include "language/translation.h"

namespace {

constexpr int64_t kMicroseconds = 1000000;

// A time as it was asked for, without the zeros it does not need: "1.5", "3".
std::string AskedTimeText(int64_t us) {
  std::string text = std::to_string(us / kMicroseconds);
  std::string fraction = std::to_string(kMicroseconds + us % kMicroseconds).substr(1);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  return fraction.empty() ? text : text + "." + fraction;
}

// The last frame that starts before `us`, or -1.
int64_t LastFrameBefore(int64_t us, int rate, int scale) {
  return FrameAtTime(us, rate, scale) - 1;
}

}  // namespace

int64_t FrameAtTime(int64_t us, int rate, int scale) {
  const int64_t frame = av_rescale_rnd(us, rate, kMicroseconds * scale, AV_ROUND_UP);
  return frame < 0 ? INT64_MAX : frame;  // FFmpeg's sign of a product too large
}

std::string FrameTimeText(int64_t n, int rate, int scale) {
  const int64_t ms = av_rescale_rnd(n, int64_t{scale} * 1000, rate, AV_ROUND_NEAR_INF);
  return Format("%lld.%03lld", static_cast<long long>(ms / 1000),
                static_cast<long long>(ms % 1000));
}

SelectionFit SelectFrames(const Options &o, int frame_count, int rate, int scale,
                          Selection *selection) {
  int64_t first = 0;
  int64_t last = frame_count - 1;
  if (o.has_frames) {
    first = o.first_frame;
    if (o.last_frame != kToTheEnd) last = o.last_frame;
  } else if (o.has_times) {
    first = FrameAtTime(o.start_us, rate, scale);
    if (o.end_us != kToTheEndUs) last = LastFrameBefore(o.end_us, rate, scale);
  }
  if (first >= frame_count) return SelectionFit::kPastTheEnd;
  if (last < first) return SelectionFit::kNoFrame;
  const bool cut = last >= frame_count;
  selection->first = static_cast<int>(first);
  selection->last = static_cast<int>(std::min<int64_t>(last, frame_count - 1));
  return cut ? SelectionFit::kCut : SelectionFit::kWithin;
}

std::string DescribeSelectionFit(SelectionFit fit, const Options &o, int frame_count, int rate,
                                 int scale, const Selection &selection) {
  const int last_frame = frame_count - 1;
  const std::string end = FrameTimeText(frame_count, rate, scale);
  const std::string start = AskedTimeText(o.start_us);
  switch (fit) {
    case SelectionFit::kWithin: return {};
    case SelectionFit::kCut:
      if (o.has_times) {
        return Format(_("warning: %s s to %s s asked, but the input ends at %s s: writing "
                        "frames %d-%d"),
                      start.c_str(), AskedTimeText(o.end_us).c_str(), end.c_str(), selection.first,
                      selection.last);
      }
      return Format(_("warning: frames %d-%d asked, but the input holds frames 0-%d: writing "
                      "frames %d-%d"),
                    o.first_frame, o.last_frame, last_frame, selection.first, selection.last);
    case SelectionFit::kPastTheEnd:
      if (o.has_times) {
        return Format(_("--start %s is past the end of the input, at %s s"), start.c_str(),
                      end.c_str());
      }
      if (o.last_frame == kToTheEnd) {
        return Format(_("frames from %d asked, but the input holds frames 0-%d"), o.first_frame,
                      last_frame);
      }
      return Format(_("frames %d-%d asked, but the input holds frames 0-%d"), o.first_frame,
                    o.last_frame, last_frame);
    case SelectionFit::kNoFrame:
      return Format(_("no frame starts from %s s and before %s s"), start.c_str(),
                    AskedTimeText(o.end_us).c_str());
  }
  return {};
}

std::string DescribeSelectedTimes(const Options &o, int rate, int scale,
                                  const Selection &selection) {
  if (!o.has_times) return {};
  return Format(_("%s-%s s of the input"), FrameTimeText(selection.first, rate, scale).c_str(),
                FrameTimeText(int64_t{selection.last} + 1, rate, scale).c_str());
}
