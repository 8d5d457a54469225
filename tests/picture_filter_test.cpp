// Keying and scaling through the filter graph, on tiny pictures made here:
// the size a choice gives, what the key does to colour and alpha, and that
// scaling leaves no colour hidden under transparent pixels at the edges.
#include "reader/picture_filter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(ChooseFrameSizeTest, AGivenSideKeepsTheAspectAsShown) {
  struct Row {
    const char *name;
    int want_width, want_height;
    int width, height;
    AVRational aspect;              // of a pixel; 0/0: none given
    int frame_width, frame_height;  // 0: refused
  };
  constexpr Row kRows[] = {
      {"nothing asked", 0, 0, 1280, 720, {1, 1}, 1280, 720},
      {"width", 480, 0, 1280, 720, {1, 1}, 480, 270},
      {"height", 0, 270, 1280, 720, {1, 1}, 480, 270},
      {"rounded to the nearest", 481, 0, 1280, 720, {1, 1}, 481, 271},
      {"both, as given", 320, 320, 1280, 720, {1, 1}, 320, 320},
      {"no aspect is square", 480, 0, 1280, 720, {0, 0}, 480, 270},
      {"narrow pixels", 320, 0, 720, 480, {8, 9}, 320, 240},
      {"at least one pixel", 1, 0, 1000, 1, {1, 1}, 1, 1},
      {"the other side too large", 65535, 0, 100, 200, {1, 1}, 0, 0},
      {"the other side too wide", 0, 40000, 200, 100, {1, 1}, 0, 0},
  };
  for (const Row &r : kRows) {
    SCOPED_TRACE(r.name);
    FilterChoice choice;
    choice.width = r.want_width;
    choice.height = r.want_height;
    int w = 0;
    int h = 0;
    std::string error;
    const bool ok = ChooseFrameSize(choice, r.width, r.height, r.aspect, &w, &h, &error);
    EXPECT_EQ(ok, r.frame_width != 0) << error;
    if (ok) {
      EXPECT_EQ(w, r.frame_width);
      EXPECT_EQ(h, r.frame_height);
    } else {
      EXPECT_NE(error.find("65535"), std::string::npos) << error;
    }
  }
}

// B, G, R, A.
struct Pixel {
  uint8_t b, g, r, a;
};
constexpr Pixel kRed = {0, 0, 255, 255};
constexpr Pixel kBlue = {255, 0, 0, 255};
constexpr Pixel kGreen = {0, 255, 0, 255};
constexpr Pixel kHiddenGreen = {0, 255, 0, 0};

// Runs one picture of width x height (rows top-down) through a filter and
// returns its frame, rows top-down.
std::vector<Pixel> Filter(const FilterChoice &choice, bool has_alpha, int width, int height,
                          const std::vector<Pixel> &picture, int frame_width, int frame_height) {
  std::string error;
  PictureFilter *filter =
      OpenPictureFilter(choice, width, height, has_alpha, frame_width, frame_height, &error);
  EXPECT_NE(filter, nullptr) << error;
  if (!filter) return {};
  AVFrame *frame = av_frame_alloc();
  frame->format = AV_PIX_FMT_BGRA;
  frame->width = width;
  frame->height = height;
  EXPECT_GE(av_frame_get_buffer(frame, 0), 0);
  for (int y = 0; y < height; ++y) {
    std::memcpy(frame->data[0] + ptrdiff_t{y} * frame->linesize[0], &picture[size_t(y) * width],
                size_t(width) * 4);
  }
  PictureConverter converter;
  converter.width = width;
  converter.height = height;
  std::vector<uint8_t> pixels(size_t(frame_width) * frame_height * 4);
  std::vector<Pixel> out;
  // Twice: the graph goes on to a second picture as it did the first.
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_TRUE(FilterPicture(filter, &converter, frame, pixels.data()));
  }
  for (int y = frame_height - 1; y >= 0; --y) {  // the frame's rows are bottom-up
    for (int x = 0; x < frame_width; ++x) {
      const uint8_t *p = &pixels[(size_t(y) * frame_width + x) * 4];
      out.push_back({p[0], p[1], p[2], p[3]});
    }
  }
  FreeConverter(&converter);
  av_frame_free(&frame);
  ClosePictureFilter(filter);
  return out;
}

