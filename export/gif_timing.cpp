#include "export/gif_timing.h"

GifTiming NormaliseTiming(int32_t rate, int32_t scale) {
  int64_t r = rate;
  int64_t s = scale;
  if (r > 65535) {
    if (s % 10000 == 0 && r % 10000 == 0) {
      s /= 10000;
      r /= 10000;
    }
    while (r > 65535) {
      s = (s + 9) / 10;
      r = (r + 9) / 10;
    }
  }
  return GifTiming{r, s};
}

int64_t FrameDelay(const GifTiming &timing, int64_t k) {
  if (timing.rate <= 0 || timing.scale <= 0 || k < 0) return 0;
  // With scale * 100 = whole * rate + part, t(k) = (k + 1) * whole +
  // floor((k + 1) * part / rate), and part < rate <= 65535 keeps it small.
  const int64_t whole = timing.scale * 100 / timing.rate;
  const int64_t part = timing.scale * 100 % timing.rate;
  return whole + (k + 1) * part / timing.rate - k * part / timing.rate;
}

uint16_t ClampDelay(int64_t delay_cs) {
  if (delay_cs < 0) return 0;
  return delay_cs > 65535 ? 65535 : static_cast<uint16_t>(delay_cs);
}
