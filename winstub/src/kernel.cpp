// Global memory, Sleep, MessageBoxA, counters and fault injection, safe to
// call from several threads at once.
#include <errno.h>
#include <iconv.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "state.h"

namespace winstub {
namespace {

struct Block {
  UINT flags;
  SIZE_T size;
  SIZE_T capacity;  // of `data`, at least `size`
  BYTE *data;
};

// Large blocks (a frame's index image, an encoded frame and the stream it
// was written into) are kept when freed and handed out again, a few at a
// time: the next frame takes the same memory, which stays mapped, instead of
// the system mapping fresh pages for every frame and taking them back.
constexpr SIZE_T kSpareBytes = SIZE_T{1} << 20;  // the least a spare block holds
constexpr size_t kSpareBlocks = 32;              // the most kept

struct Spare {
  BYTE *data;
  SIZE_T capacity;
};

// Every live block by handle, so a bad or repeated GlobalFree is detected
// instead of corrupting memory, and the spare blocks. The map is only
// touched under its lock; the memory itself is taken and given back outside
// it, but for spare blocks.
struct BlockMap {
  ~BlockMap() {
    for (const Spare &spare : spares) std::free(spare.data);
  }
  std::mutex lock;
  std::unordered_map<HGLOBAL, Block> blocks;
  std::vector<Spare> spares;
};
BlockMap &Blocks() {
  static BlockMap map;
  return map;
}

// Under the map's lock: the smallest spare block that holds `bytes`, taken
// out of the spares, or null.
BYTE *TakeSpare(BlockMap *map, SIZE_T bytes, SIZE_T *capacity) {
  if (bytes < kSpareBytes) return nullptr;
  auto best = map->spares.end();
  for (auto it = map->spares.begin(); it != map->spares.end(); ++it) {
    if (it->capacity >= bytes && (best == map->spares.end() || it->capacity < best->capacity)) {
      best = it;
    }
  }
  if (best == map->spares.end()) return nullptr;
  BYTE *data = best->data;
  *capacity = best->capacity;
  map->spares.erase(best);
  return data;
}

// Under the map's lock: keeps a large block's memory for a later block;
// false when it is not kept, and is to be freed.
bool KeepSpare(BlockMap *map, BYTE *data, SIZE_T capacity) {
  if (capacity < kSpareBytes || map->spares.size() >= kSpareBlocks) return false;
  try {
    map->spares.push_back(Spare{data, capacity});
  } catch (const std::bad_alloc &) {
    return false;
  }
  return true;
}

std::atomic<int> g_fault_countdown[static_cast<int>(Fault::kCount)];

int PrintMessage(HWND, const char *text, const char *, UINT) {
  std::fprintf(stderr, "%s\n", Cp932To("UTF-8", text ? text : "").c_str());
  return IDOK;
}

std::atomic<MessageBoxHandler> g_message_box{PrintMessage};

std::atomic<bool> g_sleeps_pass{false};

}  // namespace

std::string Cp932To(const char *charset, const char *text) {
  std::string out;
  const std::string to = std::string(charset) + "//TRANSLIT";
  iconv_t cd = iconv_open(to.c_str(), "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) return text;
  char *in = const_cast<char *>(text);
  size_t in_left = std::strlen(text);
  while (in_left > 0) {
    char buffer[256];
    char *o = buffer;
    size_t out_left = sizeof buffer;
    size_t r = iconv(cd, &in, &in_left, &o, &out_left);
    out.append(buffer, o - buffer);
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      // Not code page 932, or a character `charset` lacks: show it, carry
      // on after it (one byte, or two from a lead byte).
      const unsigned char lead = static_cast<unsigned char>(*in);
      const size_t skip = in_left > 1 && ((lead >= 0x81 && lead <= 0x9F) || lead >= 0xE0) ? 2 : 1;
      out += '?';
      in += skip;
      in_left -= skip;
    }
  }
  iconv_close(cd);
  return out;
}

namespace internal {

AtomicCounters &LiveCounters() {
  static AtomicCounters counters;
  return counters;
}

bool FaultDue(Fault fault) {
  std::atomic<int> &countdown = g_fault_countdown[static_cast<int>(fault)];
  int left = countdown.load();
  do {
    if (left <= 0) return false;
  } while (!countdown.compare_exchange_weak(left, left - 1));
  return left == 1;
}

BYTE *BlockData(HGLOBAL handle) {
  BlockMap &map = Blocks();
  std::lock_guard<std::mutex> held(map.lock);
  auto it = map.blocks.find(handle);
  return it == map.blocks.end() ? nullptr : it->second.data;
}

bool ResizeMovable(HGLOBAL handle, SIZE_T bytes) {
  BlockMap &map = Blocks();
  std::lock_guard<std::mutex> held(map.lock);
  auto it = map.blocks.find(handle);
  if (it == map.blocks.end() || !(it->second.flags & GMEM_MOVEABLE)) return false;
  Block &block = it->second;
  if (bytes > block.capacity) {
    SIZE_T capacity = 0;
    if (BYTE *spare = TakeSpare(&map, bytes, &capacity)) {
      std::memcpy(spare, block.data, block.size);
      if (!KeepSpare(&map, block.data, block.capacity)) std::free(block.data);
      block.data = spare;
      block.capacity = capacity;
    } else {
      void *grown = std::realloc(block.data, bytes ? bytes : 1);
      if (!grown) return false;
      block.data = static_cast<BYTE *>(grown);
      block.capacity = bytes;
    }
  }
  block.size = bytes;
  return true;
}

}  // namespace internal

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
  return g_message_box.exchange(handler ? handler : PrintMessage);
}

