// vantrel: the plug-in's GIF export as a command-line program.
#include <malloc.h>

extern "C" {
#include <libavutil/log.h>
}

#include <cstdio>
#include <string>

#include "cli/host.h"
#include "cli/run/interrupt.h"
#include "cli/options/options.h"
#include "language/translation.h"
#include "export/export_workers.h"

int main(int argc, char **argv) {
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
    case ParseResult::kUsageError:
      std::fprintf(stderr, "vantrel: %s\n", Format(_("%s (try --help)"), error.c_str()).c_str());
      return 2;
    case ParseResult::kRun: break;
  }
  SetExportWorkers(options.threads);
  // On one worker, blocks of a megabyte or more (frames, packets, index
  // images) are mapped for themselves and given back when freed. Left to
  // itself the allocator raises that limit once such a block is freed and
  // keeps the next ones in its heap, which then holds freed frames resident
  // (105 to 151 MB at the peak of a 1920 x 1080 export, from run to run,
  // against 81 MB so). Several workers take and free such blocks side by
  // side, and unmapping one stops every core they run on, which costs them
  // more than half their speed: there the heap keeps the blocks.
  if (ExportWorkers() == 1) mallopt(M_MMAP_THRESHOLD, 1 << 20);
  return RunExport(options);
}
