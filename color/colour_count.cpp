#include "color/colour_count.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kNoColour = 0xFFFFFFFFu;  // transparent: not counted
constexpr int kWeightShift = 24;
constexpr uint64_t kColourMask = (uint64_t{1} << kWeightShift) - 1;
constexpr uint64_t kMostWeight = (uint64_t{1} << (64 - kWeightShift)) - 1;
constexpr size_t kFirstSlots = size_t{1} << 12;

inline size_t Slot(uint32_t colour, size_t mask) {
  return static_cast<size_t>((colour * 0x9E3779B1u) >> 8) & mask;
}

// The colour with `bits` lowest bits of each channel dropped.
inline uint32_t Coarse(uint32_t colour, int bits) {
  const uint32_t keep = (0xFFu << bits) & 0xFFu;
  return colour & (keep << 16 | keep << 8 | keep);
}

}  // namespace

void ColourCount::Add(uint32_t colour, uint64_t frames) {
  if (colour == kNoColour || frames == 0) return;
  if (slots_.empty()) slots_.assign(kFirstSlots, 0);
  colour = Coarse(colour, dropped_bits_);
  const size_t mask = slots_.size() - 1;
  for (size_t at = Slot(colour, mask);; at = (at + 1) & mask) {
    uint64_t &slot = slots_[at];
    if (slot == 0) {
      slot = std::min(frames, kMostWeight) << kWeightShift | colour;
      if (++used_ * 2 > slots_.size()) Grow();
      return;
    }
    if ((slot & kColourMask) == colour) {
      const uint64_t weight = std::min((slot >> kWeightShift) + frames, kMostWeight);
      slot = weight << kWeightShift | colour;
      return;
    }
  }
}

// Twice the slots, or, at kMostColours colours, one bit less of each
// channel, the colours that then fall together added up.
void ColourCount::Grow() {
  std::vector<uint64_t> old;
  old.swap(slots_);
  if (used_ >= kMostColours) ++dropped_bits_;
  slots_.assign(used_ >= kMostColours ? old.size() : 2 * old.size(), 0);
  used_ = 0;
  for (uint64_t slot : old) {
    if (slot) Add(static_cast<uint32_t>(slot & kColourMask), slot >> kWeightShift);
  }
}

void ColourCount::AddFrame(const uint8_t *pixels, size_t count, int threshold) {
  if (shown_.size() != count) {
    shown_.assign(count, kNoColour);
    since_.assign(count, frames_);
  }
  for (size_t i = 0; i < count; ++i, pixels += 4) {
    uint32_t bgra;
    std::memcpy(&bgra, pixels, 4);
    const uint32_t colour = pixels[3] > threshold ? bgra & 0xFFFFFF : kNoColour;
    if (colour == shown_[i]) continue;
    // A run of pixels that change alike is counted once.
    size_t end = i + 1;
    const uint32_t was = shown_[i], from = since_[i];
    while (end < count && shown_[end] == was && since_[end] == from) {
      uint32_t next;
      std::memcpy(&next, pixels + 4 * (end - i), 4);
      if ((pixels[4 * (end - i) + 3] > threshold ? next & 0xFFFFFF : kNoColour) != colour) break;
      ++end;
    }
    Add(was, uint64_t{frames_ - from} * (end - i));
    std::fill(shown_.begin() + i, shown_.begin() + end, colour);
    std::fill(since_.begin() + i, since_.begin() + end, frames_);
    pixels += 4 * (end - 1 - i);
    i = end - 1;
  }
  ++frames_;
}

std::vector<CountedColour> ColourCount::Colours() {
  for (size_t i = 0; i < shown_.size(); ++i) {
    Add(shown_[i], frames_ - since_[i]);
    since_[i] = frames_;
  }
  std::vector<CountedColour> colours;
  colours.reserve(used_);
  for (uint64_t slot : slots_) {
    if (slot) colours.push_back({static_cast<uint32_t>(slot & kColourMask), slot >> kWeightShift});
  }
  std::sort(colours.begin(), colours.end(),
            [](const CountedColour &a, const CountedColour &b) { return a.colour < b.colour; });
  return colours;
}
