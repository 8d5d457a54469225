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

// Makes the file an OpenDML one of two RIFF lists, as a file of more than a
// gigabyte is written: the video chunks from chunk k on move into a second
// RIFF list ("AVIX"), each list's "movi" ends with a standard index of its
// chunks, the stream's super index (in the space ffmpeg reserves for it)
// lists both, and the legacy index keeps only the first list's chunks. For
// a file of one video stream and nothing else. False when it is not one or
// has no chunk k.
bool SplitAviRiff(std::string *avi, int k);
