// What an export ends with: its result code, and what a failure carries
// beside it.
#pragma once

#include <cstdint>

#include "encode/frame_encoder.h"

// Result codes of ExportGif. Every failure but kCancelled shows a warning;
// kStopped shows a note that the export was stopped.
enum ExportResult {
  kExportDone = 0,
  kExportNoRecord = -1,  // no filter record or edit handle
  kExportNoSysInfo = -2,
  kExportOpenSource = -3,
  kExportNot32Bit = -4,
  kExportCancelled = -5,  // the save dialog was cancelled, or the export (CancelExport): silent
  kExportNoSelection = -6,
  kExportOpenOutput = -7,
  kExportOutOfMemory = -8,
  kExportWriteFailed = -9,
  kExportFrameFailed = -10,
  kExportBadFrameRate = -11,
  kExportStopped = -12,  // the user stopped it part way: the output as it was
};

// Why a step failed, beyond its code: found where it failed, on whichever
// thread, and carried with the failure to its message.
struct FailureDetail {
  // The C runtime's error number (errno) of the call that failed: a write,
  // flush or replace of the output, or ENOMEM where memory ran out; 0 when
  // no call failed.
  int system_error = 0;
  EncodeFailure encode;  // where the frame encoder gave up, if it did
};

// A failure as a host that tells more than the export's message hears of it.
struct ExportFailure {
  int code = kExportDone;  // an ExportResult
  int64_t frame = -1;      // the source frame, for kExportFrameFailed
  FailureDetail detail;
};
