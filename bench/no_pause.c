/* For the benchmark's ablation row only: preloaded into vantrel, it makes
   nanosleep return at once, so the export's 1 ms pause after every frame
   costs nothing and what it costs can be read off. Never part of the
   product. */
#include <time.h>

int nanosleep(const struct timespec *request, struct timespec *remaining) {
  (void)request;
  if (remaining) remaining->tv_sec = remaining->tv_nsec = 0;
  return 0;
}
