// An output that cannot be replaced but may be written (its folder takes no
// new file, a sticky folder keeps another's file, it is a mount point): the
// export writes its GIF in a private folder of the system's temporary folder,
// and only the whole GIF is copied into the output, at the end. The output
// keeps its owner, mode and links.
#pragma once

#include <string>

struct StagedOutput {
  std::string folder;  // private, made in $TMPDIR (or /tmp)
  std::string file;    // the export's output in it
};

// Makes the private folder for the GIF that goes to `output`. False, with a
// line in *error, when none can be made.
bool StageOutput(const std::string &output, StagedOutput *staged, std::string *error);

enum class CopyResult {
  kNothing,    // the export left no GIF: nothing changes
  kCopied,     // the output holds the GIF, on the disk; the folder is gone
  kUntouched,  // the output could not be opened and is as it was; the GIF is kept
  kDamaged,    // writing the output failed part way; the GIF is kept
};

// Copies the staged GIF, if the export left one, into `output`, and removes
// the private folder unless the GIF must be kept. On a failure *error says
// why.
CopyResult CopyIntoOutput(const StagedOutput &staged, const std::string &output,
                          std::string *error);

// Removes what is left of the private folder.
void RemoveStaged(const StagedOutput &staged);
