// The structural matcher returns what the plain scan returns, for every
// colour there is.
#include "color/fixed_match.h"

#include <gtest/gtest.h>

namespace {

class FixedMatchTest : public testing::TestWithParam<int> {};

// One red value range per case, so the cases can run side by side.
TEST_P(FixedMatchTest, EqualsThePlainScanForEveryColour) {
  FixedPalette palette;
  BuildPalette(&palette);
  const uint32_t first_red = GetParam() * 32;
  for (uint32_t colour = first_red << 16; colour < (first_red + 32) << 16; ++colour) {
    const int fast = MatchFixedColor(colour | 0xAB000000u);
    if (fast != FindNearestColor(colour, &palette)) {
      FAIL() << std::hex << "colour 0x" << colour << ": " << std::dec << fast << " instead of "
             << FindNearestColor(colour, &palette);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(RedRanges, FixedMatchTest, testing::Range(0, 8));

TEST(IsFixedPaletteTest, OnlyTheExactPalette) {
  FixedPalette palette;
  BuildPalette(&palette);
  EXPECT_TRUE(IsFixedPalette(&palette));
  palette.entries[200] ^= 1;
  EXPECT_FALSE(IsFixedPalette(&palette));
}

}  // namespace