Counters GetCounters() {
  const internal::AtomicCounters &c = internal::LiveCounters();
  return Counters{c.gdiplus_startups, c.gdiplus_shutdowns, c.global_blocks, c.streams,
                  c.images,           c.gdip_blocks,       c.sleeps};
}

void LetSleepsPass(bool pass) { g_sleeps_pass = pass; }

void InjectFault(Fault fault, int nth_call) {
  g_fault_countdown[static_cast<int>(fault)] = nth_call;
}

void ClearFaults() {
  for (std::atomic<int> &countdown : g_fault_countdown) countdown = 0;
}

}  // namespace winstub

using winstub::internal::LiveCounters;

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
  if (winstub::internal::FaultDue(winstub::Fault::kGlobalAlloc)) return nullptr;
  winstub::BlockMap &map = winstub::Blocks();
  SIZE_T capacity = bytes;
  BYTE *data = nullptr;
  {
    std::lock_guard<std::mutex> held(map.lock);
    data = winstub::TakeSpare(&map, bytes, &capacity);
  }
  if (data && (flags & GMEM_ZEROINIT)) std::memset(data, 0, bytes);
  if (!data) {
    data = static_cast<BYTE *>((flags & GMEM_ZEROINIT) ? std::calloc(bytes ? bytes : 1, 1)
                                                       : std::malloc(bytes ? bytes : 1));
  }
  if (!data) return nullptr;
  // A fixed block's handle is its address; a movable one gets a handle of
  // its own, as on the platform, so code that takes a movable block's handle
  // for its memory is caught.
  HGLOBAL handle = data;
  if (flags & GMEM_MOVEABLE) {
    handle = std::malloc(1);
    if (!handle) {
      std::free(data);
      return nullptr;
    }
  }
  {
    std::lock_guard<std::mutex> held(map.lock);
    map.blocks.emplace(handle, winstub::Block{flags, bytes, capacity, data});
  }
  ++LiveCounters().global_blocks;
  return handle;
}

HGLOBAL GlobalFree(HGLOBAL handle) {
  winstub::BlockMap &map = winstub::Blocks();
  winstub::Block block;
  bool kept = false;
  {
    std::lock_guard<std::mutex> held(map.lock);
    auto it = map.blocks.find(handle);
    if (it == map.blocks.end()) return handle;
    block = it->second;
    map.blocks.erase(it);
    kept = winstub::KeepSpare(&map, block.data, block.capacity);
  }
  // The handle leaves the map before its memory is given back, so another
  // thread's new block cannot take the address while it is still listed.
  if (block.flags & GMEM_MOVEABLE) std::free(handle);
  if (!kept) std::free(block.data);
  --LiveCounters().global_blocks;
  return nullptr;
}

SIZE_T GlobalSize(HGLOBAL handle) {
  winstub::BlockMap &map = winstub::Blocks();
  std::lock_guard<std::mutex> held(map.lock);
  auto it = map.blocks.find(handle);
  return it == map.blocks.end() ? 0 : it->second.size;
}

void Sleep(DWORD milliseconds) {
  ++winstub::internal::LiveCounters().sleeps;
  if (winstub::g_sleeps_pass) return;
  timespec delay{static_cast<time_t>(milliseconds / 1000),
                 static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&delay, &delay) != 0 && errno == EINTR) {
  }
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
  return winstub::g_message_box.load()(owner, text, caption, style);
}
