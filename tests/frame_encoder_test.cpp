#include "encode/frame_encoder.h"

#include <objidl.h>
#include <gdiplus.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/frames.h"
#include "support/gif_decode.h"

namespace {

class FrameEncoderTest : public testing::Test {
 protected:
  void SetUp() override { BuildPalette(&palette_); }

  std::vector<uint8_t> Index(const TestFrame &f, int threshold,
                             const FixedPalette *palette = nullptr) const {
    std::vector<uint8_t> indices(size_t(f.width) * f.height, 0xEE);
    IndexFrame(palette ? palette : &palette_, f.bytes.data(), f.width, f.height, threshold,
               indices.data(), f.width);
    return indices;
  }

  // Encodes, decodes with an independent decoder, and frees the block.
  DecodedImage EncodeAndDecode(const TestFrame &f, int threshold) const {
    DWORD length = 0;
    // The caller owns the returned block and must release it with GlobalFree; null means failure.
    BYTE *block = EncodeFrame(&palette_, f.bytes.data(), f.width, f.height, &length, threshold);
    DecodedImage image;
    if (!block) {
      ADD_FAILURE() << "EncodeFrame failed";
      return image;
    }
    std::string error;
    // EXPECT rather than ASSERT, so a failed decode still reaches the GlobalFree below.
    EXPECT_TRUE(DecodeFirstImage(block, length, &image, &error)) << error;
    GlobalFree(block);
    return image;
  }

