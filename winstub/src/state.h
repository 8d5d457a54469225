// Shared bookkeeping of the stand-in: counters and injected faults. Every
// piece of it may be used from several threads at once.
#pragma once

#include <winstub.h>

#include <atomic>

namespace winstub::internal {

// The counters as they are kept: each one atomic, so that calls from several
// threads at once count exactly. GetCounters reads them.
struct AtomicCounters {
  std::atomic<long> gdiplus_startups{0};
  std::atomic<long> gdiplus_shutdowns{0};
  std::atomic<long> global_blocks{0};
  std::atomic<long> streams{0};
  std::atomic<long> images{0};
  std::atomic<long> gdip_blocks{0};
  std::atomic<long> sleeps{0};
};
AtomicCounters &LiveCounters();

// True when an injected fault for this operation is due now (consumes it).
// Of several threads calling at once, exactly one gets a due fault.
bool FaultDue(Fault fault);

// The storage behind any live global block, and growth of a movable one,
// for the memory stream. Only the block's owner may grow it; the storage
// stays put until the block is grown or freed.
BYTE *BlockData(HGLOBAL handle);
bool ResizeMovable(HGLOBAL handle, SIZE_T bytes);

}  // namespace winstub::internal
