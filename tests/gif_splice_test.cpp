// Splicing single-frame GIF images into one animated file.
#include "export/gif_splice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "gif/gif_format.h"
#include "support/gif_animation.h"

namespace {

using Bytes = std::vector<uint8_t>;

const Bytes kClosing = {0x21, 0xFE, 0x08, 0x55, 0x55, 0x55, 0x55,
                        0x55, 0x55, 0x55, 0x55, 0x00, 0x3B};

// clang-format off
Bytes LoopBlock(uint8_t lo, uint8_t hi) {
  return {0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0',
          0x03, 0x01, lo,   hi,  0x00};
}
// clang-format on

void Append(Bytes *to, const Bytes &bytes) { to->insert(to->end(), bytes.begin(), bytes.end()); }

// LZW data for 8-bit indices, minimum code size 8: a clear code before every
// index keeps every code 9 bits wide, which any decoder must accept.
Bytes LzwData(const Bytes &indices) {
  Bytes packed;
  uint32_t bits = 0;
  int bit_count = 0;
  auto put = [&](uint32_t code) {
    bits |= code << bit_count;
    bit_count += 9;
    while (bit_count >= 8) {
      packed.push_back(static_cast<uint8_t>(bits));
      bits >>= 8;
      bit_count -= 8;
    }
  };
  for (uint8_t index : indices) {
    put(256);
    put(index);
  }
  put(257);
  if (bit_count > 0) packed.push_back(static_cast<uint8_t>(bits));

  Bytes data = {8};
  for (size_t at = 0; at < packed.size(); at += 255) {
    const size_t count = std::min<size_t>(255, packed.size() - at);
    data.push_back(static_cast<uint8_t>(count));
    data.insert(data.end(), packed.begin() + at, packed.begin() + at + count);
  }
  data.push_back(0x00);
  return data;
}

Bytes ColourTable() {
  Bytes table;
  for (int i = 0; i < 256; ++i) {
    table.push_back(static_cast<uint8_t>(i));
    table.push_back(static_cast<uint8_t>(255 - i));
    table.push_back(static_cast<uint8_t>(i * 7));
  }
  return table;
}

// clang-format off
Bytes ScreenDescriptor(int w, int h, uint8_t packed) {
  return {'G', 'I', 'F', '8', '9', 'a', static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8),
          static_cast<uint8_t>(h), static_cast<uint8_t>(h >> 8), packed, 0, 0};
}
// clang-format on

// clang-format off
Bytes ImageDescriptor(int w, int h, uint8_t packed) {
  return {0x2C, 0, 0, 0, 0, static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8),
          static_cast<uint8_t>(h), static_cast<uint8_t>(h >> 8), packed};
}
// clang-format on

// The layout the encoder is expected to write: global table of 256 entries,
// the control block at 781 (transparency on, index 0 unless told), the
// image, trailer.
Bytes GlobalTableFrame(int w, int h, const Bytes &indices, bool trailer = true,
                       uint8_t transparent_index = 0) {
  Bytes b = ScreenDescriptor(w, h, 0xF7);
  Append(&b, ColourTable());
  Append(&b, {0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, transparent_index, 0x00});
  Append(&b, ImageDescriptor(w, h, 0x00));
  Append(&b, LzwData(indices));
  if (trailer) b.push_back(0x3B);
  return b;
}

// The layout Wine's encoder writes: no global table, the image straight
// after the screen descriptor with a local table of 256 entries, no control
// block.
Bytes WineFrame(int w, int h, const Bytes &indices) {
  Bytes b = ScreenDescriptor(w, h, 0x77);
  Append(&b, ImageDescriptor(w, h, 0x87));
  Append(&b, ColourTable());
  Append(&b, LzwData(indices));
  b.push_back(0x3B);
  return b;
}

Bytes Indices(int w, int h, int seed) {
  Bytes indices(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < indices.size(); ++i)
    indices[i] = static_cast<uint8_t>(static_cast<size_t>(seed) * 37 + i * 11);
  return indices;
}

