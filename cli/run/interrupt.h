// Stopping an export from outside: Ctrl-C (SIGINT), SIGTERM and SIGHUP.
#pragma once

#include <string>

// Installs the handlers, with SA_RESTART so a write or read they break into
// carries on. A signal ignored when the program starts (nohup, a background
// job) stays ignored. The first signal only records itself, so the host can
// refuse the next frame and the export ends through its own frame-failure
// path, leaving a whole GIF of the frames done or the output as it was. A
// second prints the interrupted line, runs the cleanup (see
// SetAbruptExitCleanup) and ends the process at once with status 128 + that
// signal, unless it is held back (see HoldInterrupts).
// SIGXFSZ and SIGPIPE are ignored, so a file-size limit or a reader that went
// away shows as a failed write.
void InstallInterruptHandlers();

// Puts the interrupted line into the user's language (see SetUpLanguage).
void TranslateInterruptedLine();

// The first signal received since the handlers were installed, or 0.
int InterruptSignal();

// The frames the export has written so far, for the interrupted line.
void SetFramesDone(int frames);
int FramesDone();

// What a second signal does before the process ends: calls a signal handler
// may make only, such as unlink(2). Null: nothing.
void SetAbruptExitCleanup(void (*cleanup)());

// Prints "vantrel: " and `line` (the interrupted line, saying what became
// of the output), unless a line was printed already, and returns the exit
// status 128 + the first signal.
int ReportInterrupt(const std::string &line);

// While held, a second signal waits: the output is being written in place
// and must not be left half done. Releasing ends the process then if one came.
void HoldInterrupts();
void ReleaseInterrupts();
