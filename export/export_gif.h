// One export, from the menu command to the final message.
#pragma once

#include "export/export_result.h"
#include "host/filter.h"

// Writes the selected frames of the edited file as one looping animated GIF
// through the host's services in fp->exfunc: opens the source through the
// host's reader (it must decode to 32 bits), asks for the output name and the
// selection, then diffuses (when set), encodes and splices frame by frame
// (several frames at once on ExportWorkers() workers, written in order, the
// same bytes on any number), reading the settings from fp for every frame, but for the loop count
// and the box for writing only what changed, which are read once before the first frame. With a
// window in fp->hwnd, an export that runs long enough shows the progress window, whose button
// stops it (kExportStopped, the output as it was). Reports every outcome in a message box owned
// by fp->hwnd. Returns 0 or one of the codes above.
int ExportGif(FILTER *fp, void *editp);
