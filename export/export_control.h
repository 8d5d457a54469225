// What a host may do around an export beyond the editor's interface: hear
// what each failure carries beside its message, cancel the export under
// way, and have the colours chosen for the selected frames (and save reading
// frames the export does not look at then), and hand frames over to keep
// instead of having them copied. The editor does
// none of these; the plug-in's behaviour without them is the same.
#pragma once

#include <cstdint>
#include <vector>

#include "color/palette.h"
#include "export/export_result.h"

// Hears of a failure on the host's thread, right before its warning is shown.
using FailureListener = void (*)(const ExportFailure &failure);

// Makes `listener` hear of every failure of later exports; null: none.
void ListenForFailures(FailureListener listener);

// Asks the export under way to stop as the user's cancel; safe from any
// thread and from a signal handler. It fetches no more frames, finishes the
// frames it has, and ends: over an output that was there, the output stays
// as it was; a new one gets the frames written so far as a whole GIF (none:
// no file). It returns kExportCancelled without a message, unless the GIF of
// the frames done fails to arrive, which is reported as any failed write.
// Each export starts uncancelled.
void CancelExport();

// The entries a host may ask a chosen palette to hold at most.
constexpr int kFewestChosenEntries = 2;
constexpr int kMostChosenEntries = kPaletteEntries;

// Makes later exports draw with a palette chosen for their selected frames
// instead of the fixed one, of at most `entries` entries (2..256), the
// transparent one counted; 0: the fixed palette again. The selection is
// then read twice: once, in order, to choose the colours, and again to
// write it.
void ChooseColoursForSelection(int entries);

// While the export under way reads the selection to choose its colours:
// true, for the host's frame fetches of that first reading.
bool ChoosingColours();

// Takes over the pixels of frame n, the frame the host handed over last:
// exchanges them with `*buffer` (a frame's bytes), whose bytes the host then
// uses as its own. False, with nothing exchanged, where it cannot.
using FrameExchange = bool (*)(int frame, std::vector<uint8_t> *buffer);

// Makes later exports take the frames they keep beyond the next fetch
// through `exchange` instead of copying them; null: they copy.
void ExchangeFramesWith(FrameExchange exchange);

// While the export fetches a frame whose pixels it will not look at, since
// it found them those of the frame before and writes that frame again, the
// frame's number; -1 otherwise. The host may then hand over the buffer it
// handed over last once more, unread.
int FrameNotLookedAt();

// For the export itself: whether CancelExport was called since the export
// began, and the failure told to the listener, if any; the palette a host
// asked for, and the reading that chooses it.
bool ExportCancelled();
void StartUncancelled();
void TellFailure(const ExportFailure &failure);
int ChosenPaletteEntries();
void SetChoosingColours(bool choosing);
void SetFrameNotLookedAt(int frame);
bool ExchangeFrame(int frame, std::vector<uint8_t> *buffer);