// The splice by fixed offsets, for frames with the control block at 781.
Bytes SpliceByOffsets(Bytes b, int64_t k, uint16_t delay, int loop_count) {
  const size_t n = b.size();
  const size_t end = n >= 2 && b[n - 2] == 0x00 && b[n - 1] == 0x3B ? n - 1 : n;
  b[784] = 0x09;
  b[785] = static_cast<uint8_t>(delay & 0xFF);
  b[786] = static_cast<uint8_t>(delay >> 8);
  Bytes out;
  if (k == 0) {
    out.assign(b.begin(), b.begin() + 781);
    Append(&out,
           LoopBlock(static_cast<uint8_t>(loop_count), static_cast<uint8_t>(loop_count >> 8)));
  }
  out.insert(out.end(), b.begin() + 781, b.begin() + end);
  return out;
}

// An output file in the temporary folder, read back when done.
class OutputFile {
 public:
  explicit OutputFile(const std::string &name)
      : path_(std::filesystem::temp_directory_path() / ("vantrel_splice_" + name + ".gif")),
        file_(std::fopen(path_.string().c_str(), "wb")) {
    EXPECT_NE(file_, nullptr) << path_;
  }
  ~OutputFile() {
    if (file_) std::fclose(file_);
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  FILE *get() { return file_; }
  Bytes Contents() {
    std::fclose(file_);
    file_ = nullptr;
    Bytes bytes;
    if (FILE *in = std::fopen(path_.string().c_str(), "rb")) {
      for (int c; (c = std::fgetc(in)) != EOF;) bytes.push_back(static_cast<uint8_t>(c));
      std::fclose(in);
    }
    return bytes;
  }

 private:
  std::filesystem::path path_;
  FILE *file_;
};

std::string TestName() { return testing::UnitTest::GetInstance()->current_test_info()->name(); }

// Splices the frames with their delays and closes the file.
Bytes Splice(const std::vector<Bytes> &frames, const std::vector<uint16_t> &delays, int loop_count,
             const std::string &name) {
  OutputFile out(name);
  for (size_t k = 0; k < frames.size(); ++k) {
    EXPECT_TRUE(
        SpliceFrame(out.get(), frames[k].data(), frames[k].size(), k == 0, delays[k], loop_count))
        << "frame " << k;
  }
  WriteClosingBlocks(out.get());
  return out.Contents();
}

// Decodes the whole file with giflib: every frame's indices, its control
// block (disposal 2, the transparent index, the delay), and the loop count.
void ExpectAnimation(const Bytes &file, int w, int h, int loop_count,
                     const std::vector<Bytes> &indices, const std::vector<uint16_t> &delays,
                     int transparent_index = 0) {
  DecodedAnimation animation;
  std::string error;
  ASSERT_TRUE(DecodeAnimation(file.data(), file.size(), &animation, &error)) << error;
  EXPECT_EQ(animation.width, w);
  EXPECT_EQ(animation.height, h);
  EXPECT_EQ(animation.loop_count, loop_count);
  ASSERT_EQ(animation.frames.size(), indices.size());
  for (size_t k = 0; k < indices.size(); ++k) {
    SCOPED_TRACE(testing::Message() << "frame " << k);
    const DecodedFrame &frame = animation.frames[k];
    EXPECT_EQ(frame.width, w);
    EXPECT_EQ(frame.height, h);
    EXPECT_EQ(frame.indices, indices[k]);
    EXPECT_TRUE(frame.has_control);
    EXPECT_EQ(frame.delay_cs, delays[k]);
    EXPECT_EQ(frame.disposal, 2);
    EXPECT_EQ(frame.transparent_index, transparent_index);
  }
}

TEST(GifBlocksTest, LoopBlock) {
  struct Row {
    int loop_count;
    uint8_t lo, hi;
  };
  constexpr Row kRows[] = {{0, 0x00, 0x00}, {1, 0x01, 0x00}, {255, 0xFF, 0x00}, {256, 0x00, 0x01}};
  for (const Row &r : kRows) {
    SCOPED_TRACE(r.loop_count);
    const gif::LoopBlock block = gif::MakeLoopBlock(r.loop_count);
    EXPECT_EQ(Bytes(block.begin(), block.end()), LoopBlock(r.lo, r.hi));
  }
}

TEST(GifBlocksTest, ControlBlockAndClosingBlocks) {
  struct Row {
    uint16_t delay;
    Bytes bytes;
  };
  const Row kRows[] = {
      {0, {0x21, 0xF9, 0x04, 0x09, 0x00, 0x00, 0x00, 0x00}},
      {3, {0x21, 0xF9, 0x04, 0x09, 0x03, 0x00, 0x00, 0x00}},
      {300, {0x21, 0xF9, 0x04, 0x09, 0x2C, 0x01, 0x00, 0x00}},
      {65535, {0x21, 0xF9, 0x04, 0x09, 0xFF, 0xFF, 0x00, 0x00}},
  };
  for (const Row &r : kRows) {
    SCOPED_TRACE(r.delay);
    const gif::ControlBlock block = gif::MakeControlBlock(r.delay, 0);
    EXPECT_EQ(Bytes(block.begin(), block.end()), r.bytes);
  }
  EXPECT_EQ(Bytes(gif::kClosingBlocks.begin(), gif::kClosingBlocks.end()), kClosing);
}

TEST(GifSpliceTest, OneFrameFileIsThirtyOneBytesLonger) {
  const Bytes frame = GlobalTableFrame(3, 2, Indices(3, 2, 1));
  const Bytes file = Splice({frame}, {300}, 256, TestName());
  ASSERT_EQ(file.size(), frame.size() + 31);
  EXPECT_TRUE(std::equal(frame.begin(), frame.begin() + 781, file.begin()));
  EXPECT_EQ(Bytes(file.begin() + 781, file.begin() + 800), LoopBlock(0x00, 0x01));
  EXPECT_EQ(Bytes(file.begin() + 800, file.begin() + 808),
            (Bytes{0x21, 0xF9, 0x04, 0x09, 0x2C, 0x01, 0x00, 0x00}));
  EXPECT_EQ(Bytes(file.end() - 13, file.end()), kClosing);
  ExpectAnimation(file, 3, 2, 256, {Indices(3, 2, 1)}, {300});
}

// With the control block at 781 the splice is exactly the fixed-offset rule.
TEST(GifSpliceTest, GlobalTableLayoutByFixedOffsets) {
  struct Row {
    const char *name;
    int w, h;
    bool trailer;
    uint8_t transparent_index;
    int loop_count;
    std::vector<uint16_t> delays;
  };
  const Row kRows[] = {
      {"three frames", 3, 2, true, 0, 0, {3, 3, 4}},
      {"loop 256, delay 300", 7, 5, true, 0, 256, {300, 1}},
      {"no trailer: written to the last byte", 4, 4, false, 0, 1, {65535, 0, 2}},
      {"long image data in many sub-blocks", 64, 9, true, 0, 7, {5, 6}},
      {"the encoder's transparent index stays", 3, 2, true, 7, 0, {3, 3}},
  };
  for (const Row &r : kRows) {
    SCOPED_TRACE(r.name);
    std::vector<Bytes> frames, indices;
    Bytes want;
    for (size_t k = 0; k < r.delays.size(); ++k) {
      indices.push_back(Indices(r.w, r.h, static_cast<int>(k)));
      frames.push_back(GlobalTableFrame(r.w, r.h, indices.back(), r.trailer, r.transparent_index));
      Append(&want, SpliceByOffsets(frames.back(), k, r.delays[k], r.loop_count));
    }
    Append(&want, kClosing);
    const Bytes file = Splice(frames, r.delays, r.loop_count, TestName());
    EXPECT_EQ(file, want);
    ExpectAnimation(file, r.w, r.h, r.loop_count, indices, r.delays, r.transparent_index);
  }
}

// Wine's layout has no control block: one is added before each image, and
// the local table stays.
TEST(GifSpliceTest, WineLayoutGetsAControlBlock) {
  const int w = 5, h = 3;
  const std::vector<uint16_t> delays = {3, 300, 4};
  std::vector<Bytes> frames, indices;
  Bytes want;
  for (size_t k = 0; k < delays.size(); ++k) {
    indices.push_back(Indices(w, h, static_cast<int>(k)));
    frames.push_back(WineFrame(w, h, indices.back()));
    const Bytes &b = frames.back();
    if (k == 0) {
      Append(&want, Bytes(b.begin(), b.begin() + 13));
      Append(&want, LoopBlock(2, 0));
    }
    Append(&want, {0x21, 0xF9, 0x04, 0x09, static_cast<uint8_t>(delays[k]),
                   static_cast<uint8_t>(delays[k] >> 8), 0x00, 0x00});
    Append(&want, Bytes(b.begin() + 13, b.end() - 1));
  }
  Append(&want, kClosing);
  const Bytes file = Splice(frames, delays, 2, TestName());
  EXPECT_EQ(file, want);
  ExpectAnimation(file, w, h, 2, indices, delays);
}

// A frame after the first goes where it is placed, with its disposal; the
// image keeps its own offset within the encoded screen, and every other
// byte is the default splice's. Both layouts.
TEST(GifSpliceTest, APlacedFrameGetsItsPositionAndDisposal) {
  const Bytes first = GlobalTableFrame(9, 7, Indices(9, 7, 1));
  Bytes with_offset = GlobalTableFrame(3, 2, Indices(3, 2, 2));
  with_offset[6] = 5;  // its own screen is 5 x 4, its image at (2, 1) within it
  with_offset[8] = 4;
  with_offset[790] = 2;
  with_offset[792] = 1;
  struct Row {
    const char *name;
    Bytes part;          // a 3 x 2 encoded frame
    unsigned left, top;  // where its image must land
  };
  const Row kRows[] = {
      {"global-table layout", GlobalTableFrame(3, 2, Indices(3, 2, 2)), 0x0104, 5},
      {"an image with an offset of its own", with_offset, 0x0106, 6},
      {"Wine's layout", WineFrame(3, 2, Indices(3, 2, 2)), 0x0104, 5},
  };
  for (const Row &r : kRows) {
    SCOPED_TRACE(r.name);
    OutputFile whole(TestName() + "_whole"), placed(TestName() + "_placed");
    for (FILE *out : {whole.get(), placed.get()}) {
      ASSERT_TRUE(SpliceFrame(out, first.data(), first.size(), true, 3, 0));
    }
    ASSERT_TRUE(SpliceFrame(whole.get(), r.part.data(), r.part.size(), false, 4, 0));
    ASSERT_TRUE(SpliceFrame(placed.get(), r.part.data(), r.part.size(), false, 4, 0,
                            FramePlacement{0x0104, 5, gif::kDisposeKeep}));
    Bytes want = whole.Contents();
    // After the first frame (less its trailer) and the loop block, in both
    // layouts: the control block, then the image descriptor.
    const size_t control = first.size() - 1 + 19;
    const size_t descriptor = control + 8;
    ASSERT_EQ(want[control + 3], 0x09);
    want[control + 3] = 0x05;  // disposal 1, transparency on
    want[descriptor + 1] = static_cast<uint8_t>(r.left);
    want[descriptor + 2] = static_cast<uint8_t>(r.left >> 8);
    want[descriptor + 3] = static_cast<uint8_t>(r.top);
    want[descriptor + 4] = static_cast<uint8_t>(r.top >> 8);
    EXPECT_EQ(placed.Contents(), want);
  }
}

// The file carries 89a blocks (loop, control, comment) whatever version the
// encoder wrote, so its header says 89a.
TEST(GifSpliceTest, AnEncoded87aFrameOpensAn89aFile) {
  Bytes frame = GlobalTableFrame(3, 2, Indices(3, 2, 1));
  frame[4] = '7';
  const Bytes file = Splice({frame}, {3}, 0, TestName());
  ASSERT_GT(file.size(), 13u);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 6), "GIF89a");
  EXPECT_TRUE(std::equal(frame.begin() + 6, frame.begin() + 781, file.begin() + 6));
  ExpectAnimation(file, 3, 2, 0, {Indices(3, 2, 1)}, {3});
}

