// Shared bookkeeping of the stand-in: counters and injected faults.
#pragma once

#include <winstub.h>

namespace winstub::internal {

Counters &MutableCounters();
// True when an injected fault for this operation is due now (consumes it).
bool FaultDue(Fault fault);

// The storage behind any live global block, and growth of a movable one,
// for the memory stream.
BYTE *BlockData(HGLOBAL block);
bool ResizeMovable(HGLOBAL block, SIZE_T bytes);

}  // namespace winstub::internal