std::string Describe(const std::vector<Pixel> &pixels) {
  std::string text;
  for (const Pixel &p : pixels) {
    text += " (" + std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b) +
            "," + std::to_string(p.a) + ")";
  }
  return text;
}

ColorKey GreenKey() {
  ColorKey key;
  key.on = true;
  key.rgb = 0x00FF00;
  key.similarity = 0.1;
  key.blend = 0;
  return key;
}

// The key makes its colour transparent and leaves every other pixel's
// colour as it was; a picture's own alpha stays where the key does not
// apply.
TEST(PictureFilterTest, TheKeyTakesItsColourAndKeepsAlphaElsewhere) {
  FilterChoice choice;
  choice.key = GreenKey();
  const std::vector<Pixel> opaque = {kRed, kGreen, kBlue, {1, 250, 3, 255}};
  const std::vector<Pixel> keyed = Filter(choice, false, 4, 1, opaque, 4, 1);
  ASSERT_EQ(keyed.size(), 4u);
  EXPECT_EQ(keyed[0].a, 255);
  EXPECT_EQ(keyed[1].a, 0);
  EXPECT_EQ(keyed[2].a, 255);
  EXPECT_EQ(keyed[3].a, 0) << "near the key's colour";
  for (size_t i = 0; i < keyed.size(); ++i) {
    EXPECT_TRUE(keyed[i].r == opaque[i].r && keyed[i].g == opaque[i].g && keyed[i].b == opaque[i].b)
        << "colour changed: " << Describe(keyed);
  }

  const std::vector<Pixel> own = {{0, 0, 255, 0}, {255, 0, 0, 128}, kGreen, kRed};
  const std::vector<Pixel> both = Filter(choice, true, 4, 1, own, 4, 1);
  ASSERT_EQ(both.size(), 4u);
  EXPECT_EQ(both[0].a, 0) << "its own transparency stays";
  EXPECT_EQ(both[1].a, 128) << "its own half transparency stays";
  EXPECT_EQ(both[2].a, 0) << "the key applies";
  EXPECT_EQ(both[3].a, 255);
}

// A red disc's edge over transparent pixels that hide pure green: shrunk
// or enlarged, no green comes through, and the edge is half transparent.
TEST(PictureFilterTest, ScalingShowsNoColourFromUnderTransparency) {
  struct Row {
    const char *name;
    bool keyed;  // the green is hidden by the key rather than by alpha
    int frame_width, frame_height;
  };
  constexpr Row kRows[] = {
      {"shrunk", false, 3, 1},
      {"enlarged", false, 16, 2},
      {"shrunk after the key", true, 3, 1},
  };
  for (const Row &r : kRows) {
    SCOPED_TRACE(r.name);
    FilterChoice choice;
    choice.width = r.frame_width;
    choice.height = r.frame_height;
    if (r.keyed) choice.key = GreenKey();
    const Pixel hidden = r.keyed ? kGreen : kHiddenGreen;
    const std::vector<Pixel> picture = {hidden, hidden, hidden, kRed, kRed, kRed, kRed, kRed};
    const std::vector<Pixel> out =
        Filter(choice, !r.keyed, 8, 1, picture, r.frame_width, r.frame_height);
    bool half = false;
    for (const Pixel &p : out) {
      if (p.a > 0) {
        EXPECT_EQ(p.g, 0) << "green at the edge:" << Describe(out);
      }
      half = half || (p.a > 0 && p.a < 255);
    }
    EXPECT_TRUE(half) << Describe(out);
    EXPECT_EQ(out.front().a, 0) << Describe(out);
    EXPECT_EQ(out.back().a, 255) << Describe(out);
  }
}

// Shrinking averages what each pixel covers: an opaque picture of two
// colours in stripes becomes their mean.
TEST(PictureFilterTest, ShrinkingAverages) {
  FilterChoice choice;
  choice.width = 2;
  choice.height = 1;
  constexpr Pixel kDark = {0, 0, 100, 255};
  constexpr Pixel kLight = {0, 0, 200, 255};
  const std::vector<Pixel> out = Filter(
      choice, false, 4, 2, {kLight, kDark, kLight, kDark, kLight, kDark, kLight, kDark}, 2, 1);
  ASSERT_EQ(out.size(), 2u);
  for (const Pixel &p : out) {
    EXPECT_NEAR(p.r, 150, 1) << Describe(out);
    EXPECT_EQ(p.a, 255);
  }
}

}  // namespace
