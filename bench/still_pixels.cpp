// How many still pixels change index: reads a clip's frames as raw B, G, R, A
// (rows top-down, what the ffmpeg tool writes with -f rawvideo -pix_fmt
// bgra) on standard input and the GIF of the export written whole from it,
// one image per frame, and counts the pixels whose source is the frame
// before's while their index is not.
// Usage: ffmpeg -i CLIP -f rawvideo -pix_fmt bgra - | still_pixels W H WHOLE.gif
#include <gif_lib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char **argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: still_pixels W H WHOLE.gif < frames.bgra\n");
    return 2;
  }
  const size_t w = std::strtoul(argv[1], nullptr, 10), h = std::strtoul(argv[2], nullptr, 10);
  int error = 0;
  GifFileType *gif = DGifOpenFileName(argv[3], &error);
  if (!gif || DGifSlurp(gif) != GIF_OK) {
    std::fprintf(stderr, "still_pixels: cannot read %s\n", argv[3]);
    return 1;
  }
  const size_t pixels = w * h;
  std::vector<uint8_t> before(pixels * 4), now(pixels * 4);
  unsigned long long still = 0, changed = 0;
  for (int k = 0; k < gif->ImageCount; ++k) {
    const SavedImage &image = gif->SavedImages[k];
    if (static_cast<size_t>(image.ImageDesc.Width) * image.ImageDesc.Height != pixels ||
        std::fread(now.data(), 1, now.size(), stdin) != now.size()) {
      std::fprintf(stderr, "still_pixels: frame %d does not match the clip\n", k);
      return 1;
    }
    if (k > 0) {
      const uint8_t *last = gif->SavedImages[k - 1].RasterBits;
      for (size_t i = 0; i < pixels; ++i) {
        if (std::memcmp(&now[4 * i], &before[4 * i], 4) != 0) continue;
        ++still;
        changed += image.RasterBits[i] != last[i];
      }
    }
    before.swap(now);
  }
  std::printf("%llu %llu\n", still, changed);
  DGifCloseFile(gif, &error);
  return 0;
}
