// An uncompressed AVI's pictures read straight from the file into frames:
// a B, G, R, A chunk is the frame's rows, so it is read into the frame's
// buffer by the system, with no packet, no decoder and no copy in between:
// in one go where its rows lie bottom-up, as the editor's frames do, and
// each row into its place where they lie top-down.
#pragma once

#include <cstdint>

struct VideoSource;

// Decides, once the source is open and its first picture decoded, whether its
// pictures can be read straight: an AVI on disk of B, G, R, A rows, counted
// from its index, shown as stored, at its own size and unfiltered. Only
// pictures whose chunk holds exactly a frame's bytes are then read so.
void PlanStraightReads(VideoSource *source);

// True when picture p is read straight.
bool ReadsStraight(const VideoSource *source, int p);

// Reads picture p's chunk into `pixels` (a frame's bytes). False when the
// file does not give it whole, with the AVERROR code of the system's error
// in *error where it gave one. Safe on any thread while the source goes on
// reading: it reads the file at the chunk's place through a descriptor of
// its own.
bool ReadStraight(const VideoSource *source, int p, uint8_t *pixels, int *error);

// Closes what the straight reads opened.
void CloseStraightReads(VideoSource *source);
