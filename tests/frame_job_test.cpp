// The encoding of one frame of the file written as only what changed: a
// function of the job and the file's colour table. Each job is written into
// a file of its own around the table and composed by a decoder: every pixel
// that is not free shows its palette colour, a free one its colour or
// nothing, and the image takes the table and code size that hold it.
#include "export/frame_job.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "gif/gif_blocks.h"
#include "support/gif_compose.h"
#include "support/image_blocks.h"

namespace {

FixedPalette Palette() {
  FixedPalette palette;
  BuildPalette(&palette);
  return palette;
}

// The table for frames of these palette indices.
GlobalTable Table(const FixedPalette &palette, const std::vector<std::vector<int>> &frames,
                  bool every_colour) {
  std::vector<ColourSet> sets;
  for (const std::vector<int> &f : frames) {
    sets.emplace_back();
    for (int c : f) sets.back().set(c);
  }
  return MakeGlobalTable(palette, sets, every_colour);
}

FrameJob Job(int width, int height, std::vector<uint8_t> pixels, std::vector<uint8_t> free = {}) {
  FrameJob job;
  job.rect = Rect{2, 1, width, height};
  job.pixels = std::move(pixels);
  job.free = free.empty() ? std::vector<uint8_t>(job.pixels.size(), 0) : std::move(free);
  job.delay_cs = 7;
  job.disposal = gif::kDisposeKeep;
  return job;
}

TEST(FrameJobTest, WritesTheSmallestTableThatHoldsTheFrame) {
  const FixedPalette palette = Palette();
  std::vector<uint8_t> two_colours(size_t{64} * 48);
  for (size_t i = 0; i < two_colours.size(); ++i) two_colours[i] = i / 64 % 2 ? 255 : 40;
  std::vector<uint8_t> two_and_clear = two_colours;
  two_and_clear[100] = kTransparentIndex;
  std::vector<uint8_t> four_and_clear(size_t{64} * 48);
  for (size_t i = 0; i < four_and_clear.size(); ++i) {
    four_and_clear[i] = std::array<uint8_t, 4>{40, 100, 120, 255}[i / 64 % 4];
  }
  four_and_clear[200] = kTransparentIndex;
  std::vector<uint8_t> gradient(size_t{40} * 8);
  for (size_t i = 0; i < gradient.size(); ++i) gradient[i] = static_cast<uint8_t>(40 + i % 200);
  struct Row {
    const char *name;
    FrameJob job;
    GlobalTable global;
    int local_entries;  // 0: the global table
    int min_code_size;
    bool transparent;  // an index is transparent, this one
    int transparent_index = 0;
  };
  // clang-format off
  const Row kRows[] = {
      // Its colours come first in the global table: 2 bits, no table; the
      // first place its pixels leave, a colour it does not draw, is named
      // transparent.
      {"the global table's first colours",
       Job(4, 3, {40, 255, 40, 40, 255, 255, 40, 0, 0, 255, 40, 40}),
       Table(palette, {{40, 255}, {40, 255}, {40, 100, 120, 130, 255}}, false), 0, 2, true, 2},
      // Its four colours are every place of a global table of four: the
      // codes take a bit more, and the place past the table is transparent.
      {"every place of the global table and transparent", Job(64, 48, four_and_clear),
       Table(palette, {{40, 100, 120, 255}}, false), 0, 3, true, 4},
      // The colours lie far out in a table of every colour, and the frame is
      // large enough for a table of its two colours to pay, the place after
      // them transparent.
      {"a large frame of two colours and transparent", Job(64, 48, two_and_clear),
       Table(palette, {{}}, true), 2, 2, true, 2},
      // Without a transparent pixel, a table of just its two colours and no
      // transparency.
      {"a large opaque frame of two colours", Job(64, 48, two_colours), Table(palette, {{}}, true),
       2, 2, false},
      // Too small for that: the global table, 8 bits, and no pixel to be
      // transparent.
      {"a small frame of two colours", Job(3, 2, {40, 255, 40, 255, 255, 40}),
       Table(palette, {{}}, true), 0, 8, false},
      // The global table lacks its colours: a local table of the palette.
      {"colours the global table lacks", Job(40, 8, gradient), Table(palette, {{40, 41}}, false), 256,
       8, false},
      // A free pixel whose colour neither table holds is transparent.
      {"a free pixel of a colour no table holds", Job(3, 1, {40, 77, 40}, {0, 1, 0}),
       Table(palette, {{40}}, false), 0, 2, true, 1},
      // A colour only free pixels have shares its place with transparency:
      // they are written as either, one value.
      {"a colour only free pixels have", Job(3, 2, {255, 40, 0, 255, 40, 255}, {0, 1, 0, 0, 1, 0}),
       Table(palette, {{40, 255}}, false), 0, 2, true, 0},
      // A local table of four colours and a transparent pixel: four
      // entries, codes of 3 bits reaching the place past them.
      {"a local table's every place and transparent", Job(64, 48, four_and_clear),
       Table(palette, {{}}, true), 4, 3, true, 4},
  };
  // clang-format on
  for (const Row &r : kRows) {
    SCOPED_TRACE(r.name);
    const FrameJob &job = r.job;
    std::vector<uint8_t> bytes;
    EncodeFrameJob(job, palette, r.global, &bytes);
    // The job's control block, then its image, in a file of its own.
    ASSERT_GE(bytes.size(), gif::kControlBlockBytes);
    const gif::ControlBlock control =
        r.transparent ? gif::MakeControlBlock(7, r.transparent_index, gif::kDisposeKeep)
                      : gif::MakeControlBlock(7, 0, gif::kDisposeKeep, false);
    EXPECT_TRUE(std::equal(control.begin(), control.end(), bytes.begin()));
    std::vector<uint8_t> file;
    constexpr int kScreen = 70;
    gif::AppendScreen(&file, kScreen, kScreen, r.global.colours.data(), r.global.count,
                      r.global.bits);
    file.insert(file.end(), bytes.begin(), bytes.end());
    file.push_back(gif::kTrailer);

    int global_entries = 0;
    const std::vector<ImageBlock> images = ImageBlocks(file, &global_entries);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ((std::vector<int>{images[0].left, images[0].top, images[0].width, images[0].height}),
              (std::vector<int>{2, 1, job.rect.width, job.rect.height}));
    EXPECT_EQ(images[0].local_entries, r.local_entries);
    EXPECT_EQ(images[0].min_code_size, r.min_code_size);

    ComposedAnimation shown;
    std::string error;
    ASSERT_TRUE(ComposeAnimation(file.data(), file.size(), &shown, &error)) << error;
    ASSERT_EQ(shown.frames.size(), 1u);
    for (int y = 0; y < job.rect.height; ++y) {
      for (int x = 0; x < job.rect.width; ++x) {
        const size_t i = static_cast<size_t>(y) * job.rect.width + x;
        const uint32_t got = shown.frames[0].pixels[static_cast<size_t>(y + 1) * kScreen + x + 2];
        const uint8_t index = job.pixels[i];
        const uint32_t want = index == kTransparentIndex ? 0 : palette.entries[index];
        if (got != want && !(job.free[i] && got == 0)) {
          FAIL() << "pixel (" << x << ", " << y << ") shows " << std::hex << got << ", not "
                 << want;
        }
      }
    }
  }
}

// The first frame and one disposed to the background name transparent a
// place that shows black, as the transparent entry of the file written
// whole does: a decoder that keeps a transparent pixel's colour beside its
// alpha shows it so there. Another frame may name any place.
TEST(FrameJobTest, NamesABlackPlaceTransparentWhereADecoderMayShowIt) {
  const FixedPalette palette = Palette();
  // None of the table's colours is black.
  const GlobalTable global = Table(palette, {{100, 120}, {100, 120, 130, 255}}, false);
  for (size_t i = 0; i < global.count; ++i) ASSERT_NE(global.colours[i] & 0xFFFFFFu, 0u);
  struct Row {
    const char *name;
    std::vector<uint8_t> pixels;
    bool first;
    uint8_t disposal;
    bool black;  // the place named transparent must show black
  };
  const Row kRows[] = {
      {"disposed to the background", {100, 120, 0, 100}, false, gif::kDisposeToBackground, true},
      {"the first frame", {100, 120, 0, 100}, true, gif::kDisposeKeep, true},
      {"transparent pixels alone, disposed", {0, 0, 0, 0}, false, gif::kDisposeToBackground, true},
      {"kept", {100, 120, 0, 100}, false, gif::kDisposeKeep, false},
  };
  for (const Row &r : kRows) {
    SCOPED_TRACE(r.name);
    FrameJob job = Job(2, 2, r.pixels);
    job.first = r.first;
    job.disposal = r.disposal;
    std::vector<uint8_t> bytes;
    EncodeFrameJob(job, palette, global, &bytes);
    ASSERT_GE(bytes.size(), gif::kControlBlockBytes);
    ASSERT_TRUE(bytes[gif::kControlSizeOffset + 1] & gif::kTransparentColourFlag);
    const uint8_t transparent = bytes[gif::kControlTransparentOffset];
    // The table the image takes: its own, or the global one.
    const size_t image = gif::kControlBlockBytes;
    const uint8_t packed = bytes[image + gif::kImagePackedOffset];
    const bool local = packed & gif::kColourTableFlag;
    const size_t entries = local ? size_t{2} << (packed & gif::kColourTableSizeBits) : global.count;
    // A place past the table's colours shows black, as a table is padded.
    const size_t at = image + gif::kImageDescriptorBytes + 3 * size_t{transparent};
    const uint32_t shown =
        transparent >= entries ? 0
        : local ? uint32_t{bytes[at]} << 16 | uint32_t{bytes[at + 1]} << 8 | bytes[at + 2]
                : global.colours[transparent] & 0xFFFFFFu;
    // A place with no colour is padded black; a kept frame takes the first
    // place its pixels leave, a colour here.
    EXPECT_EQ(shown == 0, r.black) << "place " << int{transparent};
  }
}

}  // namespace
