#include "support/avi_patch.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kHeaderBytes = 8;  // tag, then the data's length
constexpr size_t kIndexEntryBytes = 16;

uint32_t Get32(const std::string &b, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, &b[at], 4);
  return v;
}

void Put32(std::string *b, size_t at, uint32_t v) { std::memcpy(&(*b)[at], &v, 4); }

bool IsVideoTag(const std::string &b, size_t at) {
  return b.compare(at, 3, "00d") == 0 && (b[at + 3] == 'b' || b[at + 3] == 'c');
}

// The chunk found at `at` in the first RIFF list whose tag is `tag` (and
// for a list, whose type is `type`); npos when none.
size_t FindTopChunk(const std::string &b, const char *tag, const char *type = nullptr) {
  for (size_t at = 12; at + 12 <= b.size();) {
    const size_t length = Get32(b, at + 4);
    if (b.compare(at, 4, tag) == 0 && (!type || b.compare(at + 8, 4, type) == 0)) return at;
    at += kHeaderBytes + length + (length & 1);
  }
  return std::string::npos;
}

// The headers of stream 0's video chunks in the "movi" list, in file order,
// going into "rec " lists.
std::vector<size_t> VideoChunks(const std::string &b) {
  std::vector<size_t> chunks;
  const size_t movi = FindTopChunk(b, "LIST", "movi");
  if (movi == std::string::npos) return chunks;
  const size_t end = movi + kHeaderBytes + Get32(b, movi + 4);
  for (size_t at = movi + 12; at + kHeaderBytes <= end && at + kHeaderBytes <= b.size();) {
    if (b.compare(at, 4, "LIST") == 0) {
      at += 12;  // into the list
      continue;
    }
    if (IsVideoTag(b, at)) chunks.push_back(at);
    const size_t length = Get32(b, at + 4);
    at += kHeaderBytes + length + (length & 1);
  }
  return chunks;
}

}  // namespace

size_t FindAviChunk(const std::string &avi, int k) {
  const std::vector<size_t> chunks = VideoChunks(avi);
  return k >= 0 && static_cast<size_t>(k) < chunks.size() ? chunks[k] : std::string::npos;
}

bool DamageAviChunk(std::string *avi, int k) {
  const size_t at = FindAviChunk(*avi, k);
  if (at == std::string::npos) return false;
  avi->replace(at, 4, "zz\x01\x02");
  return true;
}

bool EmptyLastAviPicture(std::string *avi) {
  const std::vector<size_t> chunks = VideoChunks(*avi);
  size_t last = std::string::npos;
  for (size_t at : chunks)
    if (Get32(*avi, at + 4) > 0) last = at;
  const size_t index = FindTopChunk(*avi, "idx1");
  if (last == std::string::npos || index == std::string::npos) return false;
  const uint32_t length = Get32(*avi, last + 4);
  if (length < kHeaderBytes) return false;
  Put32(avi, last + 4, 0);
  avi->replace(last + kHeaderBytes, 4, "JUNK");
  Put32(avi, last + 2 * kHeaderBytes - 4, length - kHeaderBytes);
  // Its entry: the last one of the stream's video that is not empty.
  const size_t entries = Get32(*avi, index + 4) / kIndexEntryBytes;
  for (size_t i = entries; i-- > 0;) {
    const size_t e = index + kHeaderBytes + i * kIndexEntryBytes;
    if (IsVideoTag(*avi, e) && Get32(*avi, e + 12) > 0) {
      Put32(avi, e + 4, 0);   // no longer a key frame
      Put32(avi, e + 12, 0);  // empty
      return true;
    }
  }
  return false;
}
