// Colours chosen for a clip: how long each colour is on screen, the palette
// chosen from that, the exact nearest entry of any such palette, and error
// diffusion onto it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "color/choose_palette.h"
#include "color/colour_count.h"
#include "color/diffuse.h"
#include "color/palette_search.h"
#include "color/stable_diffusion.h"

namespace {

FixedPalette PaletteOf(const std::vector<uint32_t> &colours) {
  FixedPalette p{};
  p.count = static_cast<uint32_t>(colours.size() + 1);
  for (size_t i = 0; i < colours.size(); ++i) p.entries[i + 1] = 0xFF000000u | colours[i];
  return p;
}

std::vector<uint32_t> RandomColours(size_t count, uint32_t seed, uint32_t mask = 0xFFFFFF) {
  std::mt19937 random(seed);
  std::vector<uint32_t> colours(count);
  for (uint32_t &c : colours) c = random() & mask;
  return colours;
}

// Palettes the cells must not mislead on: spread, clustered in one corner
// (most cells far from every entry), on cell edges, repeated entries (the
// lower index wins), one colour, and evenly tied grey steps.
std::vector<FixedPalette> Palettes() {
  std::vector<FixedPalette> palettes;
  palettes.push_back(PaletteOf(RandomColours(255, 1)));
  palettes.push_back(PaletteOf(RandomColours(40, 2, 0x0F0F0F)));
  std::vector<uint32_t> edges;
  for (uint32_t v : {0u, 15u, 16u, 127u, 128u, 240u, 255u}) edges.push_back(v * 0x010101u);
  edges.push_back(0x10F00F);
  palettes.push_back(PaletteOf(edges));
  palettes.push_back(PaletteOf({0x808080, 0x204060, 0x808080, 0x204060, 0xFFFFFF}));
  palettes.push_back(PaletteOf({0x123456}));
  std::vector<uint32_t> steps;
  for (uint32_t v = 0; v < 256; v += 2) steps.push_back(v * 0x010101u);
  palettes.push_back(PaletteOf(steps));
  return palettes;
}

// Every colour of a lattice through the whole cube and many random ones,
// each asked twice (the second answer remembered), equal the scan of every
// entry, on several threads at once.
TEST(PaletteSearchTest, TheNearestEntryOfEveryPaletteAsTheFullScanFindsIt) {
  std::vector<uint32_t> colours = RandomColours(1 << 16, 7);
  for (uint32_t r = 0; r < 256; r += 5)
    for (uint32_t g = 0; g < 256; g += 3)
      for (uint32_t b = 0; b < 256; b += 7) colours.push_back(r << 16 | g << 8 | b);
  for (const FixedPalette &palette : Palettes()) {
    SCOPED_TRACE(testing::Message() << palette.count << " entries");
    const PaletteSearch shared(palette);
    const PaletteSearch one_thread(palette, PaletteSearch::Use::kOneThread);
    std::vector<int> want(colours.size());
    for (size_t i = 0; i < colours.size(); ++i) want[i] = NearestBySquares(colours[i], palette);
    for (size_t i = 0; i < colours.size(); ++i) {
      ASSERT_EQ(one_thread.Search(colours[i] | 0xAB000000u), want[i]) << std::hex << colours[i];
    }
    std::vector<std::thread> threads;
    std::vector<int> wrong(4, 0);
    threads.reserve(4);
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&, t] {
        for (int pass = 0; pass < 2; ++pass) {
          for (size_t i = t; i < colours.size(); i += 2) {
            wrong[t] += shared.Nearest(colours[i]) != want[i];
          }
        }
      });
    }
    for (std::thread &t : threads) t.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
  }
}

