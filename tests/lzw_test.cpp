// The stand-in's GIF encoder against giflib writing the same file: the same
// bytes for images that drive every rule of the LZW stream (code widths,
// dictionary resets, runs, sub-blocks, small tables), and giflib decodes them
// back to the indices given. The encoder that chooses between a pixel's own
// index and 0 writes the same codes when it has no choice, and giflib
// decodes what it chose.
#include <gif_lib.h>

#include <gtest/gtest.h>
#include <algorithm>

#include <cstring>
#include <random>
#include <string>
#include <vector>
#include "gif/gif_blocks.h"

#include "gif/lzw.h"
#include "support/gif_decode.h"
#include "winstub/src/gif_encoder.h"

namespace {

using Gdiplus::ARGB;
using Indices = std::vector<uint8_t>;

// ---- giflib writing the layout the stand-in writes ----

int AppendToVector(GifFileType *gif, const GifByteType *bytes, int count) {
  auto *out = static_cast<std::vector<uint8_t> *>(gif->UserData);
  out->insert(out->end(), bytes, bytes + count);
  return count;
}

// The file as giflib writes it through the calls the stand-in made before
// it had its own encoder. `pixels` is a copy: giflib masks rows in place.
std::vector<uint8_t> GiflibGif(Indices pixels, int width, int height, int stride,
                               const std::vector<ARGB> &palette) {
  int table_size = 2;
  int bits = 1;
  while (table_size < static_cast<int>(palette.size())) {
    table_size *= 2;
    ++bits;
  }
  ColorMapObject *colours = GifMakeMapObject(table_size, nullptr);
  int transparent = -1;
  for (int i = 0; i < table_size; ++i) {
    ARGB c = i < static_cast<int>(palette.size()) ? palette[i] : 0xFF000000u;
    colours->Colors[i] =
        GifColorType{static_cast<GifByteType>(c >> 16), static_cast<GifByteType>(c >> 8),
                     static_cast<GifByteType>(c)};
    if (transparent < 0 && i < static_cast<int>(palette.size()) && (c >> 24) == 0) transparent = i;
  }
  std::vector<uint8_t> out;
  int error = 0;
  GifFileType *gif = EGifOpen(&out, AppendToVector, &error);
  EGifSetGifVersion(gif, true);
  GifByteType control[4] = {static_cast<GifByteType>(transparent >= 0 ? 0x01 : 0x00), 0, 0,
                            static_cast<GifByteType>(transparent >= 0 ? transparent : 0)};
  bool ok = EGifPutScreenDesc(gif, width, height, bits, 0, colours) == GIF_OK &&
            EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, sizeof control, control) == GIF_OK &&
            EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) == GIF_OK;
  for (int y = 0; ok && y < height; ++y) {
    ok = EGifPutLine(gif, pixels.data() + static_cast<size_t>(y) * stride, width) == GIF_OK;
  }
  GifFreeMapObject(colours);
  ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
  EXPECT_TRUE(ok) << "giflib: " << GifErrorString(error);
  return out;
}

// ---- index images ----

Indices Noise(int w, int h, int colours, unsigned seed) {
  std::mt19937 random(seed);
  Indices p(static_cast<size_t>(w) * h);
  for (uint8_t &v : p) v = static_cast<uint8_t>(random() % colours);
  return p;
}

// Runs of one index with lengths drawn from 1..longest; they carry on
// across rows, as flat areas do.
Indices Runs(int w, int h, int longest, int colours, unsigned seed) {
  std::mt19937 random(seed);
  Indices p(static_cast<size_t>(w) * h);
  for (size_t at = 0; at < p.size();) {
    const size_t length = std::min<size_t>(1 + random() % longest, p.size() - at);
    std::fill_n(p.begin() + static_cast<ptrdiff_t>(at), length,
                static_cast<uint8_t>(random() % colours));
    at += length;
  }
  return p;
}

