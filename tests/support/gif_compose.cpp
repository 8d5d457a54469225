#include "support/gif_compose.h"

#include <algorithm>
#include <sstream>

#include "support/giflib_util.h"

namespace {

constexpr uint32_t kOpaque = 0xFF000000u;

// Draws image `i` of `gif` onto `canvas`; false when an index has no colour.
bool Draw(const GifFileType *gif, int i, int transparent, std::vector<uint32_t> *canvas) {
  const SavedImage &image = gif->SavedImages[i];
  const GifImageDesc &d = image.ImageDesc;
  // An image's own table replaces the global one. With neither, map is null and the first pixel
  // that is not transparent makes Draw fail.
  const ColorMapObject *map = d.ColorMap ? d.ColorMap : gif->SColorMap;
  for (int y = 0; y < d.Height; ++y) {
    for (int x = 0; x < d.Width; ++x) {
      const int index = image.RasterBits[static_cast<size_t>(y) * d.Width + x];
      // This test comes before the table check, so the transparent index may lie past the table:
      // index 4 is accepted with a four-entry table if 4 is the transparent one.
      if (index == transparent) continue;
      if (!map || index >= map->ColorCount) return false;
      // Pixels outside the screen are not shown.
      const int sx = d.Left + x, sy = d.Top + y;
      if (sx >= gif->SWidth || sy >= gif->SHeight) continue;
      const GifColorType &c = map->Colors[index];
      (*canvas)[static_cast<size_t>(sy) * gif->SWidth + sx] =
          kOpaque | uint32_t{c.Red} << 16 | uint32_t{c.Green} << 8 | c.Blue;
    }
  }
  return true;
}

// Sets the image's rectangle to transparent, clipped to the screen. Without the clipping a
// rectangle over the right edge would run into the next row: on a screen 10 wide, x = 12 in row 0
// is element 12, which is column 2 of row 1.
void Clear(const GifFileType *gif, const GifImageDesc &d, std::vector<uint32_t> *canvas) {
  for (int y = d.Top; y < std::min(d.Top + d.Height, gif->SHeight); ++y) {
    for (int x = d.Left; x < std::min(d.Left + d.Width, gif->SWidth); ++x) {
      (*canvas)[static_cast<size_t>(y) * gif->SWidth + x] = 0;
    }
  }
}

}  // namespace

bool ComposeAnimation(const uint8_t *data, size_t size, ComposedAnimation *animation,
                      std::string *error) {
  GifMemoryReader reader{data, size};
  int code = 0;
  GifFileType *gif = DGifOpen(&reader, ReadGifMemory, &code);
  if (!gif) {
    const char *reason = GifErrorString(code);
    *error = reason ? reason : "giflib error " + std::to_string(code);
    return false;
  }
  bool ok = DGifSlurp(gif) == GIF_OK;
  if (!ok) {
    const char *reason = GifErrorString(gif->Error);
    *error = reason ? reason : "giflib error " + std::to_string(gif->Error);
  }
  *animation = ComposedAnimation{};
  animation->width = gif->SWidth;
  animation->height = gif->SHeight;
  std::vector<uint32_t> canvas(static_cast<size_t>(gif->SWidth) * gif->SHeight, 0);
  for (int i = 0; ok && i < gif->ImageCount; ++i) {
    const SavedImage &image = gif->SavedImages[i];
    if (i == 0) {
      animation->loop_count = GifLoopCount(image.ExtensionBlocks, image.ExtensionBlockCount);
    }
    GraphicsControlBlock control = {DISPOSAL_UNSPECIFIED, false, -1, NO_TRANSPARENT_COLOR};
    bool has_control = false;
    for (int b = 0; b < image.ExtensionBlockCount; ++b) {
      has_control = has_control || image.ExtensionBlocks[b].Function == GRAPHICS_EXT_FUNC_CODE;
    }
    if (has_control) DGifSavedExtensionToGCB(gif, i, &control);

    const std::vector<uint32_t> before = canvas;
    if (!Draw(gif, i, control.TransparentColor, &canvas)) {
      *error = "frame " + std::to_string(i) + " has an index outside its colour table";
      ok = false;
      break;
    }
    const GifImageDesc &d = image.ImageDesc;
    ComposedFrame frame;
    frame.pixels = canvas;
    frame.delay_cs = control.DelayTime;
    frame.disposal = has_control ? control.DisposalMode : -1;
    frame.transparent = control.TransparentColor;
    frame.left = d.Left;
    frame.top = d.Top;
    frame.width = d.Width;
    frame.height = d.Height;
    animation->frames.push_back(std::move(frame));

    if (control.DisposalMode == DISPOSE_BACKGROUND) Clear(gif, d, &canvas);
    if (control.DisposalMode == DISPOSE_PREVIOUS) canvas = before;
  }
  DGifCloseFile(gif, &code);
  return ok;
}

