#include "cli/options/option_values.h"

#include <strings.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" {
#include <libavutil/parseutils.h>
#include <libavutil/rational.h>
}

namespace {

// Digits only, at least one, as a whole number up to `limit`.
bool ParseDigits(const char *begin, const char *end, uint64_t limit, uint64_t *value) {
  if (begin == end) return false;
  uint64_t v = 0;
  for (const char *c = begin; c < end; ++c) {
    if (*c < '0' || *c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(*c - '0');
    if (v > limit) return false;
  }
  *value = v;
  return true;
}

// *rate / *scale = num / den, reduced, or the nearest fraction that fits in
// an int when none equal to it does.
bool ReduceRate(uint64_t num, uint64_t den, int *rate, int *scale) {
  if (num == 0 || den == 0) return false;
  int r = 0;
  int s = 0;
  av_reduce(&r, &s, static_cast<int64_t>(num), static_cast<int64_t>(den), INT_MAX);
  if (r <= 0 || s <= 0) return false;
  *rate = r;
  *scale = s;
  return true;
}

// A decimal from `low` to `high`, written with digits and at most one point.
bool ParseDecimal(const std::string &text, double low, double high, double *value) {
  if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) return false;
  char *end = nullptr;
  const double parsed = std::strtod(text.c_str(), &end);
  if (*end != '\0' || !(parsed >= low && parsed <= high)) return false;
  *value = parsed;
  return true;
}

}  // namespace

bool ParseInt(const char *text, long low, long high, int *value) {
  if (!text) return false;
  const bool negative = *text == '-';
  const char *digits = text + (negative ? 1 : 0);
  uint64_t magnitude = 0;
  if (!ParseDigits(digits, digits + std::strlen(digits), uint64_t{1} << 40, &magnitude)) {
    return false;
  }
  const long parsed = negative ? -static_cast<long>(magnitude) : static_cast<long>(magnitude);
  if (parsed < low || parsed > high) return false;
  *value = static_cast<int>(parsed);
  return true;
}

bool ParseBytes(const char *text, int64_t *bytes) {
  if (!text) return false;
  const char *end = text + std::strlen(text);
  if (end > text && (end[-1] == 'B' || end[-1] == 'b')) --end;
  uint64_t unit = 1;
  if (end > text) {
    switch (end[-1]) {
      case 'k':
      case 'K': unit = 1'000; break;
      case 'm':
      case 'M': unit = 1'000'000; break;
      case 'g':
      case 'G': unit = 1'000'000'000; break;
      case 't':
      case 'T': unit = 1'000'000'000'000; break;
      default: break;
    }
    if (unit != 1) --end;
  }
  constexpr uint64_t kMost = uint64_t{1} << 62;
  uint64_t count = 0;
  if (!ParseDigits(text, end, kMost, &count) || count == 0 || count > kMost / unit) return false;
  *bytes = static_cast<int64_t>(count * unit);
  return true;
}

bool ParseFrames(const char *text, int *first, int *last) {
  const char *dash = std::strchr(text, '-');
  if (!dash) return ParseInt(text, 0, INT_MAX, first) && (*last = *first, true);
  const std::string head(text, dash - text);
  const char *tail = dash + 1;
  if (head.empty() && !*tail) return false;
  if (head.empty()) {
    *first = 0;
  } else if (!ParseInt(head.c_str(), 0, INT_MAX, first)) {
    return false;
  }
  if (!*tail) {
    *last = kToTheEnd;
    return true;
  }
  return ParseInt(tail, 0, INT_MAX, last) && *first <= *last;
}

bool ParseDither(const char *text, Dither *dither) {
  struct Name {
    const char *name;
    Dither dither;
  };
  constexpr Name kNames[] = {{"none", Dither::kNone},
                             {"light", Dither::kLight},
                             {"fs", Dither::kLight},
                             {"full", Dither::kFull},
                             {"jjn", Dither::kFull}};
  for (const Name &n : kNames) {
    if (strcasecmp(text, n.name) == 0) {
      *dither = n.dither;
      return true;
    }
  }
  return false;
}

bool ParseRate(const char *text, int *rate, int *scale) {
  if (!text) return false;
  const char *end = text + std::strlen(text);
  const char *slash = std::strchr(text, '/');
  uint64_t num = 0;
  uint64_t den = 0;
  if (slash) {
    return ParseDigits(text, slash, INT_MAX, &num) && ParseDigits(slash + 1, end, INT_MAX, &den) &&
           ReduceRate(num, den, rate, scale);
  }
  const char *point = std::strchr(text, '.');
  if (!point) return ParseDigits(text, end, INT_MAX, &num) && ReduceRate(num, 1, rate, scale);

  // A decimal: at most nine places, which any rate needs.
  uint64_t whole = 0;
  uint64_t part = 0;
  const int places = static_cast<int>(end - point - 1);
  if (places < 1 || places > 9 || !ParseDigits(text, point, INT_MAX, &whole) ||
      !ParseDigits(point + 1, end, UINT64_MAX / 10, &part)) {
    return false;
  }
  den = 1;
  for (int i = 0; i < places; ++i) den *= 10;
  num = whole * den + part;
  // N x 1000/1001 written to these places, for a whole N: the NTSC rate.
  if (part != 0) {
    const __int128 n =
        (__int128{num} * 1001 * 2 + __int128{den} * 1000) / (__int128{den} * 1000 * 2);
    const __int128 written = (n * 1000 * den * 2 + 1001) / (__int128{1001} * 2);
    if (n >= 1 && n <= INT_MAX / 1000 && written == num) {
      return ReduceRate(static_cast<uint64_t>(n) * 1000, 1001, rate, scale);
    }
  }
  return ReduceRate(num, den, rate, scale);
}

bool ParseTime(const char *text, int64_t *us) {
  // FFmpeg's own reading of a duration, less its signs and unit suffixes.
  if (!text || !*text || std::strspn(text, "0123456789:.") != std::strlen(text)) return false;
  int64_t parsed = 0;
  if (av_parse_time(&parsed, text, 1) < 0 || parsed < 0) return false;
  *us = parsed;
  return true;
}

bool ParseKey(const char *text, ColorKey *key) {
  if (!text) return false;
  const std::string all = text;
  const size_t colon = all.find(':');
  std::string color = all.substr(0, colon);
  if (color.rfind('#', 0) == 0) {
    color.erase(0, 1);
  } else if (color.rfind("0x", 0) == 0 || color.rfind("0X", 0) == 0) {
    color.erase(0, 2);
  }
  if (color.size() != 6 || color.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
    return false;
  }
  ColorKey parsed = *key;
  parsed.rgb = static_cast<uint32_t>(std::strtoul(color.c_str(), nullptr, 16));
  if (colon != std::string::npos) {
    const std::string rest = all.substr(colon + 1);
    const size_t second = rest.find(':');
    if (!ParseDecimal(rest.substr(0, second), 0.01, 1, &parsed.similarity)) return false;
    if (second != std::string::npos &&
        !ParseDecimal(rest.substr(second + 1), 0, 1, &parsed.blend)) {
      return false;
    }
  }
  parsed.on = true;
  *key = parsed;
  return true;
}

bool ParseSize(const char *text, int max_side, int *width, int *height) {
  if (!text) return false;
  const char *x = std::strpbrk(text, "xX");
  if (!x) return false;
  const std::string head(text, x - text);
  return ParseInt(head.c_str(), 1, max_side, width) && ParseInt(x + 1, 1, max_side, height);
}