  FixedPalette palette_;
};

// The same rule on the fixed palette's path and on any other palette's.
TEST_F(FrameEncoderTest, AlphaAgainstThreshold) {
  FixedPalette other = palette_;
  other.entries[220] = 0xFF123456;  // no longer the fixed palette
  struct Row {
    int threshold;
    uint8_t alpha;
    bool opaque;
  };
  // clang-format off
  constexpr Row kRows[] = {
      {-1, 0, true},    {-1, 255, true},  {127, 127, false}, {127, 128, true},
      {127, 0, false},  {0, 0, false},    {0, 1, true},      {254, 255, true},
      {255, 255, false}, {256, 255, false}, {256, 0, false},
  };
  // clang-format on
  for (const FixedPalette *p : {&palette_, &other}) {
    for (const Row &r : kRows) {
      SCOPED_TRACE(testing::Message() << (p == &other ? "other palette, " : "")
                                      << "threshold " << r.threshold << ", alpha " << int(r.alpha));
      TestFrame f(1, 1);
      f.Set(0, 0, 255, 255, 255, r.alpha);
      EXPECT_EQ(Index(f, r.threshold, p)[0], r.opaque ? 255 : 0);
    }
  }
}

// Every pixel by the rule itself: flipped rows, threshold, plain scan.
TEST_F(FrameEncoderTest, IndexingFollowsTheRuleForAnyPalette) {
  FixedPalette other = palette_;
  other.entries[220] = 0xFF123456;  // no longer the fixed palette
  TestFrame f = TestFrame::Random(13, 7, 9);
  for (int x = 0; x < 13; ++x) f.Set(x, 2, 10, 20, 30, 200);  // a run of one colour
  for (const FixedPalette *p : {&palette_, &other}) {
    std::vector<uint8_t> indices(size_t{13} * 7);
    IndexFrame(p, f.bytes.data(), 13, 7, 127, indices.data(), 13);
    for (int y = 0; y < 7; ++y) {
      for (int x = 0; x < 13; ++x) {
        const uint8_t *px = &f.bytes[static_cast<size_t>((6 - y) * 13 + x) * 4];
        const uint32_t colour = uint32_t{px[2]} << 16 | uint32_t{px[1]} << 8 | px[0];
        const int expected = px[3] > 127 ? FindNearestColor(colour, p) : 0;
        ASSERT_EQ(indices[y * 13 + x], expected) << x << "," << y;
      }
    }
  }
}

TEST_F(FrameEncoderTest, AllTransparentFrameIsIndexZeroOnly) {
  TestFrame f = TestFrame::Random(7, 5, 1);
  // Every fourth byte from offset 3 is an alpha. Setting it equal to the threshold of 100 makes
  // the pixel transparent, whatever its colour.
  for (size_t i = 3; i < f.bytes.size(); i += 4) f.bytes[i] = 100;
  EXPECT_EQ(Index(f, 100), std::vector<uint8_t>(35, 0));
  EXPECT_EQ(EncodeAndDecode(f, 100).indices, std::vector<uint8_t>(35, 0));
}

TEST_F(FrameEncoderTest, BottomUpFrameComesOutTopDown) {
  // Memory row 0 (the bottom of the picture) red, row 1 green, row 2 blue.
  TestFrame f(2, 3);
  for (int x = 0; x < 2; ++x) {
    f.Set(x, 0, 255, 0, 0, 255);
    f.Set(x, 1, 0, 255, 0, 255);
    f.Set(x, 2, 0, 0, 255, 255);
  }
  const int red = CubeIndex(5, 0, 0), green = CubeIndex(0, 5, 0), blue = CubeIndex(0, 0, 5);
  const std::vector<uint8_t> top_down = {uint8_t(blue),  uint8_t(blue), uint8_t(green),
                                         uint8_t(green), uint8_t(red),  uint8_t(red)};
  EXPECT_EQ(Index(f, 127), top_down);
  EXPECT_EQ(EncodeAndDecode(f, 127).indices, top_down);
}

TEST_F(FrameEncoderTest, DecodedIndicesMatchTheIndexing) {
  // Widths 7, 1 and 3 are not multiples of four, so row padding leaking into the image would shift
  // the decoded indices. The thresholds give all opaque, mixed and all transparent frames.
  for (auto [w, h] : {std::pair{7, 5}, {1, 1}, {64, 3}, {3, 64}}) {
    for (int threshold : {-1, 127, 256}) {
      SCOPED_TRACE(testing::Message() << w << "x" << h << " threshold " << threshold);
      const TestFrame f = TestFrame::Random(w, h, w * 131 + h);
      const DecodedImage image = EncodeAndDecode(f, threshold);
      EXPECT_EQ(image.width, w);
      EXPECT_EQ(image.height, h);
      EXPECT_EQ(image.indices, Index(f, threshold));
    }
  }
}

TEST_F(FrameEncoderTest, RefusesWhatItCannotEncode) {
  const TestFrame f(2, 2);
  DWORD length = 1234;
  EXPECT_EQ(EncodeFrame(&palette_, nullptr, 2, 2, &length, 127), nullptr);
  EXPECT_EQ(EncodeFrame(&palette_, f.bytes.data(), 0, 2, &length, 127), nullptr);
  EXPECT_EQ(EncodeFrame(&palette_, f.bytes.data(), 2, -1, &length, 127), nullptr);
  // A refused frame leaves the caller's length as it was.
  EXPECT_EQ(length, 1234u);
}

TEST_F(FrameEncoderTest, LengthIsOptional) {
  const TestFrame f = TestFrame::Random(3, 3, 5);
  BYTE *block = EncodeFrame(&palette_, f.bytes.data(), 3, 3, nullptr, 127);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(block), 3), "GIF");
  GlobalFree(block);
}

TEST(FindGifEncoderTest, FindsTheGifEncoder) {
  ULONG_PTR token = 0;
  Gdiplus::GdiplusStartupInput input;
  // Encoders can be listed only while GDI+ is running, so startup must come before FindGifEncoder
  // and shutdown after it.
  ASSERT_EQ(Gdiplus::GdiplusStartup(&token, &input, nullptr), Gdiplus::Ok);
  CLSID clsid{};
  // Zero is a valid result, so only a negative value counts as not found.
  EXPECT_GE(FindGifEncoder(&clsid), 0);
  // The GIF encoder's well-known class identifier {557CF402-1A04-11D3-...}.
  EXPECT_EQ(clsid.Data1, 0x557CF402u);
  Gdiplus::GdiplusShutdown(token);
}

}  // namespace
