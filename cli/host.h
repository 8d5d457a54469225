// The command-line host: what the editor does for the plug-in, done over
// FFmpeg's readers and the command line. It loads the plug-in table, gives it
// a host record with the host's services, and sends it the export command.
#pragma once

#include "cli/options/options.h"

// Runs one export as the editor would. Returns the process exit status:
// 0 when the plug-in reported a completed export, 1 otherwise.
int RunExport(const Options &options);
