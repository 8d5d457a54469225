// Stopping an export from outside: Ctrl-C (SIGINT), SIGTERM and SIGHUP.
#pragma once

// Installs the handlers. The first of those signals only records itself, so
// the host can refuse the next frame and the export ends through its own
// frame-failure path, leaving a whole GIF of the frames done or the output
// as it was. A second ends the process at once with status 128 + the signal
// (the output is then as it was; a temporary file beside it may remain).
// SIGXFSZ is ignored, so a file-size limit shows as a failed write.
void InstallInterruptHandlers();

// The first signal received since the handlers were installed, or 0.
int InterruptSignal();
