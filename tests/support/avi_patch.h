// Edits of an AVI file's bytes that the ffmpeg tool cannot make, for the
// reader's tests. The file is one RIFF list as ffmpeg writes it: headers,
// then the "movi" list of chunks, then the index "idx1".
#pragma once

#include <string>

// Where the header (tag and length) of stream 0's video chunk k lies, k
// from 0 in file order, empty chunks included; std::string::npos when the
// file has no such chunk.
size_t FindAviChunk(const std::string &avi, int k);

// Overwrites the tag of video chunk k, so that no reader takes it for a
// chunk; the index still lists it where it was. False when there is no
// chunk k.
bool DamageAviChunk(std::string *avi, int k);

// Makes the last video chunk that holds a picture an empty one, in the file
// and in its index, its data becoming a JUNK chunk: the pictures end sooner,
// the stream does not. False when the file has no such chunk, or its data
// is too short to hold a chunk header.
bool EmptyLastAviPicture(std::string *avi);
