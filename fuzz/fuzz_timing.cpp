// The timing on arbitrary rates and scales: never a division by zero or an
// overflow, delays never negative, and their running sum never drifts from
// the cumulative time.
#include <cstdlib>
#include <cstring>

#include "export/gif_timing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 12) return 0;
  int32_t rate, scale;
  uint32_t first_k;
  std::memcpy(&rate, data, 4);
  std::memcpy(&scale, data + 4, 4);
  std::memcpy(&first_k, data + 8, 4);
  if (rate <= 0 || scale <= 0) return 0;  // refused before the timing is used
  const GifTiming timing = NormaliseTiming(rate, scale);
  if (timing.rate <= 0 || timing.rate > 65535 || timing.scale <= 0) std::abort();
  // Delays 0..k add up to floor((k + 1) * scale * 100 / rate).
  const __int128 per_frame = static_cast<__int128>(timing.scale) * 100;
  const int64_t start = first_k;
  __int128 sum = start == 0 ? 0 : per_frame * start / timing.rate;
  for (int64_t k = start; k < start + 64; ++k) {
    const int64_t delay = FrameDelay(timing, k);
    if (delay < 0) std::abort();
    sum += delay;
    if (sum != per_frame * (k + 1) / timing.rate) std::abort();
    const uint16_t written = ClampDelay(delay);
    if (written != (delay > 65535 ? 65535 : delay)) std::abort();
  }
  return 0;
}
