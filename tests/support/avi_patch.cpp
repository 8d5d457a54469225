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

void Append16(std::string *b, uint16_t v) { b->append(reinterpret_cast<const char *>(&v), 2); }
void Append32(std::string *b, uint32_t v) { b->append(reinterpret_cast<const char *>(&v), 4); }
void Append64(std::string *b, uint64_t v) { b->append(reinterpret_cast<const char *>(&v), 8); }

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

namespace {

// A standard index ("ix00") of the chunks whose headers lie at `chunks` in
// `b`, key frames as `keys` says, with offsets from `base`.
std::string StandardIndex(const std::string &b, const std::vector<size_t> &chunks,
                          const std::vector<bool> &keys, size_t base, size_t first) {
  std::string ix = "ix00";
  Append32(&ix, static_cast<uint32_t>(24 + 8 * chunks.size()));
  Append16(&ix, 2);  // longs per entry
  ix += '\0';        // sub-type
  ix += '\x01';      // an index of chunks
  Append32(&ix, static_cast<uint32_t>(chunks.size()));
  ix.append(b, chunks.front(), 4);  // the chunks' tag
  Append64(&ix, base);
  Append32(&ix, 0);
  for (size_t i = 0; i < chunks.size(); ++i) {
    Append32(&ix, static_cast<uint32_t>(chunks[i] + kHeaderBytes - base));
    Append32(&ix, Get32(b, chunks[i] + 4) | (keys[first + i] ? 0 : 0x80000000u));
  }
  return ix;
}

}  // namespace

bool SplitAviRiff(std::string *avi, int k) {
  const std::string &b = *avi;
  const std::vector<size_t> chunks = VideoChunks(b);
  const size_t movi = FindTopChunk(b, "LIST", "movi");
  const size_t index = FindTopChunk(b, "idx1");
  // The space reserved for the super index: the JUNK chunk in the stream's
  // header list.
  const size_t strl = b.find("strl");
  const size_t junk = strl == std::string::npos ? strl : b.find("JUNK", strl);
  if (k <= 0 || static_cast<size_t>(k) >= chunks.size() || index == std::string::npos ||
      junk == std::string::npos || junk > movi || Get32(b, index + 4) != chunks.size() * 16) {
    return false;
  }
  const size_t movi_end = movi + kHeaderBytes + Get32(b, movi + 4);
  const size_t last = chunks.back();
  if (last + kHeaderBytes + Get32(b, last + 4) + (Get32(b, last + 4) & 1) != movi_end) return false;
  std::vector<bool> keys;
  for (size_t i = 0; i < chunks.size(); ++i)
    keys.push_back(Get32(b, index + kHeaderBytes + i * 16 + 4) & 0x10);
  const std::vector<size_t> before(chunks.begin(), chunks.begin() + k);
  const std::vector<size_t> after(chunks.begin() + k, chunks.end());

  // The first RIFF list: its chunks up to k, their standard index, the
  // legacy index of them alone.
  std::string first = b.substr(0, chunks[k]);
  const size_t first_ix = first.size();
  first += StandardIndex(b, before, keys, movi, 0);
  Put32(&first, movi + 4, static_cast<uint32_t>(first.size() - movi - kHeaderBytes));
  first += "idx1";
  Append32(&first, static_cast<uint32_t>(k * 16));
  first.append(b, index + kHeaderBytes, static_cast<size_t>(k) * 16);
  Put32(&first, 4, static_cast<uint32_t>(first.size() - kHeaderBytes));

  // The second: the chunks from k on, at their new places.
  std::string second = "RIFF....AVIXLIST....movi";
  const size_t second_start = first.size();
  const size_t second_movi = second_start + 12;
  std::string moved = b.substr(chunks[k], movi_end - chunks[k]);
  std::vector<size_t> placed;
  placed.reserve(after.size());
  for (size_t at : after) placed.push_back(at - chunks[k] + second_start + second.size());
  std::string whole = first + second + moved;
  const size_t second_ix = whole.size();
  whole += StandardIndex(whole, placed, keys, second_movi, static_cast<size_t>(k));
  Put32(&whole, second_movi + 4, static_cast<uint32_t>(whole.size() - second_movi - kHeaderBytes));
  Put32(&whole, second_start + 4,
        static_cast<uint32_t>(whole.size() - second_start - kHeaderBytes));

  // The super index, in the stream header's reserved space.
  const uint32_t space = Get32(b, junk + 4);
  std::string indx = "indx";
  Append32(&indx, space);
  Append16(&indx, 4);  // longs per entry
  indx += '\0';        // sub-type
  indx += '\0';        // an index of indexes
  Append32(&indx, 2);
  indx.append(b, chunks.front(), 4);
  Append32(&indx, 0);
  Append32(&indx, 0);
  Append32(&indx, 0);
  Append64(&indx, first_ix);
  Append32(&indx, static_cast<uint32_t>(24 + 8 * before.size()));
  Append32(&indx, static_cast<uint32_t>(before.size()));
  Append64(&indx, second_ix);
  Append32(&indx, static_cast<uint32_t>(24 + 8 * after.size()));
  Append32(&indx, static_cast<uint32_t>(after.size()));
  if (indx.size() > kHeaderBytes + space) return false;
  indx.resize(kHeaderBytes + space, '\0');
  whole.replace(junk, indx.size(), indx);
  *avi = whole;
  return true;
}
