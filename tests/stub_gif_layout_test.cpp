// The byte layout of the stand-in's single-frame GIF, which the animated
// file's splice relies on.
#include <gtest/gtest.h>

#include <vector>

#include "encode/frame_encoder.h"
#include "support/encoded_bytes.h"
#include "support/frames.h"

namespace {

TEST(StubGifLayoutTest, HeaderTableControlBlockAndTrailer) {
  FixedPalette palette;
  BuildPalette(&palette);
  const std::vector<uint8_t> a = EncodedBytes(palette, TestFrame::Random(7, 5, 1));
  const std::vector<uint8_t> b = EncodedBytes(palette, TestFrame::Random(7, 5, 2));
  ASSERT_GT(a.size(), 800u);
  ASSERT_GT(b.size(), 800u);

  EXPECT_EQ(std::string(a.begin(), a.begin() + 6), "GIF89a");
  EXPECT_EQ(a[6] | a[7] << 8, 7);  // logical screen width
  EXPECT_EQ(a[8] | a[9] << 8, 5);  // and height
  EXPECT_EQ(a[10] & 0x87, 0x87);   // global table present, 2^(7+1) entries
  for (int i = 0; i < 256; ++i) {
    const uint32_t c = palette.entries[i];
    ASSERT_EQ(a[13 + 3 * i], (c >> 16) & 0xFF) << i;
    ASSERT_EQ(a[14 + 3 * i], (c >> 8) & 0xFF) << i;
    ASSERT_EQ(a[15 + 3 * i], c & 0xFF) << i;
  }
  // Every frame of one size shares its first 781 bytes.
  EXPECT_TRUE(std::equal(a.begin(), a.begin() + 781, b.begin()));

  const std::vector<uint8_t> control(a.begin() + 781, a.begin() + 789);
  EXPECT_EQ(control, (std::vector<uint8_t>{0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00}));
  EXPECT_EQ(a[789], 0x2C);          // image descriptor
  EXPECT_EQ(a[789 + 9] & 0x80, 0);  // no local colour table
  EXPECT_EQ(a[a.size() - 2], 0x00);
  EXPECT_EQ(a[a.size() - 1], 0x3B);
}

}  // namespace
