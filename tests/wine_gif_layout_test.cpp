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
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "encode/frame_encoder.h"
#include "export/gif_splice.h"
#include "support/frames.h"
#include "support/gif_decode.h"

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
  EXPECT_EQ(b[10], 0x77);      // no global colour table
  EXPECT_EQ(b[13], 0x2C);      // image descriptor straight away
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

// The splice reads this layout and adds the control block before the image.
TEST(WineGifLayoutTest, SplicedFrameDecodes) {
  FixedPalette palette;
  BuildPalette(&palette);
  const TestFrame frame = TestFrame::Random(7, 5, 6);
  DWORD length = 0;
  BYTE *block = EncodeFrame(&palette, frame.bytes.data(), 7, 5, &length, 127);
  ASSERT_NE(block, nullptr);
  const std::vector<uint8_t> b(block, block + length);
  GlobalFree(block);

  EncodedFrameLayout layout;
  ASSERT_TRUE(ReadEncodedFrame(b.data(), b.size(), &layout));
  EXPECT_EQ(layout.tables_end, 13u);
  EXPECT_EQ(layout.image, 13u);
  EXPECT_EQ(layout.control, EncodedFrameLayout::kNoControl);
  EXPECT_EQ(layout.frame_end, b.size() - 1);

  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / "vantrel_wine_splice.gif";
  FILE *out = std::fopen(path.string().c_str(), "wb");
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(SpliceFrame(out, b.data(), b.size(), true, 300, 0));
  WriteClosingBlocks(out);
  std::fclose(out);
  std::vector<uint8_t> file;
  if (FILE *in = std::fopen(path.string().c_str(), "rb")) {
    for (int c; (c = std::fgetc(in)) != EOF;) file.push_back(static_cast<uint8_t>(c));
    std::fclose(in);
  }
  std::filesystem::remove(path);

  // 13 bytes of header, 19 of loop block, then the added control block.
  ASSERT_EQ(file.size(), b.size() + 31 + 8);
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 32, file.begin() + 40),
            (std::vector<uint8_t>{0x21, 0xF9, 0x04, 0x09, 0x2C, 0x01, 0x00, 0x00}));
  EXPECT_TRUE(std::equal(b.begin() + 13, b.end() - 1, file.begin() + 40));

  DecodedImage image;
  std::string error;
  ASSERT_TRUE(DecodeFirstImage(file.data(), file.size(), &image, &error)) << error;
  std::vector<uint8_t> indices(35);
  IndexFrame(&palette, frame.bytes.data(), 7, 5, 127, indices.data(), 7);
  EXPECT_EQ(image.indices, indices);
}

}  // namespace
