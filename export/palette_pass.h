// The palette of an export whose host asked for colours chosen for the
// selected frames (ChooseColoursForSelection): the selection is read once,
// in order, before anything is written, and the palette chosen from how
// long each colour is on screen.
#pragma once

#include "export/export_run.h"

// The run's palette: the fixed one, or, when the host asked for it, one
// chosen for the selected frames, read through the host in order with each
// frame's threshold, with the search that matches to it and the frames that
// repeat the one before (FrameRecipe::repeats). kExportDone, or
// the run has been ended and reported as a frame the host does not
// deliver, memory that runs out or the host's cancel, with nothing written,
// and its code is returned.
int ChooseRunPalette(ExportRun *run);
