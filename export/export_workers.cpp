#include "export/export_workers.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>

namespace {

std::atomic<int> chosen_workers{0};
std::atomic<int64_t> chosen_budget{0};

// A whole number from 1 in the environment variable `name`, written with
// digits alone (`most` at most); 0 when it is unset or empty; -1 when it
// holds anything else.
long long WholeFromEnvironment(const char *name, long long most) {
  const char *text = std::getenv(name);
  if (!text || !*text) return 0;
  long long value = 0;
  for (const char *c = text; *c; ++c) {
    if (*c < '0' || *c > '9') return -1;
    value = std::min(value * 10 + (*c - '0'), most + 1);
  }
  return value < 1 ? -1 : std::min(value, most);
}

}  // namespace

int WorkersFromEnvironment() {
  return static_cast<int>(WholeFromEnvironment("VANTREL_THREADS", kMaxWorkers));
}

int ExportWorkers() {
  if (const int set = chosen_workers.load()) return set;
  if (const int from_environment = WorkersFromEnvironment(); from_environment > 0) {
    return from_environment;
  }
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(cores - 1, 1, kMaxWorkers);
}

void SetExportWorkers(int workers) { chosen_workers.store(std::clamp(workers, 0, kMaxWorkers)); }

long long MemoryFromEnvironment() {
  constexpr long long kMostMebibytes = int64_t{1} << 40;
  return WholeFromEnvironment("VANTREL_MEMORY", kMostMebibytes);
}

int64_t FrameBudget() {
  if (const int64_t set = chosen_budget.load()) return set;
  if (const long long mebibytes = MemoryFromEnvironment(); mebibytes > 0) {
    return static_cast<int64_t>(mebibytes) << 20;
  }
  return kDefaultFrameBudgetBytes;
}

void SetFrameBudget(int64_t bytes) { chosen_budget.store(std::max<int64_t>(bytes, 0)); }

int64_t FrameBytes(int width, int height) {
  return width > 0 && height > 0 ? int64_t{4} * width * height : 0;
}

// A worker holds its frame's copy and what encoding it takes: the index
// image (the encoder reserves four bytes a pixel) and the encoded bytes
// with the stream they were written into. At 1920 x 1080 with the light
// kernel, whose frames encode the largest, 8 workers held 111 MB, 12.4 MB
// each beside the two frames waiting, and at the peaks of workers that
// finish together up to 15 MB: a frame's copy and as much again. The one
// worker of the plain loop diffuses in the host's buffer, so it holds the
// index image and the encoded bytes alone.
int64_t ExportBytes(int workers, int width, int height) {
  const int64_t frame = FrameBytes(width, height);
  const int64_t encoding = frame;
  if (workers <= 1) return encoding;
  return workers * (frame + encoding) + 2 * frame;
}

int WorkersFor(int width, int height) {
  const int64_t budget = FrameBudget();
  int workers = ExportWorkers();
  while (workers > 1 && ExportBytes(workers, width, height) > budget) --workers;
  return workers;
}