// A horizontal ramp over 16 indices under a 4 x 4 ordered threshold: each
// pixel one of two neighbouring indices, as a dithered gradient is.
Indices OrderedDither(int w, int h) {
  static const int kThreshold[4][4] = {
      {0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  Indices p(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int level = x * 16 * 15 / w;  // sixteenths of a step over 15 steps
      p[static_cast<size_t>(y) * w + x] =
          static_cast<uint8_t>(40 + level / 16 + (level % 16 > kThreshold[y % 4][x % 4]));
    }
  }
  return p;
}

Indices Checkerboard(int w, int h) {
  Indices p(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>(1 + (i % w + i / w) % 2);
  return p;
}

// One index with every `one_in`-th pixel on average a neighbour: light
// diffusion over a flat colour.
Indices Speckled(int w, int h, uint8_t v, int one_in, unsigned seed) {
  std::mt19937 random(seed);
  Indices p(static_cast<size_t>(w) * h, v);
  for (uint8_t &q : p) {
    if (random() % one_in == 0) q = static_cast<uint8_t>(v + 1 + random() % 2);
  }
  return p;
}

// Noise for the first `noisy` pixels, then one index: the dictionary fills
// part way through a run.
Indices NoiseThenFlat(int w, int h, size_t noisy, unsigned seed) {
  Indices p(static_cast<size_t>(w) * h, 7);
  const Indices noise = Noise(w, h, 256, seed);
  std::copy_n(noise.begin(), std::min(noisy, p.size()), p.begin());
  return p;
}

// Opaque entries of distinct colours, with alpha 0 on the entries listed.
std::vector<ARGB> Palette(int size, const std::vector<int> &clear = {0}) {
  std::vector<ARGB> palette(size);
  for (int i = 0; i < size; ++i) palette[i] = 0xFF000000u | (0x9E3779B9u * (i + 1) >> 8);
  for (int i : clear) {
    if (i < size) palette[i] &= 0x00FFFFFFu;
  }
  return palette;
}

struct Case {
  std::string name;
  int width;
  int height;
  Indices indices;  // width x height, rows together
  std::vector<ARGB> palette;
};

std::vector<Case> Cases() {
  std::vector<Case> cases = {
      {"one_pixel", 1, 1, {5}, Palette(256)},
      {"flat_transparent", 640, 480, Indices(size_t{640} * 480, 0), Palette(256)},
      {"flat_colour", 333, 77, Indices(size_t{333} * 77, 200), Palette(256)},
      // One run long enough to fill the dictionary: it clears in mid-run.
      {"flat_fills_dictionary", 4000, 2000, Indices(size_t{4000} * 2000, 91), Palette(256)},
      {"noise_fills_dictionary_often", 512, 512, Noise(512, 512, 256, 1), Palette(256)},
      {"noise_16", 300, 200, Noise(300, 200, 16, 2), Palette(256)},
      {"short_runs", 640, 100, Runs(640, 100, 4, 256, 3), Palette(256)},
      {"mixed_runs", 640, 480, Runs(640, 480, 300, 40, 4), Palette(256)},
      {"long_runs", 800, 600, Runs(800, 600, 5000, 6, 5), Palette(256)},
      {"ordered_dither", 640, 120, OrderedDither(640, 120), Palette(256)},
      {"checkerboard", 97, 61, Checkerboard(97, 61), Palette(256)},
      {"speckled", 640, 480, Speckled(640, 480, 100, 9, 6), Palette(256)},
      {"noise_then_flat_3000", 640, 400, NoiseThenFlat(640, 400, 3000, 7), Palette(256)},
      {"noise_then_flat_3700", 640, 400, NoiseThenFlat(640, 400, 3700, 8), Palette(256)},
      {"strip_4097x3_noise", 4097, 3, Noise(4097, 3, 256, 9), Palette(256)},
      {"strip_4097x3_runs", 4097, 3, Runs(4097, 3, 50, 3, 10), Palette(256)},
      {"widest", 65535, 1, Runs(65535, 1, 20, 256, 11), Palette(256)},
      {"tallest", 1, 65535, Runs(1, 65535, 20, 256, 12), Palette(256)},
      {"no_transparent_entry", 64, 64, Noise(64, 64, 256, 13), Palette(256, {})},
      {"first_of_two_transparent", 64, 64, Noise(64, 64, 256, 14), Palette(256, {3, 7})},
  };
  // Every small width, where rows are shorter than the strings running over them.
  for (int w = 1; w <= 9; ++w) {
    cases.push_back(
        {"width" + std::to_string(w) + "_runs", w, 40, Runs(w, 40, 6, 3, 20 + w), Palette(4)});
    cases.push_back(
        {"width" + std::to_string(w) + "_noise", w, 30, Noise(w, 30, 256, 40 + w), Palette(256)});
  }
  // Small tables: narrower codes, and indices past the table taken modulo
  // the code size, as giflib does.
  for (int size : {1, 2, 3, 4, 5, 8, 16, 17, 100, 128, 129, 255}) {
    cases.push_back({"palette" + std::to_string(size) + "_in_table", 200, 150,
                     Runs(200, 150, 12, size, 60 + size), Palette(size)});
    cases.push_back({"palette" + std::to_string(size) + "_past_table", 200, 150,
                     Noise(200, 150, 256, 80 + size), Palette(size)});
  }
  return cases;
}

// Rows `stride` bytes apart, with padding no encoder may read.
Indices WithStride(const Indices &unpadded, int width, int height, int stride) {
  Indices padded(static_cast<size_t>(stride) * height, 0xEE);
  for (int y = 0; y < height; ++y) {
    std::copy_n(unpadded.begin() + static_cast<ptrdiff_t>(y) * width, width,
                padded.begin() + static_cast<ptrdiff_t>(y) * stride);
  }
  return padded;
}

// The indices a decoder sees: each taken modulo 2^max(2, table bits).
Indices Masked(Indices indices, size_t palette_size) {
  int bits = 2;
  while ((size_t{1} << bits) < palette_size) ++bits;
  for (uint8_t &v : indices) v &= static_cast<uint8_t>((1 << bits) - 1);
  return indices;
}

TEST(LzwTest, WritesGiflibsBytesAndDecodesBack) {
  for (const Case &c : Cases()) {
    SCOPED_TRACE(c.name);
    const int stride = c.width + 3;
    const Indices pixels = WithStride(c.indices, c.width, c.height, stride);
    // A copy on purpose: the encoder must leave the caller's pixels as they were.
    const Indices before = pixels;  // NOLINT(performance-unnecessary-copy-initialization)

    std::vector<uint8_t> ours;
    ASSERT_TRUE(winstub::internal::BuildIndexedGif(pixels.data(), c.width, c.height, stride,
                                                   c.palette, &ours));
    EXPECT_EQ(pixels, before) << "the caller's pixels were changed";
    const std::vector<uint8_t> theirs = GiflibGif(pixels, c.width, c.height, stride, c.palette);
    EXPECT_EQ(ours.size(), theirs.size());
    const size_t common = std::min(ours.size(), theirs.size());
    const size_t differ =
        std::mismatch(ours.begin(), ours.begin() + common, theirs.begin()).first - ours.begin();
    EXPECT_EQ(differ, common) << "first different byte";

    DecodedImage decoded;
    std::string error;
    ASSERT_TRUE(DecodeFirstImage(ours.data(), ours.size(), &decoded, &error)) << error;
    EXPECT_EQ(decoded.width, c.width);
    EXPECT_EQ(decoded.height, c.height);
    EXPECT_TRUE(decoded.indices == Masked(c.indices, c.palette.size()));
  }
}

// The codes as the one image of a GIF whose table has 2^bits entries.
std::vector<uint8_t> WrapCodes(const std::vector<uint8_t> &codes, int width, int height, int bits) {
  const std::vector<ARGB> palette = Palette(1 << bits);
  std::vector<uint8_t> file;
  gif::AppendScreen(&file, width, height, palette.data(), palette.size(), bits);
  gif::AppendImage(&file, gif::ImageRect{0, 0, width, height}, nullptr, 0, 0,
                   gif::MinCodeSize(bits), codes);
  file.push_back(0x3B);
  return file;
}

constexpr gif::LzwClear kClearRules[] = {gif::LzwClear::kWhenFull, gif::LzwClear::kWhenDearer,
                                         gif::LzwClear::kWhenShorter};
const char *Name(gif::LzwClear clear) {
  return clear == gif::LzwClear::kWhenFull     ? "cleared when full"
         : clear == gif::LzwClear::kWhenDearer ? "cleared when dearer"
                                               : "cleared when shorter";
}

// The two encoders, written apart, agree code for code on every clear rule
// where no pixel has a choice; cleared when full, the plain one's codes are
// giflib's (above).
TEST(LzwChoosingTest, WithNoChoiceWritesThePlainEncodersCodes) {
  for (const Case &c : Cases()) {
    if (c.indices.size() > 1000000) continue;  // the plain test covers it
    const int bits = gif::TableBits(c.palette.size());
    const int min_code_size = gif::MinCodeSize(bits);
    for (gif::LzwClear clear : kClearRules) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << Name(clear));
      Indices pixels = Masked(c.indices, c.palette.size());
      std::vector<uint8_t> plain, clearing, choosing;
      gif::AppendLzwCodes(pixels.data(), c.width, c.height, c.width, min_code_size, &plain);
      gif::AppendLzwCodesClearing(pixels.data(), c.width, c.height, c.width, min_code_size, clear,
                                  &clearing);
      const Indices none_free(pixels.size(), 0);
      gif::AppendLzwCodesChoosing(pixels.data(), none_free.data(), pixels.size(), min_code_size, 0,
                                  clear, &choosing);
      EXPECT_TRUE(clearing == choosing);
      if (clear == gif::LzwClear::kWhenFull) {
        EXPECT_TRUE(plain == clearing);
      }
      EXPECT_TRUE(pixels == Masked(c.indices, c.palette.size()))
          << "a pixel without choice changed";
    }
  }
}

