// How a stored picture is turned to be shown upright, as its stream's
// display matrix says: a quarter, half or three-quarter turn, and a mirror.
#pragma once

#include <cstddef>
#include <cstdint>

// Pixel (x, y) of the upright picture is stored pixel (x, y), or (y, x) when
// `transpose`, counted from the stored picture's right edge when `from_right`
// and from its bottom when `from_bottom`. All false: shown as stored.
struct PictureTurn {
  bool transpose = false;
  bool from_right = false;
  bool from_bottom = false;
};

// The turn a display matrix (nine 16.16 and 2.30 values, as FFmpeg and
// ISO 14496-12 lay it out) makes; none for a matrix that is no multiple of a
// quarter turn, with or without a mirror.
PictureTurn TurnOfDisplayMatrix(const int32_t matrix[9]);

// The turn as a player shows it: clockwise by *degrees (0, 90, 180 or 270)
// after a mirror left to right when *mirrored.
void DescribeTurn(const PictureTurn &turn, int *degrees, bool *mirrored);

// The size of the upright picture of a stored one of width x height.
void UprightSize(const PictureTurn &turn, int width, int height, int *upright_width,
                 int *upright_height);

// Copies a stored picture of width x height B, G, R, A pixels, whose rows
// start `from_stride` bytes apart at `from` (its top row), upright into rows
// that start at `top`, each `stride` bytes after the one above it (negative:
// upward in memory). Only the pixels themselves are read and written.
void CopyTurned(const uint8_t *from, ptrdiff_t from_stride, int width, int height,
                const PictureTurn &turn, uint8_t *top, ptrdiff_t stride);
