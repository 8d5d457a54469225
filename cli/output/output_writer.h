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
  std::string name;         // the output as the command line gives it
  std::string export_name;  // the name the save dialog gives the export
  DescriptorCopy stream;    // for a descriptor
  StagedOutput staged;      // for an output written in place
  int fifo = -1;            // a named pipe's descriptor, opened here
  bool finished = false;
  ~OutputWriter();
};

// Sets up the writing of `plan` for the output `name`: a pipe to the
// descriptor, or a private folder for an output written in place. A named
// pipe is opened here and written as a descriptor: the open waits for a
// reader, and an interrupt ends the wait. False, with a line in *error, when
// that cannot be had, or with *error empty when an interrupt came first.
bool StartOutput(const OutputPlan &plan, const std::string &name, OutputWriter *writer,
                 std::string *error);

enum class FinishResult {
  kArrived,      // the GIF, or what the export left of it, is at the output
  kWriteFailed,  // the descriptor refused what the export wrote; *error_number says why
  kCopyFailed,   // the GIF could not be written in place; *error says what is where
};

// Once the export has closed its output: waits until the descriptor has every
// byte, or copies the GIF into the output, unless the export was
// `cancelled`, which keeps an output written in place as it was. The first
// call does the work; later ones return kArrived.
FinishResult FinishOutput(OutputWriter *writer, bool cancelled, int *error_number,
                          std::string *error);

// The reason for a failed write of the export: the descriptor's own, when
// its copy failed, rather than the pipe's.
int WriteError(OutputWriter *writer, int system_error);

// The line that tells why the export could not create, or write, the file
// it writes, naming the place that failed: the output, or the temporary
// folder for an output written in place.
std::string DescribeFailedOpen(const OutputWriter &writer, int error);
std::string DescribeFailedWrite(const OutputWriter &writer, int error);

// The interrupted line after `frames` frames: what became of the output,
// whose export `completed` or not.
std::string DescribeInterrupted(const OutputWriter &writer, bool completed, int frames);

// Removes the GIF of an output written in place and its private folder,
// with calls a signal handler may make.
void RemoveStagedAbruptly(const OutputWriter &writer);

// The size of what was written, or -1 where that is not known (a device).
int64_t WrittenBytes(OutputWriter *writer);