// Free pixels: every `one_in`-th on average, or all of them with one_in 1.
Indices FreeMask(size_t count, int one_in, unsigned seed) {
  std::mt19937 random(seed);
  Indices free(count);
  for (uint8_t &f : free) f = random() % one_in == 0;
  return free;
}

TEST(LzwChoosingTest, ChoosesOnlyBetweenAPixelsOwnIndexAndZeroAndDecodesBack) {
  struct Row {
    const char *name;
    int width, height, bits;
    Indices indices, free;
    double at_most;  // of the plain encoding of the own indices; 0: not checked
  };
  // clang-format off
  const Row kRows[] = {
      // Free noise is written as 0: almost nothing is left.
      {"noise, all free", 320, 200, 8, Noise(320, 200, 256, 90), FreeMask(64000, 1, 1), 0.02},
      {"noise, a third free", 320, 200, 8, Noise(320, 200, 256, 91), FreeMask(64000, 3, 2), 0.9},
      {"flat, half free", 300, 100, 8, Indices(30000, 77), FreeMask(30000, 2, 3), 1.1},
      {"dither, all free", 640, 120, 8, OrderedDither(640, 120), FreeMask(76800, 1, 4), 0.1},
      {"runs, free here and there", 640, 480, 8, Runs(640, 480, 300, 40, 5),
       FreeMask(307200, 7, 5), 1.01},
      // Strings of one index whose free pixels allow the string being
      // assigned (the last one extended by its own first index).
      {"a run of 3s, every other free", 97, 13, 2, Indices(size_t{97} * 13, 3), FreeMask(size_t{97} * 13, 2, 6),
       1.2},
      {"small table, noise, half free", 200, 150, 3, Noise(200, 150, 8, 7), FreeMask(30000, 2, 8),
       1.0},
      // The dictionary fills many times over.
      {"noise fills the dictionary", 1024, 1024, 8, Noise(1024, 1024, 256, 9),
       FreeMask(1 << 20, 5, 9), 1.0},
      {"one pixel, free", 1, 1, 8, {9}, {1}, 0},
      {"zeros, all free", 64, 64, 8, Indices(4096, 0), FreeMask(4096, 1, 10), 1.0},
  };
  // clang-format on
  for (const Row &r : kRows) {
    for (gif::LzwClear clear : kClearRules) {
      SCOPED_TRACE(testing::Message() << r.name << ", " << Name(clear));
      Indices pixels = r.indices;
      std::vector<uint8_t> codes, plain;
      gif::AppendLzwCodesChoosing(pixels.data(), r.free.data(), pixels.size(),
                                  gif::MinCodeSize(r.bits), 0, clear, &codes);
      for (size_t i = 0; i < pixels.size(); ++i) {
        if (pixels[i] != r.indices[i] && !(r.free[i] && pixels[i] == 0)) {
          FAIL() << "pixel " << i << " written as " << int{pixels[i]} << ", its own index is "
                 << int{r.indices[i]} << (r.free[i] ? " (free)" : " (not free)");
        }
      }
      const std::vector<uint8_t> file = WrapCodes(codes, r.width, r.height, r.bits);
      DecodedImage decoded;
      std::string error;
      ASSERT_TRUE(DecodeFirstImage(file.data(), file.size(), &decoded, &error)) << error;
      EXPECT_TRUE(decoded.indices == pixels) << "the decoder reads other indices than chosen";
      if (r.at_most > 0) {
        gif::AppendLzwCodes(r.indices.data(), r.width, r.height, r.width, gif::MinCodeSize(r.bits),
                            &plain);
        EXPECT_LE(static_cast<double>(codes.size()), r.at_most * plain.size())
            << codes.size() << " bytes against " << plain.size() << " for the own indices";
      }
    }
  }
}