TEST(PaletteSearchTest, PixelsAboveTheThresholdTakeTheirEntriesTheOthersZero) {
  const FixedPalette palette = PaletteOf({0x000000, 0xFFFFFF, 0xFF0000});
  const PaletteSearch search(palette);
  // B, G, R, A
  const std::vector<uint8_t> pixels = {10, 10, 10,  255, 250, 240, 230, 128, 0, 0, 200, 200,
                                       0,  0,  200, 127, 0,   0,   200, 0,   0, 0, 200, 200};
  std::vector<uint8_t> out(6, 99);
  search.MatchPixels(pixels.data(), 6, 127, out.data());
  EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3, 0, 0, 3}));
  search.MatchPixels(pixels.data(), 6, -1, out.data());
  EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3, 3, 3, 3}));
}

// A still pixel counts once for every frame it shows; a transparent one not
// at all; a run of pixels that change alike as much as its pixels.
TEST(ColourCountTest, EachColourWeighsAsLongAsItIsOnScreen) {
  auto frame = [](std::vector<uint32_t> bgra) {
    std::vector<uint8_t> bytes(bgra.size() * 4);
    for (size_t i = 0; i < bgra.size(); ++i) {
      for (int c = 0; c < 4; ++c) bytes[4 * i + c] = static_cast<uint8_t>(bgra[i] >> (8 * c));
    }
    return bytes;
  };
  ColourCount count;
  const uint32_t red = 0xFFFF0000, blue = 0xFF0000FF, faint = 0x40FFFFFF;
  count.AddFrame(frame({red, red, red, blue}).data(), 4, 127);
  count.AddFrame(frame({red, blue, blue, blue}).data(), 4, 127);
  count.AddFrame(frame({faint, blue, blue, red}).data(), 4, 127);
  const std::vector<CountedColour> colours = count.Colours();
  ASSERT_EQ(colours.size(), 2u);
  EXPECT_EQ(colours[0].colour, 0x0000FFu);
  EXPECT_EQ(colours[0].weight, 2u + 2u + 2u);  // frames 1-2 twice, 0-1 once
  EXPECT_EQ(colours[1].colour, 0xFF0000u);
  EXPECT_EQ(colours[1].weight, 2u + 1u + 1u + 1u);  // frames 0-1, then three once
  EXPECT_EQ(count.DroppedBits(), 0);
}

// Frames that change a few pixels at a time, some only in alpha, some not at
// all, under a threshold that changes on the way: each colour weighs what a
// count of every pixel of every frame gives, and a frame is told apart as
// unchanged exactly when its bytes are the frame before's.
TEST(ColourCountTest, CountsAsEveryPixelOfEveryFrameAndTellsUnchangedFrames) {
  constexpr size_t kPixels = 97;  // not a multiple of the vector width
  std::mt19937 random(7);
  std::vector<uint32_t> bgra(kPixels);
  for (uint32_t &p : bgra) p = 0xFF000000u | (random() % 5) * 0x102030u;
  std::vector<uint64_t> expected(1 << 24, 0);
  ColourCount count;
  for (int f = 0; f < 60; ++f) {
    const std::vector<uint32_t> before = bgra;
    const int change = f % 7 == 3 ? 0 : static_cast<int>(random() % 40);
    for (int k = 0; k < change; ++k) {
      uint32_t &p = bgra[random() % kPixels];
      p = random() % 3 == 0 ? (p & 0xFFFFFF) | (random() % 256) << 24  // alpha only
                            : 0xFF000000u | (random() % 5) * 0x102030u;
    }
    const int threshold = f < 20 ? 127 : f < 40 ? 30 : 200;
    std::vector<uint8_t> bytes(kPixels * 4);
    std::memcpy(bytes.data(), bgra.data(), bytes.size());
    const bool changed = count.AddFrame(bytes.data(), kPixels, threshold);
    EXPECT_EQ(changed, f == 0 || bgra != before) << "frame " << f;
    for (uint32_t p : bgra) {
      if (static_cast<int>(p >> 24) > threshold) ++expected[p & 0xFFFFFF];
    }
  }
  size_t colours_expected = 0;
  for (uint64_t w : expected) colours_expected += w > 0;
  const std::vector<CountedColour> colours = count.Colours();
  ASSERT_EQ(colours.size(), colours_expected);
  for (const CountedColour &c : colours) EXPECT_EQ(c.weight, expected[c.colour]) << c.colour;
}

