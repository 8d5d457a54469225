// The values the command line's options take, each parsed from its text.
#pragma once

#include <cstdint>

#include "reader/picture_filter.h"

enum class Dither { kNone, kLight, kFull };

// A last frame of --frames that stands for the file's last frame.
constexpr int kToTheEnd = -1;

// A whole number from `low` to `high` written with digits alone, after a
// '-' for one below 0: no sign or space before it, nothing after it.
bool ParseInt(const char *text, long low, long high, int *value);

// A count of bytes: digits, then at most one of k, M, G or T (10^3, 10^6,
// 10^9, 10^12, as file managers count; in either case), and a B after it if
// wanted. From 1 byte to 2^62.
bool ParseBytes(const char *text, int64_t *bytes);

// "S-E" with 0 <= S <= E, "S" (that frame alone), "S-" (from S to the last
// frame, *last = kToTheEnd) or "-E" (from the first frame to E).
bool ParseFrames(const char *text, int *first, int *last);

// The --dither modes, with the kernels' own names, in any case.
bool ParseDither(const char *text, Dither *dither);

// Parses a frame rate written as N, N/D or a decimal into *rate / *scale,
// reduced; the decimals of the NTSC rates (29.97, 23.976, 59.94, ...) are
// their exact N x 1000/1001. False for anything else, or a rate that is not
// positive.
bool ParseRate(const char *text, int *rate, int *scale);

// Parses a time as the ffmpeg tool writes it, seconds with a fraction
// ("1.5") or [HH:]MM:SS[.frac] ("01:02.5"), into *us microseconds. False
// for anything else, or a time below 0.
bool ParseTime(const char *text, int64_t *us);

// Parses --key's COLOR[:SIMILARITY[:BLEND]]: COLOR as #RRGGBB, 0xRRGGBB or
// RRGGBB, SIMILARITY from 0.01 to 1 and BLEND from 0 to 1, each a decimal;
// those not given keep their values in *key.
bool ParseKey(const char *text, ColorKey *key);

// "WxH" (or "WXH"), each side a whole number from 1 to `max_side`.
bool ParseSize(const char *text, int max_side, int *width, int *height);
