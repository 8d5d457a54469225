// A frame's encoding as bytes of the test's own, the encoder's block freed.
#pragma once

#include <cstdint>
#include <vector>

#include "encode/frame_encoder.h"
#include "support/frames.h"

// EncodeFrame's bytes, or none when it failed. Safe to call from any thread.
inline std::vector<uint8_t> EncodedBytes(const FixedPalette &palette, const TestFrame &frame,
                                         int threshold = 127) {
  DWORD length = 0;
  BYTE *block =
      EncodeFrame(&palette, frame.bytes.data(), frame.width, frame.height, &length, threshold);
  if (!block) return {};
  std::vector<uint8_t> bytes(block, block + length);
  GlobalFree(block);
  return bytes;
}
