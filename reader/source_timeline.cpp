#include "reader/source_timeline.h"

extern "C" {
#include <libavutil/parseutils.h>
}

#include <algorithm>
#include <climits>
#include <cstring>
#include <numeric>

namespace {

bool IsValid(AVRational r) { return r.num > 0 && r.den > 0; }

// How long the header of the file says the stream lasts, in its time base;
// 0 when it does not say. An AVI stream header counts the stream's chunks,
// one tick each; a QuickTime track header gives the track's length; a
// Matroska file keeps each track's length as a tag beside the file's own.
// Other inputs (lists, image sequences, streams) have no such header, and
// the length of a file holding other streams that may last longer tells
// nothing.
int64_t AnnouncedDuration(const AVFormatContext *format, const AVStream *stream) {
  const char *name = format->iformat->name;
  if (std::strcmp(name, "avi") == 0) return std::max<int64_t>(stream->nb_frames, 0);
  if (std::strcmp(name, "mov,mp4,m4a,3gp,3g2,mj2") == 0) {
    return stream->duration != AV_NOPTS_VALUE ? std::max<int64_t>(stream->duration, 0) : 0;
  }
  if (std::strcmp(name, "matroska,webm") != 0) return 0;
  const AVDictionaryEntry *tag = av_dict_get(stream->metadata, "DURATION", nullptr, 0);
  int64_t microseconds = 0;
  if (tag && av_parse_time(&microseconds, tag->value, 1) == 0 && microseconds > 0) {
    return av_rescale_q(microseconds, AV_TIME_BASE_Q, stream->time_base);
  }
  if (format->nb_streams == 1 && format->duration > 0) {
    return av_rescale_q(format->duration, AV_TIME_BASE_Q, stream->time_base);
  }
  return 0;
}

int ClampFrames(int64_t frames) {
  return static_cast<int>(std::clamp<int64_t>(frames, 0, INT_MAX));
}

}  // namespace

bool IsImageSequence(const AVFormatContext *format) {
  const char *name = format->iformat->name;
  const size_t length = std::strlen(name);
  return std::strcmp(name, "image2") == 0 ||
         (length > 5 && std::strcmp(name + length - 5, "_pipe") == 0);
}

AVRational NominalRate(const AVStream *stream) {
  if (IsValid(stream->r_frame_rate)) return stream->r_frame_rate;
  if (IsValid(stream->avg_frame_rate)) return stream->avg_frame_rate;
  return AVRational{0, 1};
}

SourceTimeline BuildSourceTimeline(const AVFormatContext *format, const AVStream *stream,
                                   const PictureCount &count, FrameRate chosen) {
  SourceTimeline timeline;
  const AVRational nominal = NominalRate(stream);
  const bool has_choice = FitRate(chosen, &chosen);
  const bool sequence = has_choice && IsImageSequence(format);
  AVRational unit = stream->time_base;
  int64_t first = 0;
  int64_t end = count.pictures;
  if (count.pts.empty() || sequence) {
    unit = sequence ? AVRational{static_cast<int>(chosen.scale), static_cast<int>(chosen.rate)}
                    : AVRational{nominal.den, nominal.num};
    timeline.numbered_times.resize(count.pictures);
    std::iota(timeline.numbered_times.begin(), timeline.numbered_times.end(), int64_t{0});
  } else {
    first = count.pts.front();
    end = count.end;
  }
  const std::vector<int64_t> &times =
      count.pts.empty() || sequence ? timeline.numbered_times : count.pts;
  FrameRate rate = has_choice ? chosen : FrameRate{nominal.num, nominal.den};
  if (!has_choice && IsValid(unit)) {
    rate = ChooseDefaultRate(PictureTimes{unit.num, unit.den, &times, end}, rate);
  }
  if (!has_choice) FitRate(rate, &rate);
  timeline.rate = rate;
  if (!IsValid(unit) || rate.rate <= 0 || rate.scale <= 0) {
    timeline.frame_count = count.pictures;
    return timeline;
  }
  timeline.clock = TimelineClock{unit.num, unit.den, rate.rate, rate.scale};
  timeline.frame_count = ClampFrames(CountTimelineFrames(timeline.clock, first, end));
  const int64_t announced = AnnouncedDuration(format, stream);
  if (announced > 0) {
    const TimelineClock own{stream->time_base.num, stream->time_base.den, rate.rate, rate.scale};
    timeline.announced_frames = ClampFrames(CountTimelineFrames(own, 0, announced));
  }
  return timeline;
}

int PictureAt(const SourceTimeline &timeline, const PictureCount &count, int n) {
  if (timeline.clock.rate <= 0) return n;
  const std::vector<int64_t> &times =
      timeline.numbered_times.empty() ? count.pts : timeline.numbered_times;
  return FindPictureAt(timeline.clock, times, n);
}