// Offers `bytes` as an exactly sized heap block, so reading past its end is
// caught by the address sanitizer; expects it refused with nothing written.
void ExpectRefused(const Bytes &bytes, FILE *out) {
  std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size()]);
  std::copy(bytes.begin(), bytes.end(), copy.get());
  EncodedFrameLayout layout;
  EXPECT_FALSE(ReadEncodedFrame(copy.get(), bytes.size(), &layout));
  for (bool first : {true, false}) {
    EXPECT_FALSE(SpliceFrame(out, copy.get(), bytes.size(), first, 3, 0));
  }
  EXPECT_EQ(std::ftell(out), 0);
}

TEST(GifSpliceTest, TruncatedFramesAreRefused) {
  OutputFile out(TestName());
  const Bytes layouts[] = {GlobalTableFrame(3, 2, Indices(3, 2, 1)),
                           WineFrame(3, 2, Indices(3, 2, 1))};
  for (const Bytes &whole : layouts) {
    SCOPED_TRACE(whole[10] == 0x77 ? "Wine layout" : "global-table layout");
    // Without its trailer the frame is still whole; any shorter is not.
    for (size_t length = 0; length + 1 < whole.size(); ++length) {
      SCOPED_TRACE(testing::Message() << "length " << length);
      ExpectRefused(Bytes(whole.begin(), whole.begin() + length), out.get());
    }
  }
  EXPECT_TRUE(out.Contents().empty());
}

