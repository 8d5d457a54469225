// vantrel: the plug-in's GIF export as a command-line program.
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

extern "C" {
#include <libavutil/log.h>
}

#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/host.h"
#include "cli/run/interrupt.h"
#include "cli/options/options.h"
#include "cli/texts/report.h"
#include "language/translation.h"
#include "export/export_workers.h"

namespace {

// Which of standard input, output and error (bits 0, 1, 2) the caller left
// closed. Each is opened on /dev/null meanwhile, so that no file or pipe
// opened later takes its number and is then taken for it.
int CloseStandardGaps() {
  int closed = 0;
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0) continue;
    closed |= 1 << fd;
    const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) close(opened);
  }
  return closed;
}

}  // namespace

int main(int argc, char **argv) {
  const int closed = CloseStandardGaps();
  // First, so a signal at any moment of the run is told and ends it as one.
  InstallInterruptHandlers();
  SetUpLanguage();
  TranslateInterruptedLine();
  // One allocator arena for both threads. The reader's packets (a whole
  // frame each, grown as they are read) otherwise fill a second arena of
  // their own that stays resident beside the first: at 1920 x 1080 that is
  // 129 MB at the peak against 121 MB with one, for a few per cent of time.
  mallopt(M_ARENA_MAX, 1);
  // FFmpeg's own log lines would come between vantrel's; what went wrong is
  // told in vantrel's words.
  av_log_set_level(AV_LOG_QUIET);
  Options options;
  std::string error;
  switch (ParseOptions(argc, argv, &options, &error)) {
    case ParseResult::kHelp: std::fputs(UsageText().c_str(), stdout); return 0;
    case ParseResult::kVersion: std::printf("vantrel %s\n", VANTREL_VERSION); return 0;
    case ParseResult::kUsageError: Tell(Format(_("%s (try --help)"), error.c_str())); return 2;
    case ParseResult::kRun: break;
  }
  if ((closed & 1 << STDIN_FILENO) && options.input == "-") {
    Tell(_("standard input is closed: give INPUT as a file, or send one into a pipe"));
    return 1;
  }
  if ((closed & 1 << STDOUT_FILENO) && options.output == "-") {
    Tell(_("standard output is closed: name OUTPUT.gif as a file"));
    return 1;
  }
  if (options.threads == 0 && WorkersFromEnvironment() < 0) {
    Tell(Format(_("warning: VANTREL_THREADS='%s' is not a number of workers from 1 to %d; "
                  "ignored"),
                std::getenv("VANTREL_THREADS"), kMaxWorkers));
  }
  if (MemoryFromEnvironment() < 0) {
    Tell(Format(_("warning: VANTREL_MEMORY='%s' is not a number of mebibytes from 1; ignored"),
                std::getenv("VANTREL_MEMORY")));
  }
  SetExportWorkers(options.threads);
  return RunExport(options);
}
