/*
 * Takes the first nonzero count of three: the stored one, the environment's, then one worked out
 * from the cores. The atomic lets the setter and a reader run on different threads.
 */
#include "export/export_workers.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>

namespace {

std::atomic<int> chosen_workers{0};

// The environment's choice, or 0 when it makes none.
int WorkersFromEnvironment() {
  const char *text = std::getenv("VANTREL_THREADS");
  if (!text || !*text) return 0;
  char *end = nullptr;
  const long workers = std::strtol(text, &end, 10);
  if (*end != '\0' || workers < 1) return 0;
  return static_cast<int>(std::min<long>(workers, kMaxWorkers));
}

}  // namespace

int ExportWorkers() {
  if (const int set = chosen_workers.load()) return set;
  if (const int from_environment = WorkersFromEnvironment()) return from_environment;
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  // hardware_concurrency may return 0 when it cannot tell, and the lower bound then turns -1 into
  // 1.
  return std::clamp(cores - 1, 1, kMaxDefaultWorkers);
}

void SetExportWorkers(int workers) { chosen_workers.store(std::clamp(workers, 0, kMaxWorkers)); }