namespace {

int64_t Length(const ComposedAnimation &a) {
  int64_t total = 0;
  for (const ComposedFrame &f : a.frames) total += f.delay_cs;
  return total;
}

// "pixel (x, y) shows A and B; N pixels differ", or empty.
std::string PixelDifference(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b,
                            int width) {
  // Needs b to be at least as long as a; the callers' equal screen sizes give that for composed
  // frames.
  const auto differ = std::mismatch(a.begin(), a.end(), b.begin());
  if (differ.first == a.end()) return "";
  const size_t at = static_cast<size_t>(differ.first - a.begin());
  std::ostringstream text;
  // Position 23 on a screen 10 wide is reported as (3, 2).
  text << "pixel (" << at % width << ", " << at / width << ") shows " << std::hex << *differ.first
       << " and " << *differ.second << std::dec << "; "
       << std::count_if(a.begin(), a.end(),
                        [&, i = size_t{0}](uint32_t p) mutable { return p != b[i++]; })
       << " pixels differ";
  return text.str();
}

}  // namespace

std::string TimelineDifference(const ComposedAnimation &a, const ComposedAnimation &b) {
  std::ostringstream text;
  if (a.width != b.width || a.height != b.height) {
    text << "screens " << a.width << "x" << a.height << " and " << b.width << "x" << b.height;
    return text.str();
  }
  if (a.loop_count != b.loop_count) {
    text << "loop counts " << a.loop_count << " and " << b.loop_count;
    return text.str();
  }
  if (Length(a) != Length(b)) {
    text << "lengths " << Length(a) << " and " << Length(b) << " hundredths";
    return text.str();
  }
  // Both walk the hundredths in steps from one frame's start to the next.
  size_t i = 0, j = 0;
  int64_t end_a = 0, end_b = 0, t = 0;
  const int64_t total = Length(a);
  // end_a and end_b are where the current frames, i - 1 and j - 1, stop showing. Delays 10 and 20
  // against a single 30 are compared at t = 0 and t = 10, and the walk ends at 30. Equal lengths
  // keep i and j in range, and a frame with delay 0 that does not move the end past t is passed
  // over.
  while (t < total) {
    while (end_a <= t) end_a += a.frames[i++].delay_cs;
    while (end_b <= t) end_b += b.frames[j++].delay_cs;
    const std::string differ =
        PixelDifference(a.frames[i - 1].pixels, b.frames[j - 1].pixels, a.width);
    if (!differ.empty()) {
      text << "at " << t << " hundredths (frames " << i - 1 << " and " << j - 1 << "): " << differ;
      return text.str();
    }
    t = std::min(end_a, end_b);
  }
  return "";
}

// Stricter than TimelineDifference: one frame of 20 hundredths and two equal frames of 10 differ
// here by frame count. Disposal and image rectangles are not compared.
std::string FirstDifference(const ComposedAnimation &a, const ComposedAnimation &b) {
  std::ostringstream text;
  if (a.width != b.width || a.height != b.height) {
    text << "screens " << a.width << "x" << a.height << " and " << b.width << "x" << b.height;
  } else if (a.loop_count != b.loop_count) {
    text << "loop counts " << a.loop_count << " and " << b.loop_count;
  } else if (a.frames.size() != b.frames.size()) {
    text << a.frames.size() << " and " << b.frames.size() << " frames";
  } else {
    for (size_t k = 0; k < a.frames.size(); ++k) {
      const ComposedFrame &fa = a.frames[k], &fb = b.frames[k];
      if (fa.delay_cs != fb.delay_cs) {
        text << "frame " << k << ": delays " << fa.delay_cs << " and " << fb.delay_cs;
        break;
      }
      const std::string differ = PixelDifference(fa.pixels, fb.pixels, a.width);
      if (!differ.empty()) {
        text << "frame " << k << ": " << differ;
        break;
      }
    }
  }
  return text.str();
}
