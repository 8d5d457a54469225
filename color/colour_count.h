// How long each colour of a clip is on screen: every opaque pixel of every
// frame counts once for each frame it shows, so a still background weighs
// as long as it stays. Only the pixels that change from one frame to the
// next cost any work, and a frame whose pixels are those of the frame
// before is told apart as such.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A colour and how many pixel-frames show it.
struct CountedColour {
  uint32_t colour;  // 0x00RRGGBB; with dropped bits, the lowest of its box
  uint64_t weight;
};

class ColourCount {
 public:
  // Counts the next frame: `count` pixels of B, G, R, A bytes, the same
  // number for every frame; those whose alpha is at most `threshold` are
  // not counted. False when every pixel's B, G, R and A are those of the
  // frame before (never for the first). Throws std::bad_alloc when memory
  // runs out.
  bool AddFrame(const uint8_t *pixels, size_t count, int threshold);

  // Every colour counted, once the last frame is in. Where a clip has more
  // colours than are counted exactly (kMostColours), each channel loses
  // its lowest bits, as many as `DroppedBits` says, and a colour stands for
  // its box of 2^bits values per channel.
  std::vector<CountedColour> Colours();
  int DroppedBits() const { return dropped_bits_; }

  static constexpr size_t kMostColours = size_t{1} << 20;

 private:
  void Add(uint32_t colour, uint64_t frames);
  void Grow();
  void Rethreshold(int threshold);
  void CountShown();

  uint32_t frames_ = 0;
  int threshold_ = 0;            // the frame before's
  std::vector<uint32_t> shown_;  // by pixel: its B, G, R, A in the frame before
  std::vector<uint32_t> since_;  // by pixel: the frame it has shown its colour since
  // Open addressing: weight << 24 | colour, 0 for an empty slot.
  std::vector<uint64_t> slots_;
  size_t used_ = 0;
  int dropped_bits_ = 0;
};