// Going on with a full dictionary: codes stay 12 bits wide, and a decoder
// reads what a frozen dictionary holds, where the image changes after the
// dictionary filled and where it does not.
TEST(LzwChoosingTest, AFullDictionaryGoesOnAndDecodes) {
  struct Row {
    const char *name;
    Indices indices;
  };
  Indices noise_then_runs = Noise(512, 64, 256, 21);
  const Indices runs = Runs(512, 448, 40, 9, 22);
  noise_then_runs.insert(noise_then_runs.end(), runs.begin(), runs.end());
  const Row kRows[] = {
      {"noise throughout", Noise(512, 512, 256, 20)},
      {"noise, then runs the dictionary has not seen", noise_then_runs},
      {"a repeating pattern", OrderedDither(512, 512)},
  };
  for (const Row &r : kRows) {
    for (gif::LzwClear clear : {gif::LzwClear::kWhenDearer, gif::LzwClear::kWhenShorter}) {
      for (bool choosing : {false, true}) {
        SCOPED_TRACE(testing::Message() << r.name << ", " << Name(clear)
                                        << (choosing ? ", the choosing encoder" : ""));
        Indices pixels = r.indices;
        const Indices none_free(pixels.size(), 0);
        std::vector<uint8_t> codes;
        const gif::LzwStats stats =
            choosing ? gif::AppendLzwCodesChoosing(pixels.data(), none_free.data(), pixels.size(),
                                                   8, 0, clear, &codes)
                     : gif::AppendLzwCodesClearing(pixels.data(), 512, 512, 512, 8, clear, &codes);
        EXPECT_GT(stats.codes, 4096u) << "the dictionary should fill";
        const std::vector<uint8_t> file = WrapCodes(codes, 512, 512, 8);
        DecodedImage decoded;
        std::string error;
        ASSERT_TRUE(DecodeFirstImage(file.data(), file.size(), &decoded, &error)) << error;
        EXPECT_TRUE(decoded.indices == r.indices);
      }
    }
  }
}