// Past kMostColours colours each channel loses a bit, and the colours that
// fall together keep every pixel-frame; they come by colour.
TEST(ColourCountTest, TooManyColoursShareBoxesAndKeepTheirWeight) {
  const size_t pixels = ColourCount::kMostColours + 4096;
  std::vector<uint8_t> bytes(pixels * 4);
  for (size_t i = 0; i < pixels; ++i) {
    const uint32_t c = static_cast<uint32_t>(i * 11);  // distinct colours
    bytes[4 * i] = static_cast<uint8_t>(c);
    bytes[4 * i + 1] = static_cast<uint8_t>(c >> 8);
    bytes[4 * i + 2] = static_cast<uint8_t>(c >> 16);
    bytes[4 * i + 3] = 255;
  }
  ColourCount count;
  count.AddFrame(bytes.data(), pixels, 127);
  count.AddFrame(bytes.data(), pixels, 127);
  const std::vector<CountedColour> colours = count.Colours();
  EXPECT_GE(count.DroppedBits(), 1);
  EXPECT_LE(colours.size(), ColourCount::kMostColours);
  EXPECT_TRUE(std::is_sorted(
      colours.begin(), colours.end(),
      [](const CountedColour &a, const CountedColour &b) { return a.colour < b.colour; }));
  uint64_t weight = 0;
  for (const CountedColour &c : colours) {
    weight += c.weight;
    EXPECT_EQ(c.colour & 0x010101u, 0u) << "the dropped bit is clear";
  }
  EXPECT_EQ(weight, 2 * pixels);
}

std::vector<CountedColour> Counted(const std::vector<std::pair<uint32_t, uint64_t>> &colours) {
  std::vector<CountedColour> counted;
  counted.reserve(colours.size());
  for (const auto &[colour, weight] : colours) counted.push_back({colour, weight});
  return counted;
}

// A clip of no more colours than the palette holds gets exactly them, the
// longest shown first, entry 0 transparent; no colour at all, black.
TEST(ChoosePaletteTest, FewColoursAreKeptExactly) {
  FixedPalette palette;
  ChoosePalette(Counted({{0x182036, 5}, {0xEBEBEB, 90}, {0xFAFAFA, 40}}), 0, 4, &palette);
  EXPECT_EQ(palette.count, 4u);
  EXPECT_EQ(palette.entries[0], 0u);
  EXPECT_EQ(palette.entries[1], 0xFFEBEBEBu);
  EXPECT_EQ(palette.entries[2], 0xFFFAFAFAu);
  EXPECT_EQ(palette.entries[3], 0xFF182036u);
  EXPECT_EQ(palette.entries[4], 0u);
  ChoosePalette({}, 0, 256, &palette);
  EXPECT_EQ(palette.count, 2u);
  EXPECT_EQ(palette.entries[1], 0xFF000000u);
}

// More colours than entries: at most the entries asked for, each near the
// colours it stands for, and a colour long on screen kept where a rarer one
// beside it is not.
TEST(ChoosePaletteTest, ManyColoursComeDownToTheEntriesWithTheLeastError) {
  std::vector<std::pair<uint32_t, uint64_t>> colours;
  for (uint32_t v = 0; v < 16; ++v) {
    colours.push_back({0x200000u + v, 1});           // a dark ramp
    colours.push_back({0xE0E000u + v * 0x0100, 1});  // a light one
  }
  colours.push_back({0x808080, 1000});  // a grey on screen for long
  colours.push_back({0x848484, 1});
  std::sort(colours.begin(), colours.end());
  for (int entries : {4, 16, 256}) {
    SCOPED_TRACE(entries);
    FixedPalette palette;
    ChoosePalette(Counted(colours), 0, entries, &palette);
    ASSERT_LE(palette.count, static_cast<uint32_t>(std::min<size_t>(entries, colours.size() + 1)));
    EXPECT_EQ(palette.entries[1], 0xFF808080u) << "the longest shown, exactly";
    const PaletteSearch search(palette);
    for (const auto &[colour, weight] : colours) {
      const uint32_t entry = palette.entries[search.Nearest(colour)];
      const int dr = int(colour >> 16 & 0xFF) - int(entry >> 16 & 0xFF);
      const int dg = int(colour >> 8 & 0xFF) - int(entry >> 8 & 0xFF);
      const int db = int(colour & 0xFF) - int(entry & 0xFF);
      EXPECT_LE(dr * dr + dg * dg + db * db, entries == 256 ? 0 : 64) << std::hex << colour;
    }
  }
}

