// Error diffusion that keeps still areas still from frame to frame: where a
// pixel's source is what it was in the frame before, the pixel keeps what
// the diffusion made of it then, so the dither pattern of a still area does
// not change when something else in the frame moves.
#pragma once

#include <cstdint>
#include <vector>

class PaletteSearch;

// What the frame before left, for the next: its source as the host handed it
// over and its diffused result. Empty until a frame is diffused.
struct StableDiffusion {
  int width = 0;
  int height = 0;
  int mode = 0;  // the light-kernel setting the result was made with
  bool holding = false;
  std::vector<uint8_t> source;  // B, G, R, A, as the frame buffer
  std::vector<uint8_t> result;
  std::vector<uint8_t> still;  // by pixel: 1 where the source is unchanged
};

// Diffuses the w x h frame in place as DiffuseError does with `mode`, then
// writes the previous frame's result wherever the pixel's B, G, R and A are
// the previous frame's, and keeps this frame's source and result for the
// next. A kept pixel's error is still the one its source makes, carried on
// as DiffuseError carries it, so every pixel whose source changed comes out
// exactly as DiffuseError makes it, and where every pixel changes this is
// DiffuseError. The previous frame counts only when it was diffused this
// way, at this size, with the same kernel. With `onto`, the diffusion is
// DiffuseOntoPalette's onto that palette, the same for every frame. False,
// with the frame untouched and nothing kept, when memory runs out.
bool DiffuseStable(StableDiffusion *state, uint8_t *pixels, int width, int height, int mode,
                   const PaletteSearch *onto = nullptr);

// The next frame has no frame before it: after one diffused otherwise, or
// not at all.
void ForgetStable(StableDiffusion *state);
