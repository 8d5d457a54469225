// The images of a GIF file as their blocks say, without decoding them: where
// each lies, its own colour table and its LZW code size.
#pragma once

#include <cstdint>
#include <vector>

#include "gif/gif_format.h"

struct ImageBlock {
  int left, top, width, height;
  int local_entries;  // 0: the global table
  int min_code_size;
};

// Every image's block, and the global table's entries in *global_entries;
// empty when the bytes are not a GIF this walk understands.
inline std::vector<ImageBlock> ImageBlocks(const std::vector<uint8_t> &b, int *global_entries) {
  auto word = [&](size_t at) { return b[at] | b[at + 1] << 8; };
  auto table = [](uint8_t packed) {
    return packed & gif::kColourTableFlag ? 2 << (packed & gif::kColourTableSizeBits) : 0;
  };
  std::vector<ImageBlock> images;
  if (b.size() < gif::kHeaderBytes + gif::kScreenDescriptorBytes) return images;
  *global_entries = table(b[gif::kScreenPackedOffset]);
  size_t at = gif::kHeaderBytes + gif::kScreenDescriptorBytes + 3 * size_t(*global_entries);
  auto skip_sub_blocks = [&] {
    while (at < b.size() && b[at] != 0) at += b[at] + 1;
    ++at;
  };
  while (at < b.size() && b[at] != gif::kTrailer) {
    if (b[at] == gif::kExtensionIntroducer) {
      at += gif::kExtensionHeadBytes;
      skip_sub_blocks();
    } else if (b[at] == gif::kImageSeparator && at + gif::kImageDescriptorBytes < b.size()) {
      ImageBlock image{word(at + gif::kImageLeftOffset),       word(at + gif::kImageTopOffset),
                       word(at + gif::kImageWidthOffset),      word(at + gif::kImageHeightOffset),
                       table(b[at + gif::kImagePackedOffset]), 0};
      at += gif::kImageDescriptorBytes + 3 * size_t(image.local_entries);
      image.min_code_size = at < b.size() ? b[at] : 0;
      ++at;
      skip_sub_blocks();
      images.push_back(image);
    } else {
      return {};
    }
  }
  return images;
}
