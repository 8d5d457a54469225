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
GlobalTable Table(const FixedPalette &palette, std::vector<std::vector<int>> frames,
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
  std::vector<uint8_t> two_colours(64 * 48);
  for (size_t i = 0; i < two_colours.size(); ++i) two_colours[i] = i / 64 % 2 ? 255 : 40;
  std::vector<uint8_t> two_and_clear = two_colours;
  two_and_clear[100] = kTransparentIndex;
  std::vector<uint8_t> four_and_clear(64 * 48);
  for (size_t i = 0; i < four_and_clear.size(); ++i) {
    four_and_clear[i] = std::array<uint8_t, 4>{40, 100, 120, 255}[i / 64 % 4];
  }
  four_and_clear[200] = kTransparentIndex;
  std::vector<uint8_t> gradient(40 * 8);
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

}  // namespace
