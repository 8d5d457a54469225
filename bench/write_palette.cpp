// Writes the fixed palette as a 16 x 16 RGBA PAM image, one pixel per entry,
// for FFmpeg's palette filter in the side-by-side benchmark. FFmpeg 5.1 moves
// a palette image's transparent entry to the end and then writes a wrong
// transparent index, so entries 0 and 255 are swapped: the same colours, the
// transparent one already last.
#include <cstdio>
#include <utility>

#include "color/palette.h"

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_palette OUT.pam\n");
    return 2;
  }
  FixedPalette palette;
  BuildPalette(&palette);
  std::swap(palette.entries[0], palette.entries[255]);
  FILE *out = std::fopen(argv[1], "wb");
  if (!out) {
    std::perror(argv[1]);
    return 1;
  }
  std::fprintf(out, "P7\nWIDTH 16\nHEIGHT 16\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n");
  for (uint32_t c : palette.entries) {
    const unsigned char rgba[4] = {
        static_cast<unsigned char>(c >> 16), static_cast<unsigned char>(c >> 8),
        static_cast<unsigned char>(c), static_cast<unsigned char>(c >> 24)};
    std::fwrite(rgba, 1, 4, out);
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
