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

// Where the parts of the file's first RIFF list lie: the header list, the
// "movi" list's type and the legacy index's entries (-1 where absent).
struct AviLayout {
  int64_t headers = -1;  // the "hdrl" list's data, past its type
  int64_t headers_end = -1;
  int64_t movi = -1;
  int64_t index = -1;
  int64_t index_bytes = 0;
};

bool ReadLayout(AVIOContext *pb, AviLayout *layout) {
  uint8_t riff[12];
  if (!ReadAt(pb, 0, riff, 12) || std::memcmp(riff, "RIFF", 4) != 0 ||
      std::memcmp(riff + 8, "AVI ", 4) != 0) {
    return false;
  }
  const int64_t end = 8 + int64_t{Little32(riff + 4)};
  for (int64_t at = 12; at + kChunkHeaderBytes <= end;) {
    uint8_t header[12];
    if (!ReadAt(pb, at, header, 12)) break;
    const int64_t length = Little32(header + 4);
    if (std::memcmp(header, "LIST", 4) == 0 && std::memcmp(header + 8, "hdrl", 4) == 0) {
      layout->headers = at + 12;
      layout->headers_end = at + kChunkHeaderBytes + length;
    }
    if (std::memcmp(header, "LIST", 4) == 0 && std::memcmp(header + 8, "movi", 4) == 0) {
      layout->movi = at + kChunkHeaderBytes;
    }
    if (std::memcmp(header, "idx1", 4) == 0) {
      layout->index = at + kChunkHeaderBytes;
      layout->index_bytes = length;
      break;
    }
    at += kChunkHeaderBytes + length + (length & 1);
  }
  return layout->movi >= 0;
}

// The first chunk tagged `tag` among the chunks from `at` to `end`: where
// its data starts and how long it is. False when there is none.
bool FindChunk(AVIOContext *pb, int64_t at, int64_t end, const char *tag, const char *type,
               int64_t *data, int64_t *length) {
  while (at + 12 <= end) {
    uint8_t header[12];
    if (!ReadAt(pb, at, header, 12)) return false;
    const int64_t bytes = Little32(header + 4);
    if (std::memcmp(header, tag, 4) == 0 && (!type || std::memcmp(header + 8, type, 4) == 0)) {
      *data = at + kChunkHeaderBytes;
      *length = bytes;
      return true;
    }
    at += kChunkHeaderBytes + bytes + (bytes & 1);
  }
  return false;
}

// An index of the OpenDML extensions' layout: its header says what its
// entries are, how many there are and of which chunks.
constexpr int kSuperIndexHeaderBytes = 24;        // past the chunk's tag and length
constexpr int kStandardIndexHeaderBytes = 24;     // the same, with the entries' base offset
constexpr uint8_t kIndexOfIndexes = 0x00;         // AVI_INDEX_OF_INDEXES
constexpr uint8_t kIndexOfChunks = 0x01;          // AVI_INDEX_OF_CHUNKS
constexpr uint32_t kDeltaFrameBit = 0x80000000u;  // in a standard index entry's size

// The chunks one standard index ("ix" and the stream's number) lists,
// appended in its order. Its entries point at the chunks' data, from its
// base offset.
bool ReadStandardIndex(AVIOContext *pb, int64_t pos, int stream, std::vector<AviChunk> *chunks) {
  uint8_t header[kChunkHeaderBytes + kStandardIndexHeaderBytes];
  if (!ReadAt(pb, pos, header, sizeof header) || header[0] != 'i' || header[1] != 'x') return false;
  const uint32_t length = Little32(header + 4);
  const int longs_per_entry = header[8] | header[9] << 8;
  const uint32_t entries = Little32(header + 12);
  if (longs_per_entry != 2 || header[10] != 0 || header[11] != kIndexOfChunks ||
      !IsVideoTag(header + 16, stream) || length < kStandardIndexHeaderBytes ||
      entries > (length - kStandardIndexHeaderBytes) / 8) {
    return false;
  }
  const int64_t base = int64_t{Little32(header + 20)} | int64_t{Little32(header + 24)} << 32;
  if (base < 0 || base > INT64_MAX / 2) return false;
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(size_t{entries} * 8);
  } catch (const std::bad_alloc &) {
    return false;
  }
  if (entries > 0 && avio_read(pb, bytes.data(), static_cast<int>(bytes.size())) !=
                         static_cast<int>(bytes.size())) {
    return false;
  }
  for (uint32_t i = 0; i < entries; ++i) {
    const uint32_t size = Little32(&bytes[size_t{i} * 8 + 4]);
    chunks->push_back(AviChunk{base + Little32(&bytes[size_t{i} * 8]),
                               int64_t{size & ~kDeltaFrameBit}, !(size & kDeltaFrameBit)});
  }
  return true;
}