TEST(GifSpliceTest, MalformedFramesAreRefused) {
  const int w = 3, h = 2;
  const Bytes good = GlobalTableFrame(w, h, Indices(w, h, 1));
  const size_t image = 789;                       // image descriptor
  const size_t first_sub_block = image + 10 + 1;  // after the LZW code size
  ASSERT_EQ(good[image], 0x2C);

  struct Row {
    const char *name;
    Bytes bytes;
  };
  std::vector<Row> rows;
  auto mutated = [&](const char *name, size_t at, uint8_t value) {
    Bytes b = good;
    b[at] = value;
    rows.push_back({name, b});
  };
  mutated("bad signature", 0, 'X');
  mutated("bad version", 4, '8');
  mutated("image sub-block running past the end", first_sub_block, 0xFE);
  mutated("control block of the wrong size", 783, 0x05);
  {
    Bytes b(good.begin(), good.begin() + image);
    Append(&b, {0x21, 0xFE, 0xF0});  // a comment longer than what follows
    b.insert(b.end(), good.begin() + image, good.end());
    rows.push_back({"comment sub-block running past the end", b});
  }
  mutated("unknown block", 781, 0x00);
  {
    Bytes b = ScreenDescriptor(w, h, 0xF7);
    Append(&b, ColourTable());
    Append(&b, {0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x3B});
    rows.push_back({"no image", b});
  }
  {
    Bytes b = ScreenDescriptor(w, h, 0xF7);
    Append(&b, ColourTable());
    b.push_back(0x3B);
    rows.push_back({"only tables and trailer", b});
  }
  {
    Bytes b(good.begin(), good.end() - 1);
    Append(&b, ImageDescriptor(w, h, 0x00));
    Append(&b, LzwData(Indices(w, h, 2)));
    b.push_back(0x3B);
    rows.push_back({"two images", b});
  }
  {
    Bytes b = ScreenDescriptor(w, h, 0x77);
    Append(&b, ImageDescriptor(w, h, 0x87));
    Append(&b, Bytes(100, 0));  // the local table runs past the end
    rows.push_back({"local table running past the end", b});
  }

  OutputFile out(TestName());
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    ExpectRefused(r.bytes, out.get());
  }
  EXPECT_TRUE(out.Contents().empty());
}

}  // namespace
