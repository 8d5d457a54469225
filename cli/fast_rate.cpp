#include "cli/fast_rate.h"

#include <cstdint>
#include <cstdio>
#include <numeric>

#include "export/gif_timing.h"

namespace {

constexpr int64_t kSlowestBrowserRate = 50;  // frames per second: 2 hundredths each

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

}  // namespace

std::string SuggestSlowerRate(int rate, int scale) {
  const int64_t limit = kSlowestBrowserRate * scale;
  const int64_t k = (rate + limit - 1) / limit;
  return WriteFraction(rate, k * scale);
}

std::string DescribeShortDelays(int rate, int scale) {
  if (rate <= 0 || scale <= 0) return {};
  // The first delay is the shortest: every other one is it or one more.
  if (FrameDelay(NormaliseTiming(rate, scale), 0) >= 2) return {};
  return "at " + WriteDecimal(rate, scale) +
         " frames per second some delays are under 2 hundredths of a second, which "
         "browsers show for about 0.1 s; --rate " + SuggestSlowerRate(rate, scale) +
         " gives a GIF that plays at its speed";
}

void WarnOfShortDelays(int rate, int scale) {
  const std::string warning = DescribeShortDelays(rate, scale);
  if (!warning.empty()) std::fprintf(stderr, "vantrel: %s\n", warning.c_str());
}