// Cleared when dearer, a full dictionary is kept while its codes cost no
// more per pixel than filling it did, and cleared once they cost more: a
// repeating pattern keeps it, and comes out shorter than clearing at every
// fill; short runs whose dictionary is then met by noise clear it.
TEST(LzwTest, AFullDictionaryIsKeptWhileItPays) {
  Indices runs_then_noise = Runs(512, 128, 6, 4, 30);
  const Indices noise = Noise(512, 384, 256, 31);
  runs_then_noise.insert(runs_then_noise.end(), noise.begin(), noise.end());
  struct Row {
    const char *name;
    Indices indices;
    bool kept;
  };
  const Row kRows[] = {
      {"a repeating pattern", OrderedDither(512, 512), true},
      {"short runs, then noise", runs_then_noise, false},
  };
  for (const Row &r : kRows) {
    SCOPED_TRACE(r.name);
    std::vector<uint8_t> dearer, full;
    const gif::LzwStats stats = gif::AppendLzwCodesClearing(r.indices.data(), 512, 512, 512, 8,
                                                            gif::LzwClear::kWhenDearer, &dearer);
    gif::AppendLzwCodes(r.indices.data(), 512, 512, 512, 8, &full);
    EXPECT_GT(stats.codes, 4096u) << "the dictionary should fill";
    if (r.kept) {
      EXPECT_EQ(stats.clears, 0u);
      EXPECT_LT(dearer.size(), full.size());
    } else {
      EXPECT_GT(stats.clears, 0u);
    }
  }
}

