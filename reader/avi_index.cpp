#include "reader/avi_index.h"

#include <climits>
#include <cstring>
#include <new>

namespace {

constexpr int64_t kChunkHeaderBytes = 8;  // a four-character tag, then the data's length
constexpr int64_t kIndexEntryBytes = 16;  // tag, flags, offset, length
constexpr uint32_t kKeyFrameFlag = 0x10;  // AVIIF_KEYFRAME

uint32_t Little32(const uint8_t *p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

bool ReadAt(AVIOContext *pb, int64_t pos, uint8_t *bytes, int count) {
  return avio_seek(pb, pos, SEEK_SET) == pos && avio_read(pb, bytes, count) == count;
}

// A video chunk's tag: the stream's number in two digits, then "db"
// (uncompressed) or "dc" (compressed). Palette changes ("pc") are no pictures.
bool IsVideoTag(const uint8_t *tag, int stream) {
  return tag[0] == '0' + stream / 10 && tag[1] == '0' + stream % 10 && tag[2] == 'd' &&
         (tag[3] == 'b' || tag[3] == 'c');
}

// Finds, among the chunks of the file's first RIFF list, where the "movi"
// list's type is and where the index's entries start and how many bytes
// they take.
bool FindIndex(AVIOContext *pb, int64_t *movi, int64_t *index, int64_t *index_bytes) {
  uint8_t riff[12];
  if (!ReadAt(pb, 0, riff, 12) || std::memcmp(riff, "RIFF", 4) != 0 ||
      std::memcmp(riff + 8, "AVI ", 4) != 0) {
    return false;
  }
  const int64_t end = 8 + int64_t{Little32(riff + 4)};
  *movi = -1;
  for (int64_t at = 12; at + kChunkHeaderBytes <= end;) {
    uint8_t header[12];
    if (!ReadAt(pb, at, header, 12)) return false;
    const int64_t length = Little32(header + 4);
    if (std::memcmp(header, "LIST", 4) == 0 && std::memcmp(header + 8, "movi", 4) == 0) {
      *movi = at + kChunkHeaderBytes;
    }
    if (std::memcmp(header, "idx1", 4) == 0) {
      *index = at + kChunkHeaderBytes;
      *index_bytes = length;
      return *movi >= 0;
    }
    at += kChunkHeaderBytes + length + (length & 1);
  }
  return false;
}

}  // namespace

bool ReadAviIndex(AVIOContext *pb, int stream, std::vector<AviChunk> *chunks) {
  chunks->clear();
  int64_t movi = 0;
  int64_t index = 0;
  int64_t index_bytes = 0;
  if (stream < 0 || stream > 99 || !FindIndex(pb, &movi, &index, &index_bytes)) return false;
  // An index that does not end within the file is not there whole.
  const int64_t entries = index_bytes / kIndexEntryBytes;
  if (entries <= 0 || index_bytes > INT_MAX || index + index_bytes > avio_size(pb)) return false;
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(static_cast<size_t>(entries * kIndexEntryBytes));
    chunks->reserve(static_cast<size_t>(entries));
  } catch (const std::bad_alloc &) {
    return false;
  }
  if (!ReadAt(pb, index, bytes.data(), static_cast<int>(bytes.size()))) return false;
  // Offsets count from the "movi" list's type, or, as some writers have it,
  // from the start of the file: the first chunk lies just past that type.
  const int64_t base = Little32(&bytes[8]) > movi ? 0 : movi;
  for (int64_t i = 0; i < entries; ++i) {
    const uint8_t *e = &bytes[static_cast<size_t>(i * kIndexEntryBytes)];
    if (!IsVideoTag(e, stream)) continue;
    chunks->push_back(AviChunk{base + Little32(e + 8) + kChunkHeaderBytes,
                               int64_t{Little32(e + 12)}, (Little32(e + 4) & kKeyFrameFlag) != 0});
  }
  return !chunks->empty();
}

bool AviChunkIsThere(AVIOContext *pb, int stream, const AviChunk &chunk) {
  uint8_t header[kChunkHeaderBytes];
  return ReadAt(pb, chunk.pos - kChunkHeaderBytes, header, kChunkHeaderBytes) &&
         IsVideoTag(header, stream) && int64_t{Little32(header + 4)} == chunk.size;
}
