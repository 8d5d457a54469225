// How many workers an export runs its frames on.
#pragma once

// The most workers an export takes by itself, and the most it takes at all:
// each holds frames in memory.
constexpr int kMaxDefaultWorkers = 8;
constexpr int kMaxWorkers = 64;

// The workers the next export uses: the number a host set, else the
// VANTREL_THREADS environment variable when it holds a whole number from 1
// (kMaxWorkers at most),
// else the processor's cores less one, which stays free for the host's
// thread and the pause after each frame, from 1 to kMaxDefaultWorkers.
// 1 is the plain loop, everything on the host's thread.
int ExportWorkers();

// What the VANTREL_THREADS environment variable asks for: a whole number
// from 1, written with digits alone (kMaxWorkers at most); 0 when it is
// unset or empty; -1 when it holds anything else, which is ignored.
int WorkersFromEnvironment();

// Makes every later export use `workers` (1 to kMaxWorkers; more are
// kMaxWorkers); 0 lets it choose again as above.
void SetExportWorkers(int workers);
