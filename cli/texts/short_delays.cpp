#include "cli/texts/short_delays.h"

#include <cstdint>
#include <cstdio>
#include <numeric>

#include "cli/texts/report.h"
#include "reader/timeline_rate.h"
#include "language/translation.h"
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
  // TRANSLATORS: ordinal numbers, as in "every 3rd picture"; a language
  // without such endings keeps the number alone ("%lld").
  const char *format = k % 10 == 1 && k % 100 != 11   ? _("%lldst")
                       : k % 10 == 2 && k % 100 != 12 ? _("%lldnd")
                       : k % 10 == 3 && k % 100 != 13 ? _("%lldrd")
                                                      : _("%lldth");
  return Format(format, static_cast<long long>(k));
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
  const std::string shown = WriteDecimal(rate, scale);
  if (!sequence) {
    return Format(_("at %s frames per second some delays are under 2 hundredths of a second, "
                    "which browsers show for about 0.1 s; --rate %s gives a GIF that plays at "
                    "its speed"),
                  shown.c_str(), slower.c_str());
  }
  // --rate times a sequence's pictures one frame each: none can be skipped.
  const int64_t k = PicturesPerFrame(rate, scale);
  if (k == 2) {
    return Format(_("at %s frames per second some delays are under 2 hundredths of a second, "
                    "which browsers show for about 0.1 s; to keep this speed, every other "
                    "picture of the image sequence must go: copy every %s picture to a "
                    "sequence of its own and give that --rate %s"),
                  shown.c_str(), Ordinal(k).c_str(), slower.c_str());
  }
  return Format(_("at %s frames per second some delays are under 2 hundredths of a second, "
                  "which browsers show for about 0.1 s; to keep this speed, all but every %s "
                  "picture of the image sequence must go: copy every %s picture to a sequence "
                  "of its own and give that --rate %s"),
                shown.c_str(), Ordinal(k).c_str(), Ordinal(k).c_str(), slower.c_str());
}

void WarnOfShortDelays(int rate, int scale, bool sequence) {
  const std::string warning = DescribeShortDelays(rate, scale, sequence);
  if (!warning.empty()) Tell(warning);
}
