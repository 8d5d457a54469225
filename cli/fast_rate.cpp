#include "cli/fast_rate.h"

#include <cstdint>
#include <cstdio>
#include <numeric>

#include "cli/source_rate.h"
#include "export/gif_timing.h"

namespace {

std::string WriteFraction(int64_t num, int64_t den) {
  const int64_t common = std::gcd(num, den);
  num /= common;
  den /= common;
  return den == 1 ? std::to_string(num) : std::to_string(num) + "/" + std::to_string(den);
}

// The rate in decimals, for reading: 59.94, 1000.
std::string WriteDecimal(int rate, int scale) {
  if (rate % scale == 0) return std::to_string(rate / scale);
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", static_cast<double>(rate) / scale);
  std::string written = text;
  while (written.back() == '0') written.pop_back();
  return written;
}

// The smallest k that brings rate / (k x scale) to the fastest rate
// browsers play or below.
int64_t PicturesPerFrame(int rate, int scale) {
  const int64_t limit = kFastestPlayedRate * scale;
  return (rate + limit - 1) / limit;
}

// 2nd, 3rd, 4th, ..., 21st.
std::string Ordinal(int64_t k) {
  const char *suffix = k % 10 == 1 && k % 100 != 11   ? "st"
                       : k % 10 == 2 && k % 100 != 12 ? "nd"
                       : k % 10 == 3 && k % 100 != 13 ? "rd"
                                                      : "th";
  return std::to_string(k) + suffix;
}

}  // namespace

std::string SuggestSlowerRate(int rate, int scale) {
  const FrameRate slower{rate, PicturesPerFrame(rate, scale) * scale};
  FrameRate standard{};
  if (FindStandardRate(slower, &standard)) return WriteFraction(standard.rate, standard.scale);
  return WriteFraction(slower.rate, slower.scale);
}

std::string DescribeShortDelays(int rate, int scale, bool sequence) {
  if (rate <= 0 || scale <= 0) return {};
  // The first delay is the shortest: every other one is it or one more.
  if (FrameDelay(NormaliseTiming(rate, scale), 0) >= 2) return {};
  const std::string slower = SuggestSlowerRate(rate, scale);
  const std::string shown = "at " + WriteDecimal(rate, scale) +
                            " frames per second some delays are under 2 hundredths of a second, "
                            "which browsers show for about 0.1 s; ";
  if (!sequence) return shown + "--rate " + slower + " gives a GIF that plays at its speed";
  // --rate times a sequence's pictures one frame each: none can be skipped.
  const int64_t k = PicturesPerFrame(rate, scale);
  const std::string every = "every " + Ordinal(k) + " picture";
  return shown + "to keep this speed, " + (k == 2 ? "every other picture" : "all but " + every) +
         " of the image sequence must go: copy " + every +
         " to a sequence of its own and give that --rate " + slower;
}

void WarnOfShortDelays(int rate, int scale, bool sequence) {
  const std::string warning = DescribeShortDelays(rate, scale, sequence);
  if (!warning.empty()) std::fprintf(stderr, "vantrel: %s\n", warning.c_str());
}
