#include "export/gif_timing.h"

#include "gif/gif_format.h"

GifTiming NormaliseTiming(int32_t rate, int32_t scale) {
  int64_t r = rate;
  int64_t s = scale;
  if (r > kMaxTimingRate) {
    if (s % 10000 == 0 && r % 10000 == 0) {
      s /= 10000;
      r /= 10000;
    }
    while (r > kMaxTimingRate) {
      s = (s + 9) / 10;
      r = (r + 9) / 10;
    }
  }
  return GifTiming{r, s};
}

int64_t FrameDelay(const GifTiming &timing, int64_t k) {
  if (timing.rate <= 0 || timing.scale <= 0 || k < 0) return 0;
  // With scale * 100 = whole * rate + part, t(k) = (k + 1) * whole +
  // floor((k + 1) * part / rate), and part < rate <= kMaxTimingRate keeps it small.
  const int64_t whole = timing.scale * 100 / timing.rate;
  const int64_t part = timing.scale * 100 % timing.rate;
  return whole + (k + 1) * part / timing.rate - k * part / timing.rate;
}

uint16_t ClampDelay(int64_t delay_cs) {
  if (delay_cs < 0) return 0;
  return delay_cs > gif::kMaxDelayCs ? gif::kMaxDelayCs : static_cast<uint16_t>(delay_cs);
}
