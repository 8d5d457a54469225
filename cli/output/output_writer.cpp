#include "cli/output/output_writer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/run/interrupt.h"
#include "language/translation.h"

namespace {

// How often a named pipe is tried while no reader has it open.
constexpr int kFifoWaitMilliseconds = 20;

// The named pipe `path` opened for writing once a reader has it, or -1 with
// errno set (0 when an interrupt came first). It is tried without blocking,
// since an open(2) that waits would be restarted past the signal.
int OpenFifo(const std::string &path) {
  for (;;) {
    const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      return fd;
    }
    if (errno != ENXIO) return -1;
    if (InterruptSignal()) {
      errno = 0;
      return -1;
    }
    poll(nullptr, 0, kFifoWaitMilliseconds);
  }
}

// How messages name the output.
std::string Shown(const std::string &name) {
  return name == "-" ? std::string(_("standard output")) : "'" + name + "'";
}

// The temporary folder an output written in place is written in.
std::string TemporaryFolder(const StagedOutput &staged) {
  const size_t slash = staged.folder.rfind('/');
  return slash == std::string::npos || slash == 0 ? "/" : staged.folder.substr(0, slash);
}

}  // namespace

OutputWriter::~OutputWriter() {
  stream.Finish();
  if (fifo >= 0) close(fifo);
}

bool StartOutput(const OutputPlan &plan, const std::string &name, OutputWriter *writer,
                 std::string *error) {
  writer->plan = plan;
  writer->name = name;
  if (plan.way == WriteWay::kStraight && plan.fifo) {
    writer->fifo = OpenFifo(plan.path);
    if (writer->fifo < 0) {
      if (errno != 0) {
        *error = Format(_("cannot write '%s': %s"), name.c_str(), std::strerror(errno));
      } else {
        error->clear();
      }
      return false;
    }
    writer->plan.way = WriteWay::kDescriptor;
    writer->plan.descriptor = writer->fifo;
  }
  switch (writer->plan.way) {
    case WriteWay::kDescriptor:
      if (!writer->stream.Start(writer->plan.descriptor)) {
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

FinishResult FinishOutput(OutputWriter *writer, bool cancelled, int *error_number,
                          std::string *error) {
  if (writer->finished) return FinishResult::kArrived;
  writer->finished = true;
  if (writer->plan.way == WriteWay::kDescriptor) {
    *error_number = writer->stream.Finish();
    return *error_number ? FinishResult::kWriteFailed : FinishResult::kArrived;
  }
  if (writer->plan.way != WriteWay::kInPlace) return FinishResult::kArrived;
  if (cancelled) {
    RemoveStaged(writer->staged);
    return FinishResult::kArrived;
  }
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

std::string DescribeFailedOpen(const OutputWriter &writer, int error) {
  if (writer.plan.way == WriteWay::kInPlace) return DescribeFailedWrite(writer, error);
  return Format(_("cannot create '%s': %s"), writer.name.c_str(), std::strerror(error));
}

std::string DescribeFailedWrite(const OutputWriter &writer, int error) {
  if (writer.plan.way == WriteWay::kInPlace) {
    return Format(_("cannot write the GIF in the temporary folder '%s': %s; '%s' is as it was"),
                  TemporaryFolder(writer.staged).c_str(), std::strerror(error),
                  writer.name.c_str());
  }
  return Format(_("cannot write '%s': %s"), writer.name.c_str(), std::strerror(error));
}

std::string DescribeInterrupted(const OutputWriter &writer, bool completed, int frames) {
  const std::string name = Shown(writer.name);
  const unsigned long n = static_cast<unsigned long>(frames);
  struct stat status;
  const bool made =
      writer.plan.way != WriteWay::kBeside || stat(writer.plan.path.c_str(), &status) == 0;
  const char *said = ngettext("interrupted after %d frame; %s holds it as a whole GIF",
                              "interrupted after %d frames; %s holds them as a whole GIF", n);
  if (!completed && writer.plan.exists) {
    said = ngettext("interrupted after %d frame; %s is as it was",
                    "interrupted after %d frames; %s is as it was", n);
  } else if (!completed && (frames == 0 || !made)) {
    said = ngettext("interrupted after %d frame; nothing was written to %s",
                    "interrupted after %d frames; nothing was written to %s", n);
  }
  return Format(said, frames, name.c_str());
}

void RemoveStagedAbruptly(const OutputWriter &writer) {
  if (writer.staged.folder.empty()) return;
  unlink(writer.staged.file.c_str());
  rmdir(writer.staged.folder.c_str());
}

int64_t WrittenBytes(OutputWriter *writer) {
  if (writer->plan.way == WriteWay::kDescriptor) return writer->stream.bytes();
  struct stat status;
  return stat(writer->plan.path.c_str(), &status) == 0 && S_ISREG(status.st_mode)
             ? static_cast<int64_t>(status.st_size)
             : -1;
}
