// What an export ends with.
#pragma once

// Result codes of ExportGif. Every failure but kCancelled shows a warning;
// kStopped shows a note that the export was stopped.
enum ExportResult {
  kExportDone = 0,
  kExportNoRecord = -1,  // no filter record or edit handle
  kExportNoSysInfo = -2,
  kExportOpenSource = -3,
  kExportNot32Bit = -4,
  kExportCancelled = -5,  // the save dialog was cancelled: silent
  kExportNoSelection = -6,
  kExportOpenOutput = -7,
  kExportOutOfMemory = -8,
  kExportWriteFailed = -9,
  kExportFrameFailed = -10,
  kExportBadFrameRate = -11,
  kExportStopped = -12,  // the user stopped it part way: the output as it was
};
