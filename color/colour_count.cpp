#include "color/colour_count.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "color/simd.h"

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

// The colour a pixel of B, G, R, A (as one little-endian word) shows.
inline uint32_t ColourOf(uint32_t bgra, int threshold) {
  return static_cast<int>(bgra >> 24) > threshold ? bgra & 0xFFFFFF : kNoColour;
}

inline uint32_t PixelAt(const uint8_t *pixels, size_t i) {
  uint32_t bgra;
  std::memcpy(&bgra, pixels + 4 * i, 4);
  return bgra;
}

// The first pixel from `i` on whose bytes differ from `shown`, or `count`:
// most pixels of most frames are those of the frame before.
size_t FirstChanged(const uint8_t *pixels, const uint32_t *shown, size_t i, size_t count) {
#if VANTREL_SSE2
  for (; i + 16 <= count; i += 16) {
    const uint8_t *p = pixels + 4 * i;
    auto same = [&](int k) {
      return _mm_cmpeq_epi32(
          _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + ptrdiff_t{16} * k)),
          _mm_loadu_si128(reinterpret_cast<const __m128i *>(shown + i + ptrdiff_t{4} * k)));
    };
    const __m128i all =
        _mm_and_si128(_mm_and_si128(same(0), same(1)), _mm_and_si128(same(2), same(3)));
    if (_mm_movemask_epi8(all) != 0xFFFF) break;
  }
#endif
  while (i < count && PixelAt(pixels, i) == shown[i]) ++i;
  return i;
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

// Every pixel's colour counted up to the frame now, as though each began
// to show it with this frame.
void ColourCount::CountShown() {
  for (size_t i = 0; i < shown_.size(); ++i) {
    Add(ColourOf(shown_[i], threshold_), frames_ - since_[i]);
    since_[i] = frames_;
  }
}

// A pixel that shows another colour under `threshold` than under the frame
// before's begins to show it with this frame.
void ColourCount::Rethreshold(int threshold) {
  for (size_t i = 0; i < shown_.size(); ++i) {
    const uint32_t was = ColourOf(shown_[i], threshold_);
    if (was == ColourOf(shown_[i], threshold)) continue;
    Add(was, frames_ - since_[i]);
    since_[i] = frames_;
  }
  threshold_ = threshold;
}

bool ColourCount::AddFrame(const uint8_t *pixels, size_t count, int threshold) {
  if (frames_ == 0 || shown_.size() != count) {
    CountShown();
    shown_.resize(count);
    std::memcpy(shown_.data(), pixels, 4 * count);
    since_.assign(count, frames_);
    threshold_ = threshold;
    ++frames_;
    return true;
  }
  if (threshold != threshold_) Rethreshold(threshold);
  bool changed = false;
  for (size_t i = FirstChanged(pixels, shown_.data(), 0, count); i < count;
       i = FirstChanged(pixels, shown_.data(), i, count)) {
    changed = true;
    const uint32_t was = ColourOf(shown_[i], threshold), from = since_[i];
    const uint32_t now_bgra = PixelAt(pixels, i), colour = ColourOf(now_bgra, threshold);
    shown_[i] = now_bgra;
    if (colour == was) {
      ++i;
      continue;
    }
    // A run of pixels that change alike is counted once.
    size_t end = i + 1;
    for (; end < count && since_[end] == from; ++end) {
      const uint32_t next = PixelAt(pixels, end);
      if (ColourOf(shown_[end], threshold) != was || ColourOf(next, threshold) != colour) break;
      shown_[end] = next;
    }
    Add(was, uint64_t{frames_ - from} * (end - i));
    std::fill(since_.begin() + i, since_.begin() + end, frames_);
    i = end;
  }
  ++frames_;
  return changed;
}

std::vector<CountedColour> ColourCount::Colours() {
  // The slots in use, and the pixels on screen now as runs of one colour
  // since one frame where they cannot take the count past kMostColours
  // (otherwise they are added to the slots first).
  const bool beside = used_ + shown_.size() <= kMostColours;
  if (!beside) CountShown();
  std::vector<uint64_t> words;
  words.reserve(used_ + (beside ? shown_.size() / 4 : 0));
  for (uint64_t slot : slots_) {
    if (slot) words.push_back(slot);
  }
  for (size_t i = 0, end, count = beside ? shown_.size() : 0; i < count; i = end) {
    const uint32_t colour = ColourOf(shown_[i], threshold_), from = since_[i];
    for (end = i + 1; end < count && since_[end] == from; ++end) {
      if (ColourOf(shown_[end], threshold_) != colour) break;
    }
    const uint64_t frames = std::min(uint64_t{frames_ - from} * (end - i), kMostWeight);
    if (colour != kNoColour && frames > 0) {
      words.push_back(frames << kWeightShift | Coarse(colour, dropped_bits_));
    }
  }
  // By colour: two passes, each by 12 bits of it.
  std::vector<uint64_t> sorted(words.size());
  for (int shift : {0, 12}) {
    std::vector<size_t> starts(size_t{1} << 12, 0);
    for (uint64_t w : words) ++starts[w >> shift & 0xFFF];
    size_t at = 0;
    for (size_t &start : starts) at += std::exchange(start, at);
    for (uint64_t w : words) sorted[starts[w >> shift & 0xFFF]++] = w;
    words.swap(sorted);
  }
  // Each colour once, its weights added up as Add adds them.
  std::vector<CountedColour> colours;
  colours.reserve(used_);
  for (uint64_t w : words) {
    const uint32_t colour = static_cast<uint32_t>(w & kColourMask);
    if (!colours.empty() && colours.back().colour == colour) {
      colours.back().weight = std::min(colours.back().weight + (w >> kWeightShift), kMostWeight);
    } else {
      colours.push_back({colour, w >> kWeightShift});
    }
  }
  return colours;
}
