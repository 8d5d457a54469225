// The file the export writes. An output that is a file, or no file yet, is
// never written in place: the export writes a new file beside it, in the
// same folder, and only a complete file replaces the output, in one step. So
// a failed or interrupted export leaves the output as it was, and two
// exports to one output each leave a whole file. The file written beside is
// the file the export created, through the handle it was created with, to
// the end: it is never opened again by its name, which another program may
// have put a link on meanwhile. An output that cannot be replaced (a
// device, a pipe, a terminal) is written straight, and keeps whatever
// reached it.
//
// Failures are the C runtime's error numbers (errno), 0 for none; where the
// platform's call sets none, EIO.
#pragma once

#include <windows.h>

#include <cstdio>

// Owns the open file from OpenOutputFile until CommitOutputFile; one that is
// destroyed or assigned over before that is abandoned, so no way out of the
// export can leave a temporary file behind. Moves, never copies.
struct OutputFile {
  FILE *file = nullptr;
  HANDLE handle = nullptr;        // the platform's, under `file`, of the file written beside
  const char *name = nullptr;     // the output, as the save dialog gave it
  char temp_name[MAX_PATH] = {};  // the file written beside it; empty: straight
  bool replaces = false;          // written beside an output that was there

  OutputFile() = default;
  OutputFile(OutputFile &&other) noexcept;
  OutputFile &operator=(OutputFile &&other) noexcept;
  OutputFile(const OutputFile &) = delete;
  OutputFile &operator=(const OutputFile &) = delete;
  ~OutputFile();
};

// Opens the file to write for the output `name`: a new file of a unique name
// (vtlXXXX.tmp) in the output's folder, or the output itself when it exists
// and is not a file on disk. 0, or the error, with nothing created, when it
// cannot be opened or `name` is a folder.
int OpenOutputFile(const char *name, OutputFile *out);

// Flushes the file and, when it was written beside the output, puts it on
// the disk and then in the output's place; then closes it. 0, or the error
// when anything written did not arrive or the replace failed; the output is
// then as it was (a device or pipe written straight keeps what reached it)
// and no temporary file is left.
int CommitOutputFile(OutputFile *out);

// Closes the file and removes the temporary file, if any: an output written
// beside stays as it was, one written straight keeps what reached it. Does
// nothing when the file is already committed or abandoned.
void AbandonOutputFile(OutputFile *out);

// True when the two names are one existing file: the same volume and file
// index, or, where either cannot be opened to ask, the same full path
// compared without regard to case.
bool IsSameFile(const char *a, const char *b);
