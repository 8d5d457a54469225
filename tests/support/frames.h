// Small frame buffers built in code: B, G, R, A bytes, rows bottom-up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

struct TestFrame {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> bytes;

  TestFrame(int w, int h) : width(w), height(h), bytes(size_t(w) * h * 4, 0) {}

  // (x, memory_row): memory row 0 is the bottom row of the picture.
  void Set(int x, int memory_row, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    uint8_t *p = &bytes[(size_t(memory_row) * width + x) * 4];
    p[0] = b;
    p[1] = g;
    p[2] = r;
    p[3] = a;
  }

  static TestFrame Random(int w, int h, unsigned seed) {
    TestFrame f(w, h);
    std::mt19937 random(seed);
    for (uint8_t &b : f.bytes) b = static_cast<uint8_t>(random());
    return f;
  }
};
