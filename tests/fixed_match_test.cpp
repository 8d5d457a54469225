// The structural matcher returns what the plain scan returns, for every
// colour there is, one at a time and eight at a time.
#include "color/fixed_match.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class FixedMatchTest : public testing::TestWithParam<int> {};

// One range of red values per case, so the cases can run side by side.
TEST_P(FixedMatchTest, EqualsThePlainScanForEveryColour) {
  FixedPalette palette;
  BuildPalette(&palette);
  std::vector<uint8_t> pixels(size_t{65536} * 4);
  std::vector<uint8_t> indices(65536);
  for (int red = GetParam() * 32; red < GetParam() * 32 + 32; ++red) {
    for (int i = 0; i < 65536; ++i) {
      pixels[size_t{4} * i] = static_cast<uint8_t>(i);   // blue
      pixels[4 * i + 1] = static_cast<uint8_t>(i >> 8);  // green
      pixels[4 * i + 2] = static_cast<uint8_t>(red);
      pixels[4 * i + 3] = 255;
    }
    MatchFixedPixels(pixels.data(), 65536, 127, indices.data());
    for (int i = 0; i < 65536; ++i) {
      const uint32_t colour = uint32_t(red) << 16 | uint32_t(i);
      const int expected = FindNearestColor(colour, &palette);
      if (indices[i] != expected || MatchFixedColor(colour | 0xAB000000u) != expected) {
        FAIL() << std::hex << "colour 0x" << colour << std::dec << ": scan " << expected
               << ", eight at a time " << int(indices[i]) << ", one at a time "
               << MatchFixedColor(colour);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(RedRanges, FixedMatchTest, testing::Range(0, 8));

TEST(MatchFixedPixelsTest, ThresholdAndShortTails) {
  // 11 pixels: eight at a time, then three one by one.
  const uint8_t alphas[11] = {0, 1, 127, 128, 255, 254, 0, 200, 127, 128, 255};
  struct Row {
    int threshold;
    int opaque_from;  // lowest opaque alpha
  };
  for (const Row &r : {Row{-1, 0}, Row{-5, 0}, Row{127, 128}, Row{0, 1}, Row{255, 256},
                       Row{256, 256}, Row{100000, 256}}) {
    SCOPED_TRACE(r.threshold);
    std::vector<uint8_t> pixels;
    for (uint8_t a : alphas) pixels.insert(pixels.end(), {0, 0, 255, a});  // red
    uint8_t out[11];
    MatchFixedPixels(pixels.data(), 11, r.threshold, out);
    for (int i = 0; i < 11; ++i) {
      EXPECT_EQ(out[i], alphas[i] >= r.opaque_from ? CubeIndex(5, 0, 0) : 0) << i;
    }
  }
}

TEST(IsFixedPaletteTest, OnlyTheExactPalette) {
  FixedPalette palette;
  BuildPalette(&palette);
  EXPECT_TRUE(IsFixedPalette(&palette));
  palette.entries[200] ^= 1;
  EXPECT_FALSE(IsFixedPalette(&palette));
}

}  // namespace
