// Error diffusion onto the six-level colour cube, in place in a frame buffer.
#pragma once

#include <cstdint>

class PaletteSearch;

// The two kernels the error is spread with.
enum class DiffusionKernel {
  kFull,   // Jarvis-Judice-Ninke, weights over 48
  kLight,  // Floyd-Steinberg, weights over 16
};

// The kernel a mode (the light-kernel setting's value) selects: exactly 1 is
// the light kernel, and every other value, 0 or not, the full one.
constexpr DiffusionKernel KernelForMode(int mode) {
  return mode == 1 ? DiffusionKernel::kLight : DiffusionKernel::kFull;
}

// Snaps every pixel's red, green and blue of the w x h frame (B, G, R, A
// bytes, rows in memory order) to 0, 51, ..., 255 and spreads each channel's
// rounding error to pixels not yet visited, with the kernel KernelForMode
// picks for `mode`. Rows alternate
// direction (serpentine) so the error does not drift to one side. Alpha is
// neither read nor changed; transparent pixels pass their error on too.
void DiffuseError(uint8_t *pixels, int width, int height, int mode);

// DiffuseError's kernels, in its order, onto a palette chosen for the clip:
// each pixel takes the colour of the entry of `onto` nearest to it
// (PaletteSearch's rule) and each channel's error from it is spread as
// DiffuseError spreads it, clamped at each addition. Errors here reach
// 255, so the full kernel's two corner taps, which round to nothing onto
// the cube, count too.
void DiffuseOntoPalette(uint8_t *pixels, int width, int height, int mode,
                        const PaletteSearch &onto);

// Adds the shares to the red, green and blue of pixel (x, y), each clamped to
// 0..255 at once; a pixel outside the frame is left alone.
void AddErrorShare(uint8_t *pixels, int width, int height, int x, int y, int share_r, int share_g,
                   int share_b);
