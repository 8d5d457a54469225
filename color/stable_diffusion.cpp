#include "color/stable_diffusion.h"

#include <cstring>
#include <new>

#include "color/diffuse.h"

namespace {

uint32_t PixelAt(const uint8_t *bytes, size_t i) {
  uint32_t value;
  std::memcpy(&value, bytes + 4 * i, sizeof value);
  return value;
}

}  // namespace

bool DiffuseStable(StableDiffusion *state, uint8_t *pixels, int width, int height, int mode,
                   const PaletteSearch *onto) {
  if (!pixels || width <= 0 || height <= 0) return true;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  const bool follows = state->holding && state->width == width && state->height == height &&
                       KernelForMode(state->mode) == KernelForMode(mode);
  try {
    state->source.resize(4 * count);
    state->result.resize(4 * count);
    state->still.resize(count);
  } catch (const std::bad_alloc &) {
    ForgetStable(state);
    return false;
  }
  uint8_t *source = state->source.data();
  uint8_t *result = state->result.data();
  uint8_t *still = state->still.data();
  for (size_t i = 0; i < count; ++i) {
    still[i] = follows && PixelAt(pixels, i) == PixelAt(source, i);
  }
  std::memcpy(source, pixels, 4 * count);
  if (onto) {
    DiffuseOntoPalette(pixels, width, height, mode, *onto);
  } else {
    DiffuseError(pixels, width, height, mode);
  }
  for (size_t i = 0; i < count; ++i) {
    uint8_t *from = still[i] ? result : pixels;
    uint8_t *to = still[i] ? pixels : result;
    std::memcpy(to + 4 * i, from + 4 * i, 4);
  }
  state->width = width;
  state->height = height;
  state->mode = mode;
  state->holding = true;
  return true;
}

void ForgetStable(StableDiffusion *state) {
  state->holding = false;
  // Clearing alone would keep the capacity, hence the shrink requests.
  state->source.clear();
  state->source.shrink_to_fit();
  state->result.clear();
  state->result.shrink_to_fit();
  state->still.clear();
  state->still.shrink_to_fit();
}
