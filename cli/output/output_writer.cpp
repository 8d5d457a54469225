#include "cli/output/output_writer.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "cli/run/interrupt.h"
#include "language/translation.h"

bool StartOutput(const OutputPlan &plan, OutputWriter *writer, std::string *error) {
  writer->plan = plan;
  switch (plan.way) {
    case WriteWay::kDescriptor:
      if (!writer->stream.Start(plan.descriptor)) {
        *error = Format(_("cannot copy the GIF to its descriptor: %s"), std::strerror(errno));
        return false;
      }
      writer->export_name = writer->stream.name();
      return true;
    case WriteWay::kInPlace:
      if (!StageOutput(plan.path, &writer->staged, error)) return false;
      writer->export_name = writer->staged.file;
      return true;
    case WriteWay::kBeside:
    case WriteWay::kStraight: writer->export_name = plan.path; return true;
  }
  return false;
}

FinishResult FinishOutput(OutputWriter *writer, int *error_number, std::string *error) {
  if (writer->finished) return FinishResult::kArrived;
  writer->finished = true;
  if (writer->plan.way == WriteWay::kDescriptor) {
    *error_number = writer->stream.Finish();
    return *error_number ? FinishResult::kWriteFailed : FinishResult::kArrived;
  }
  if (writer->plan.way != WriteWay::kInPlace) return FinishResult::kArrived;
  // A second signal now would leave the output half written.
  HoldInterrupts();
  const CopyResult copied = CopyIntoOutput(writer->staged, writer->plan.path, error);
  ReleaseInterrupts();
  return copied == CopyResult::kNothing || copied == CopyResult::kCopied
             ? FinishResult::kArrived
             : FinishResult::kCopyFailed;
}

int WriteError(OutputWriter *writer, int system_error) {
  const int copy_error = writer->plan.way == WriteWay::kDescriptor ? writer->stream.error() : 0;
  return copy_error ? copy_error : system_error;
}

int64_t WrittenBytes(OutputWriter *writer) {
  if (writer->plan.way == WriteWay::kDescriptor) return writer->stream.bytes();
  struct stat status;
  return stat(writer->plan.path.c_str(), &status) == 0 && S_ISREG(status.st_mode)
             ? static_cast<int64_t>(status.st_size)
             : -1;
}
