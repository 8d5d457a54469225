// How many workers an export runs its frames on, and the memory its frames
// in flight may take.
#pragma once

#include <cstdint>

// The most workers an export takes at all.
constexpr int kMaxWorkers = 64;

// The workers the next export asks for: the number a host set, else the
// VANTREL_THREADS environment variable when it holds a whole number from 1
// (kMaxWorkers at most), else the processor's cores less one, which stays
// free for the host's thread and the pause after each frame, at least 1.
// 1 is the plain loop, everything on the host's thread. The export runs on
// fewer where its memory budget holds fewer (WorkersFor).
int ExportWorkers();

// What the VANTREL_THREADS environment variable asks for: a whole number
// from 1, written with digits alone (kMaxWorkers at most); 0 when it is
// unset or empty; -1 when it holds anything else, which is ignored.
int WorkersFromEnvironment();

// Makes every later export ask for `workers` (1 to kMaxWorkers; more are
// kMaxWorkers); 0 lets it choose again as above.
void SetExportWorkers(int workers);

// The memory the frames in flight may take by default: in a 32-bit process
// in the editor, a fraction of its address space; on the command line, so
// that a 1920 x 1080 export stays well within 256 MB on any number of cores.
constexpr int64_t kDefaultFrameBudgetBytes = int64_t{192} << 20;

// The budget of the next export: the one a host set, else the
// VANTREL_MEMORY environment variable when it holds a whole number of
// mebibytes from 1, written with digits alone, else
// kDefaultFrameBudgetBytes.
int64_t FrameBudget();

// Makes every later export keep to `bytes` (at least 1); 0 lets it choose
// again as above.
void SetFrameBudget(int64_t bytes);

// What the VANTREL_MEMORY environment variable asks for, in mebibytes: 0
// when it is unset or empty; -1 when it holds anything but a whole number
// from 1 written with digits, which is ignored.
long long MemoryFromEnvironment();

// The bytes of one frame of width x height (0 for a size that is not).
int64_t FrameBytes(int width, int height);

// What an export of frames of width x height holds at most on `workers`
// workers: with one, the frame's index image and its encoded bytes beside
// the host's buffer; with more, each worker's copy of its frame, index
// image and encoded bytes, and the two frames waiting besides.
int64_t ExportBytes(int workers, int width, int height);

// The workers an export of frames of width x height runs on: as many as
// ExportWorkers() asks for while ExportBytes stays within FrameBudget(), at
// least 1. So small frames take every core less one, and large ones fewer.
int WorkersFor(int width, int height);
