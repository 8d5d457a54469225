// The output's side of an export, as planned: what the export is handed as
// its output name, and what happens once it is done, so the GIF reaches the
// output whatever way it is written.
#pragma once

#include <cstdint>
#include <string>

#include "cli/output/staged_output.h"
#include "cli/output/output_plan.h"
#include "cli/output/descriptor_output.h"

struct OutputWriter {
  OutputPlan plan;
  std::string export_name;  // the name the save dialog gives the export
  DescriptorCopy stream;    // for a descriptor
  StagedOutput staged;      // for an output written in place
  bool finished = false;
};

// Sets up the writing of `plan`: a pipe to the descriptor, or a private
// folder for an output written in place. False, with a line in *error, when
// that cannot be had.
bool StartOutput(const OutputPlan &plan, OutputWriter *writer, std::string *error);

enum class FinishResult {
  kArrived,      // the GIF, or what the export left of it, is at the output
  kWriteFailed,  // the descriptor refused what the export wrote; *error_number says why
  kCopyFailed,   // the GIF could not be written in place; *error says what is where
};

// Once the export has closed its output: waits until the descriptor has every
// byte, or copies the GIF into the output. The first call does the work;
// later ones return kArrived.
FinishResult FinishOutput(OutputWriter *writer, int *error_number, std::string *error);

// The reason for a failed write of the export: the descriptor's own, when
// its copy failed, rather than the pipe's.
int WriteError(OutputWriter *writer, int system_error);

// The size of what was written, or -1 where that is not known (a device).
int64_t WrittenBytes(OutputWriter *writer);
