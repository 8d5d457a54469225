#include "export/export_workers.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>

namespace {

std::atomic<int> chosen_workers{0};

}  // namespace

int WorkersFromEnvironment() {
  const char *text = std::getenv("VANTREL_THREADS");
  if (!text || !*text) return 0;
  long workers = 0;
  for (const char *c = text; *c; ++c) {
    if (*c < '0' || *c > '9') return -1;
    workers = std::min<long>(workers * 10 + (*c - '0'), kMaxWorkers + 1L);
  }
  return workers < 1 ? -1 : static_cast<int>(std::min<long>(workers, kMaxWorkers));
}

int ExportWorkers() {
  if (const int set = chosen_workers.load()) return set;
  if (const int from_environment = WorkersFromEnvironment(); from_environment > 0) {
    return from_environment;
  }
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(cores - 1, 1, kMaxDefaultWorkers);
}

void SetExportWorkers(int workers) { chosen_workers.store(std::clamp(workers, 0, kMaxWorkers)); }
