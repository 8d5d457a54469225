// What the Linux stand-in offers beyond the platform's own interfaces: a
// replaceable message-box handler for hosts and tests, resource counters, a
// Sleep that may pass at once, and failure injection so tests can drive every
// error path.
#pragma once

#include <windows.h>

#include <string>

namespace winstub {

// Receives what MessageBoxA was given; returns what MessageBoxA returns.
// The default handler prints the text (code page 932 converted to UTF-8) on
// stderr and returns IDOK.
using MessageBoxHandler = int (*)(HWND owner, const char *text, const char *caption, UINT style);
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);  // null restores the default

// Code page 932 text in `charset`, as iconv names it ("UTF-8", "EUC-JP-MS"):
// a character that set lacks comes out as the nearest it has, and it or a
// byte that is not code page 932 as '?'.
std::string Cp932To(const char *charset, const char *text);

struct Counters {
  long gdiplus_startups;
  long gdiplus_shutdowns;
  long global_blocks;  // outstanding: allocated and not yet freed
  long streams;        // outstanding
  long images;         // outstanding
  long gdip_blocks;    // outstanding GdipAlloc blocks
  long sleeps;         // calls of Sleep, since the program started
};
Counters GetCounters();

// Sleep counts its calls and then returns at once, instead of waiting, from
// now on (false: it waits again). A host with no user interface to keep
// alive sets this: the pause the export takes after each frame, which
// yields the processor to the editor's window, has nothing to yield to.
void LetSleepsPass(bool pass);

enum class Fault {
  kGlobalAlloc,   // GlobalAlloc returns null
  kCreateBitmap,  // GdipCreateBitmapFromScan0 returns OutOfMemory
  kGdipAlloc,     // GdipAlloc returns null
  kNoEncoders,    // the encoder list is empty
  kCreateStream,  // CreateStreamOnHGlobal returns E_OUTOFMEMORY
  kSaveImage,     // GdipSaveImageToStream returns GenericError
  kTempFile,      // CreateFileA fails to make a new file with ERROR_DISK_FULL
  kMoveFile,      // MoveFileExA fails with ERROR_ACCESS_DENIED
  kCount
};
// Removes every file CreateFileA made new that has been neither moved nor
// deleted since, with calls a signal handler may make: for a process that
// must end at once without leaving a half-written file behind.
void RemoveNewFiles();

// Makes the n-th call (1 = the next one) of the faulting operation fail once.
void InjectFault(Fault fault, int nth_call);
void ClearFaults();

}  // namespace winstub
