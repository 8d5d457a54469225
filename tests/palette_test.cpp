/*
 * Checks the palette that BuildPalette fills and the search FindNearestColor makes in it. The
 * first tests pin the record's header, chosen entries, the grey ramp and the colour cube by value.
 * The later ones rest on that layout to say which index a colour must map to, above all where one
 * colour stands at several indices.
 */
#include "color/palette.h"

#include <gtest/gtest.h>

namespace {

FixedPalette Built() {
  FixedPalette palette;
  BuildPalette(&palette);
  return palette;
}

// Red goes to bits 16-23, green to 8-15 and blue to 0-7, with the top byte left 0: Rgb(18, 52, 86)
// is 0x00123456. Components must lie in 0-255, or one would run into its neighbour.
uint32_t Rgb(int r, int g, int b) { return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }

TEST(PaletteTest, RecordHeaderAndFixedEntries) {
  const FixedPalette p = Built();
  EXPECT_EQ(p.flags, 0u);
  EXPECT_EQ(p.count, 256u);
  struct Row {
    int index;
    uint32_t value;
  };
  // clang-format off
  constexpr Row kRows[] = {
      {0, 0x00000000}, {1, 0xFF800000},  {2, 0xFF008000},  {3, 0xFF808000},  {4, 0xFF000080},
      {5, 0xFF800080}, {6, 0xFF008080},  {7, 0xFF808080},  {8, 0xFFC0C0C0},  {9, 0xFFFF0000},
      {10, 0xFF00FF00}, {11, 0xFFFFFF00}, {12, 0xFF0000FF}, {13, 0xFFFF00FF}, {14, 0xFF00FFFF},
      {15, 0xFFFFFFFF}, {16, 0xFF000000}, {17, 0xFFFFFFFF}, {18, 0xFF060606}, {26, 0xFF666666},
      {38, 0xFFF6F6F6}, {39, 0xFFFFFFFF}, {40, 0xFF000000}, {126, 0xFF666666},
      {220, 0xFFFF0000}, {255, 0xFFFFFFFF},
  };
  // clang-format on
  for (const Row &row : kRows) {
    SCOPED_TRACE(row.index);
    EXPECT_EQ(p.entries[row.index], row.value);
  }
}

TEST(PaletteTest, GreyRampAndColourCube) {
  const FixedPalette p = Built();
  for (int i = 18; i <= 38; ++i) {
    // Index 18 gives 6, index 26 gives 102 (0x66) and index 38 gives 246 (0xF6).
    const int v = 6 + 12 * (i - 18);
    EXPECT_EQ(p.entries[i], 0xFF000000u | Rgb(v, v, v)) << i;
  }
  // Red varies slowest: (5, 0, 0) lies at 40 + 180 = 220, and (5, 5, 5) at 40 + 180 + 30 + 5 =
  // 255.
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b)
        EXPECT_EQ(p.entries[40 + 36 * r + 6 * g + b], 0xFF000000u | Rgb(51 * r, 51 * g, 51 * b));
}

TEST(FindNearestColorTest, KnownColours) {
  const FixedPalette p = Built();
  struct Row {
    const char *why;
    int r, g, b;
    int index;
  };
  // Equal distances go to the highest index. Grey 127 is one step from 128 at index 7 and one from
  // 126 at index 28 (6 + 12 x 10), so 28 wins.
  constexpr Row kRows[] = {
      {"white goes to the last duplicate", 255, 255, 255, 255},
      {"black goes to the cube, not 16", 0, 0, 0, 40},
      {"grey 102 goes to the cube, not the ramp", 102, 102, 102, 126},
      {"grey 128 exists once", 128, 128, 128, 7},
      {"silver exists once", 192, 192, 192, 8},
      {"maroon exists once", 128, 0, 0, 1},
      {"pure red goes to the cube, not 9", 255, 0, 0, 220},
      {"almost red", 254, 0, 0, 220},
      {"ramp start", 6, 6, 6, 18},
      {"nearer the ramp's 6 than the cube's 0", 10, 10, 10, 18},
      {"cube grey", 51, 51, 51, 83},
      {"dark blue-green", 18, 52, 86, 48},
      {"tie between 7 and 28: the later wins", 127, 127, 127, 28},
  };
  for (const Row &row : kRows) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ(FindNearestColor(Rgb(row.r, row.g, row.b), &p), row.index);
  }
}

TEST(FindNearestColorTest, CubeColoursMapToThemselves) {
  const FixedPalette p = Built();
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b)
        EXPECT_EQ(FindNearestColor(Rgb(51 * r, 51 * g, 51 * b), &p), CubeIndex(r, g, b));
}

TEST(FindNearestColorTest, AlphaIgnoredAndNeverTransparent) {
  const FixedPalette p = Built();
  // A coarse sweep of the colour space with every alpha byte pattern.
  for (int r = 0; r < 256; r += 15)
    for (int g = 0; g < 256; g += 17)
      for (int b = 0; b < 256; b += 13) {
        const int index = FindNearestColor(Rgb(r, g, b), &p);
        // Index 0 is the transparent entry, which no colour may land on.
        ASSERT_GE(index, 1);
        for (uint32_t alpha : {0x00u, 0x7Fu, 0x80u, 0xFFu}) {
          ASSERT_EQ(FindNearestColor(alpha << 24 | Rgb(r, g, b), &p), index);
        }
      }
}

}  // namespace