// B, G, R, A bytes of a w x h frame of one colour and alpha.
std::vector<uint8_t> Flat(int w, int h, uint32_t rgb, uint8_t alpha) {
  std::vector<uint8_t> f(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < f.size(); i += 4) {
    f[i] = static_cast<uint8_t>(rgb);
    f[i + 1] = static_cast<uint8_t>(rgb >> 8);
    f[i + 2] = static_cast<uint8_t>(rgb >> 16);
    f[i + 3] = alpha;
  }
  return f;
}

// Both kernels onto a chosen palette: every pixel becomes an entry's colour,
// alpha untouched; a colour between two entries becomes a mix of them whose
// mean is the colour; colours the palette holds stay as they are.
TEST(DiffuseOntoPaletteTest, EveryPixelAnEntryTheErrorSpreadAlphaKept) {
  const FixedPalette palette = PaletteOf({0x000000, 0x606060, 0xFFFFFF});
  const PaletteSearch search(palette);
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode == 1 ? "light" : "full");
    std::vector<uint8_t> f = Flat(64, 64, 0x303030, 200);
    f[3] = 0;  // a transparent pixel is diffused too, and stays transparent
    DiffuseOntoPalette(f.data(), 64, 64, mode, search);
    double sum = 0;
    for (size_t i = 0; i < f.size(); i += 4) {
      const uint32_t rgb = uint32_t{f[i + 2]} << 16 | uint32_t{f[i + 1]} << 8 | f[i];
      ASSERT_TRUE(rgb == 0 || rgb == 0x606060) << std::hex << rgb << " at " << i / 4;
      EXPECT_EQ(f[i + 3], i == 0 ? 0 : 200);
      sum += f[i];
    }
    EXPECT_NEAR(sum / (64 * 64), 0x30, 2.0) << "the mix has the colour's mean";

    std::vector<uint8_t> held = Flat(16, 16, 0xFFFFFF, 255);
    for (size_t i = 0; i < held.size() / 2; i += 4) held[i] = held[i + 1] = held[i + 2] = 0x60;
    const std::vector<uint8_t> before = held;
    DiffuseOntoPalette(held.data(), 16, 16, mode, search);
    EXPECT_EQ(held, before);
  }
}

// Keeping still areas onto a chosen palette: the pixels whose source is
// unchanged keep the frame before's colours, and the rest are diffused onto
// the palette as without it.
TEST(DiffuseOntoPaletteTest, StillAreasKeepTheirDitherOntoThePalette) {
  const FixedPalette palette = PaletteOf({0x000000, 0x606060, 0xFFFFFF});
  const PaletteSearch search(palette);
  StableDiffusion state;
  std::vector<uint8_t> first = Flat(32, 8, 0x303030, 255);
  std::vector<uint8_t> second = first;
  for (size_t i = 0; i < size_t{32} * 4 * 4; i += 4) second[i] = 0x50;  // the top half changes
  ASSERT_TRUE(DiffuseStable(&state, first.data(), 32, 8, 1, &search));
  std::vector<uint8_t> plain = second;
  DiffuseOntoPalette(plain.data(), 32, 8, 1, search);
  ASSERT_TRUE(DiffuseStable(&state, second.data(), 32, 8, 1, &search));
  for (size_t i = 0; i < second.size(); i += 4) {
    const bool changed = i < size_t{32} * 4 * 4;
    ASSERT_EQ(second[i], changed ? plain[i] : first[i]) << i / 4;
  }
}

}  // namespace
