// Linux stand-in for the C runtime's descriptors over the platform's file
// handles: a handle of the stand-in is a descriptor of the system already,
// so the descriptor taken over is that one, and closing it closes the handle.
#pragma once

#include <stdint.h>
#include <stdio.h>

#define _O_WRONLY 0x0001
#define _O_BINARY 0x8000

// The descriptor for `handle`, which it then owns; -1 when the handle is not
// one. The flags are the runtime's and change nothing here.
int _open_osfhandle(intptr_t handle, int flags);
int _close(int fd);
// fdopen(3).
FILE *_fdopen(int fd, const char *mode);
