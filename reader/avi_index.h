// An AVI file's own index read as the file holds it: every chunk
// of a stream in order, the empty ones too, each where the file has it.
// The demuxer's index leaves out empty chunks, so it cannot tell how long a
// stream that ends in them lasts; and it places every entry by the first
// chunk it finds readable, so an unreadable first chunk moves them all.
#pragma once

extern "C" {
#include <libavformat/avio.h>
}

#include <cstdint>
#include <vector>

// A stream's chunk as the index lists it.
struct AviChunk {
  int64_t pos;   // where its data starts in the file, past the chunk's header
  int64_t size;  // bytes of data; 0 for an empty chunk
  bool key;      // marked as a key frame
};

// The chunks of video stream `stream` (its number among the file's streams)
// that the index of the AVI file `pb` lists, in the index's order: the
// stream's OpenDML super index where it has one (it lists the chunks of
// every RIFF list, where the legacy "idx1" lists the first one's alone),
// else the legacy index. Only the indexes are read. False when the file has
// no such index or it cannot be read whole.
bool ReadAviIndex(AVIOContext *pb, int stream, std::vector<AviChunk> *chunks);

// True when `header`, a chunk's eight bytes of tag and length, begins a
// video chunk of stream `stream` holding `size` bytes.
bool IsVideoChunkHeader(const uint8_t *header, int stream, int64_t size);

// True when the chunk of stream `stream` that `chunk` names is in the file
// where the index says, with the index's size: a capture file written into
// space reserved beforehand keeps an index of chunks whose place was never
// filled, and reading finds no chunk there.
bool AviChunkIsThere(AVIOContext *pb, int stream, const AviChunk &chunk);
