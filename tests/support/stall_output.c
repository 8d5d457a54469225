/* Preloaded into vantrel by a test, so that the export stands part way for as
   long as the test looks at the file it writes beside its output: once more
   than VANTREL_TEST_STALL_BYTES bytes have been written into a file named
   vtl*.tmp, that file is flushed and the write waits until a byte can be read
   from the named pipe VANTREL_TEST_STALL names (which the test writes when it
   has looked). Once only; every other write goes through untouched. Never
   part of the product. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static size_t written_beside;
static int stalled;

/* True when `stream` writes a file whose name starts with vtl. */
static int IsFileBeside(FILE *stream) {
  char link[64];
  char target[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fileno(stream));
  const ssize_t length = readlink(link, target, sizeof target - 1);
  if (length <= 0) return 0;
  target[length] = '\0';
  const char *name = strrchr(target, '/');
  return name && strncmp(name + 1, "vtl", 3) == 0;
}

/* Its parameters are named as the C library's declaration of fwrite names
   them, less the reserved leading underscores, so that the two agree. */
size_t fwrite(const void *ptr, size_t size, size_t n, FILE *s) {
  static size_t (*real_fwrite)(const void *, size_t, size_t, FILE *);
  if (!real_fwrite) real_fwrite = (size_t(*)(const void *, size_t, size_t, FILE *))dlsym(RTLD_NEXT, "fwrite");
  const size_t done = real_fwrite(ptr, size, n, s);
  const char *pipe = getenv("VANTREL_TEST_STALL");
  if (stalled || !pipe || !IsFileBeside(s)) return done;
  written_beside += done * size;
  const char *limit = getenv("VANTREL_TEST_STALL_BYTES");
  if (written_beside <= (size_t)(limit ? strtoul(limit, NULL, 10) : 0)) return done;
  stalled = 1;
  fflush(s);
  const int fd = open(pipe, O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    char byte;
    while (read(fd, &byte, 1) < 0) {
    }
    close(fd);
  }
  return done;
}
