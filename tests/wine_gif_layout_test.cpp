// What Wine's GDI+ GIF encoder writes for an 8-bit indexed bitmap, recorded
// because the animated file's splice must handle it: people run the editor
// under Wine. Unlike the layout the splice expects first, there is
//   - no global colour table: the screen descriptor's packed byte is 0x77;
//   - the image descriptor right after it, at offset 13, with a local colour
//     table of all 256 palette entries;
//   - no graphic control extension at all, so no transparency of its own;
//   - the LZW data (minimum code size 8), 0x00 and the trailer 0x3B.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "encode/frame_encoder.h"
#include "support/frames.h"

namespace {

TEST(WineGifLayoutTest, LocalTableAndNoControlBlock) {
  FixedPalette palette;
  BuildPalette(&palette);
  const TestFrame frame = TestFrame::Random(7, 5, 4);
  DWORD length = 0;
  BYTE *block = EncodeFrame(&palette, frame.bytes.data(), 7, 5, &length, 127);
  ASSERT_NE(block, nullptr);
  const std::vector<uint8_t> b(block, block + length);
  GlobalFree(block);
  ASSERT_GT(b.size(), 13u + 10 + 768 + 2);

  EXPECT_EQ(std::string(b.begin(), b.begin() + 6), "GIF89a");
  EXPECT_EQ(b[6] | b[7] << 8, 7);
  EXPECT_EQ(b[8] | b[9] << 8, 5);
  EXPECT_EQ(b[10], 0x77);  // no global colour table
  EXPECT_EQ(b[13], 0x2C);  // image descriptor straight away
  EXPECT_EQ(b[13 + 9], 0x87);  // local table of 2^(7+1) entries, not interlaced
  for (int i = 0; i < 256; ++i) {
    const uint32_t c = palette.entries[i];
    ASSERT_EQ(b[23 + 3 * i], (c >> 16) & 0xFF) << i;
    ASSERT_EQ(b[24 + 3 * i], (c >> 8) & 0xFF) << i;
    ASSERT_EQ(b[25 + 3 * i], c & 0xFF) << i;
  }
  EXPECT_EQ(b[23 + 768], 8);  // LZW minimum code size
  const uint8_t control[] = {0x21, 0xF9};
  EXPECT_EQ(std::search(b.begin(), b.end(), control, control + 2), b.end());
  EXPECT_EQ(b[b.size() - 2], 0x00);
  EXPECT_EQ(b[b.size() - 1], 0x3B);
}

}  // namespace
