// Decodes a whole animated GIF with giflib (Linux only): every frame's
// indices and graphic control values, and the loop count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct DecodedFrame {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> indices;  // rows top-down
  bool has_control = false;      // a graphic control block precedes the image
  int delay_cs = -1;
  int disposal = -1;
  int transparent_index = -1;  // -1: transparency off
};

struct DecodedAnimation {
  int width = 0;
  int height = 0;
  int loop_count = -1;            // -1: no loop block
  std::vector<uint32_t> colours;  // global colour table as 0xRRGGBB; empty: none
  std::vector<DecodedFrame> frames;
};

// False with a reason in *error when giflib cannot read the file.
bool DecodeAnimation(const uint8_t *data, size_t size, DecodedAnimation *animation,
                     std::string *error);
