// Diffusion and frame encoding on arbitrary sizes, thresholds and pixels:
// no crash, every diffused channel on the six levels, and the encoded frame
// decoding to exactly the indices of the rule.

#include <cstdlib>
#include <cstring>
#include <vector>

#include "color/diffuse.h"
#include "encode/frame_encoder.h"
#include "support/giflib_util.h"

// The first four bytes choose size, threshold and mode, and the rest become pixels. The frame is
// diffused in place before encoding, so the final comparison uses the diffused pixels.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 4) return 0;
  const int width = 1 + data[0] % 40;
  const int height = 1 + data[1] % 40;
  // Alpha is 0 to 255, so a negative threshold makes every pixel a coloured one and 255 or more
  // makes none.
  const int threshold = static_cast<int8_t>(data[2]) * 3;  // about -384..381
  const int mode = data[3] % 3;                            // 0, 1 and 2
  std::vector<uint8_t> frame(static_cast<size_t>(width) * height * 4);
  const uint8_t *payload = data + 4;
  const size_t payload_size = size - 4;
  for (size_t i = 0; i < frame.size(); ++i) {
    // The XOR varies pixels even when the payload is short or empty: with no payload the bytes run
    // 0, 131, 6, 137.
    frame[i] = static_cast<uint8_t>((payload_size ? payload[i % payload_size] : 0) ^ (i * 131));
  }

  if (mode != 2) {
    std::vector<uint8_t> alpha_before(frame.size() / 4);
    for (size_t i = 0; i < alpha_before.size(); ++i) alpha_before[i] = frame[4 * i + 3];
    DiffuseError(frame.data(), width, height, mode);
    for (size_t i = 0; i < frame.size(); ++i) {
      // The six levels are the multiples of 51 from 0 to 255; every fourth byte is alpha, which
      // must come through unchanged.
      if (i % 4 == 3 ? frame[i] != alpha_before[i / 4] : frame[i] % 51 != 0) std::abort();
    }
  }

  FixedPalette palette;
  BuildPalette(&palette);
  DWORD length = 0;
  BYTE *block = EncodeFrame(&palette, frame.data(), width, height, &length, threshold);
  if (!block) std::abort();
  GifMemoryReader reader{block, length};
  int error = 0;
  GifFileType *gif = DGifOpen(&reader, ReadGifMemory, &error);
  if (!gif || DGifSlurp(gif) != GIF_OK || gif->ImageCount != 1) std::abort();
  const GifByteType *decoded = gif->SavedImages[0].RasterBits;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Frame rows are stored bottom-up and decoded ones top-down, so decoded row 0 is checked
      // against frame row height - 1.
      const uint8_t *p = &frame[(static_cast<size_t>(height - 1 - y) * width + x) * 4];
      const uint32_t colour = uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
      const int expected = p[3] > threshold ? FindNearestColor(colour, &palette) : 0;
      if (decoded[y * width + x] != expected) std::abort();
    }
  }
  DGifCloseFile(gif, &error);
  // Freed only after the decoder is closed, since its reader points into this block.
  GlobalFree(block);
  return 0;
}