// The chunks of the stream as its OpenDML super index ("indx" in its header
// list) lists them, through every RIFF list of the file: a file of more than
// one lists only the first one's chunks in its legacy index. False when the
// stream has no super index or it cannot be read whole.
bool ReadSuperIndex(AVIOContext *pb, const AviLayout &layout, int stream,
                    std::vector<AviChunk> *chunks) {
  if (layout.headers < 0) return false;
  int64_t list = layout.headers;
  int64_t list_bytes = 0;
  for (int k = 0;; ++k) {
    if (!FindChunk(pb, list, layout.headers_end, "LIST", "strl", &list, &list_bytes)) return false;
    if (k == stream) break;
    list += list_bytes + (list_bytes & 1);
  }
  int64_t indx = 0;
  int64_t indx_bytes = 0;
  if (!FindChunk(pb, list + 4, list + list_bytes, "indx", nullptr, &indx, &indx_bytes) ||
      indx_bytes < kSuperIndexHeaderBytes) {
    return false;
  }
  uint8_t header[kSuperIndexHeaderBytes];
  if (!ReadAt(pb, indx, header, sizeof header)) return false;
  const int longs_per_entry = header[0] | header[1] << 8;
  const uint32_t entries = Little32(header + 4);
  if (longs_per_entry != 4 || header[2] != 0 || header[3] != kIndexOfIndexes ||
      !IsVideoTag(header + 8, stream) || entries == 0 ||
      entries > (indx_bytes - kSuperIndexHeaderBytes) / 16) {
    return false;
  }
  std::vector<int64_t> standard;
  for (uint32_t i = 0; i < entries; ++i) {
    uint8_t entry[16];  // where the standard index lies, its size and its duration
    if (!ReadAt(pb, indx + kSuperIndexHeaderBytes + int64_t{i} * 16, entry, 16)) return false;
    const int64_t pos = int64_t{Little32(entry)} | int64_t{Little32(entry + 4)} << 32;
    if (pos < 0 || pos > INT64_MAX / 2) return false;
    standard.push_back(pos);
  }
  for (int64_t pos : standard) {
    if (!ReadStandardIndex(pb, pos, stream, chunks)) return false;
  }
  return !chunks->empty();
}

// The chunks the legacy index ("idx1") lists.
bool ReadLegacyIndex(AVIOContext *pb, const AviLayout &layout, int stream,
                     std::vector<AviChunk> *chunks) {
  const int64_t index = layout.index;
  const int64_t index_bytes = layout.index_bytes;
  // An index that does not end within the file is not there whole.
  const int64_t entries = index_bytes / kIndexEntryBytes;
  if (index < 0 || entries <= 0 || index_bytes > INT_MAX || index + index_bytes > avio_size(pb)) {
    return false;
  }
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
  const int64_t base = Little32(&bytes[8]) > layout.movi ? 0 : layout.movi;
  for (int64_t i = 0; i < entries; ++i) {
    const uint8_t *e = &bytes[static_cast<size_t>(i * kIndexEntryBytes)];
    if (!IsVideoTag(e, stream)) continue;
    chunks->push_back(AviChunk{base + Little32(e + 8) + kChunkHeaderBytes,
                               int64_t{Little32(e + 12)}, (Little32(e + 4) & kKeyFrameFlag) != 0});
  }
  return !chunks->empty();
}

}  // namespace

bool ReadAviIndex(AVIOContext *pb, int stream, std::vector<AviChunk> *chunks) {
  chunks->clear();
  AviLayout layout;
  if (stream < 0 || stream > 99 || !ReadLayout(pb, &layout)) return false;
  if (ReadSuperIndex(pb, layout, stream, chunks)) return true;
  chunks->clear();
  return ReadLegacyIndex(pb, layout, stream, chunks);
}

bool IsVideoChunkHeader(const uint8_t *header, int stream, int64_t size) {
  return IsVideoTag(header, stream) && int64_t{Little32(header + 4)} == size;
}

bool AviChunkIsThere(AVIOContext *pb, int stream, const AviChunk &chunk) {
  uint8_t header[kChunkHeaderBytes];
  return ReadAt(pb, chunk.pos - kChunkHeaderBytes, header, kChunkHeaderBytes) &&
         IsVideoChunkHeader(header, stream, chunk.size);
}
