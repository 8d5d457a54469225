// Decodes encoder output with a decoder that is not the encoder: giflib on
// Linux, the platform's own GDI+ decoder on Windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct DecodedImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> indices;  // rows top-down
};

// The first image's palette indices; false with a reason in *error.
bool DecodeFirstImage(const uint8_t *data, size_t size, DecodedImage *image, std::string *error);