// What a stream of so many codes takes, computed without writing it, is
// what the encoders write, for any code size, where the dictionary does
// not fill.
TEST(LzwChoosingTest, LzwBytesIsWhatAStreamWithoutClearsTakes) {
  for (const Case &c : Cases()) {
    for (int bits : {1, 3, 5, 8}) {
      const Indices pixels = Masked(c.indices, size_t{1} << bits);
      std::vector<uint8_t> codes;
      const gif::LzwStats stats = gif::AppendLzwCodes(pixels.data(), c.width, c.height, c.width,
                                                      gif::MinCodeSize(bits), &codes);
      if (stats.clears > 0) continue;
      SCOPED_TRACE(testing::Message() << c.name << ", " << bits << " bits");
      EXPECT_EQ(gif::LzwBytes(stats.codes, gif::MinCodeSize(bits)), codes.size());
    }
  }
}

// Keeps what it is given, or fails, or takes only half.
class TestStream final : public IStream {
 public:
  enum Mode { kKeep, kFail, kTakeHalf };
  explicit TestStream(Mode mode) : mode_(mode) {}
  std::vector<uint8_t> kept;

  HRESULT QueryInterface(const IID &, void **object) override {
    *object = nullptr;
    return E_FAIL;
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT Read(void *, ULONG, ULONG *read) override {
    if (read) *read = 0;
    return E_FAIL;
  }
  HRESULT Write(const void *buffer, ULONG bytes, ULONG *written) override {
    if (written) *written = 0;
    if (mode_ == kFail) return E_FAIL;
    const ULONG taken = mode_ == kTakeHalf ? bytes / 2 : bytes;
    kept.insert(kept.end(), static_cast<const uint8_t *>(buffer),
                static_cast<const uint8_t *>(buffer) + taken);
    if (written) *written = taken;
    return S_OK;
  }
  HRESULT Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER *) override { return E_FAIL; }

 private:
  Mode mode_;
};

TEST(LzwTest, SavesOnlyWhatAGifCanHoldAndReportsFailedWrites) {
  const std::vector<ARGB> palette = Palette(256);
  const Indices row(65536 + 4, 1);
  struct Save {
    const char *name;
    int width, height;
    TestStream::Mode mode;
    bool saved;
  };
  const Save saves[] = {
      {"widest", 65535, 1, TestStream::kKeep, true},
      {"too_wide", 65536, 1, TestStream::kKeep, false},
      {"too_tall", 1, 65536, TestStream::kKeep, false},
      {"write_fails", 16, 16, TestStream::kFail, false},
      {"write_takes_half", 16, 16, TestStream::kTakeHalf, false},
  };
  for (const Save &s : saves) {
    SCOPED_TRACE(s.name);
    TestStream stream(s.mode);
    const int stride = s.width;
    EXPECT_EQ(
        winstub::internal::WriteIndexedGif(&stream, row.data(), s.width, s.height, stride, palette),
        s.saved);
    if (s.mode == TestStream::kKeep && !s.saved) {
      EXPECT_TRUE(stream.kept.empty());
    }
  }
  TestStream stream(TestStream::kKeep);
  EXPECT_FALSE(winstub::internal::WriteIndexedGif(&stream, row.data(), 4, 4, 4, {}));
}

}  // namespace
