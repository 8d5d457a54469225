// The export's frame loop, from the first selected frame to the last.
#pragma once

#include "export/export_run.h"

// Writes the selected frames in order. kExportDone when every frame was written;
// otherwise the run has been ended and reported (the frames before a frame
// that cannot be written replace the output) and its code is returned.
int WriteFrames(ExportRun *run);
