// Memory blocks.
//
// The blocks come from the program's own heap, not from DOS memory in the
// arena: the library's records hold host pointers (the open-file handle, the
// stream table), which never belong in the arena, and nothing of them is
// shared with DOS or with another program. DOS allocation-failure injection
// (kDosFaultAlloc) applies to them all the same.
//
// Definitions: a live block is one StdMemAlloc/StdMemRealloc returned and
// StdMemFree has not freed. `g_live` maps each live block's user address to
// the paragraphs allocated for it.
// Invariants:
//   1. Every live block's header carries both guards and three equal sizes.
//   2. A freed block's header guards are overwritten before its memory goes.
//   3. Every memory call runs inside the executive's memory section
//      (RtxMemSection).
#include "qvf/std_mem.h"

#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/dos/dos_faults.h"
#include "qvf/rtx.h"
#include "qvf/std_err.h"

namespace {

std::map<uintptr_t, uint32_t> g_live;  // user address -> paragraphs held
// The DOS layer's allocation-failure injection covers these blocks too.
bool FaultHit() { return DosFaultHit(kDosFaultAlloc); }

StdMemBlock* HeaderOf(void* address) { return static_cast<StdMemBlock*>(address) - 1; }

bool HeaderSound(void* address) {
  if (!address || g_live.find(uintptr_t(address)) == g_live.end()) return false;
  const StdMemBlock* h = HeaderOf(address);
  return h->Guard1 == StdMemGuard1 && h->Guard2 == StdMemGuard2 && h->Size[0] == h->Size[1] && h->Size[1] == h->Size[2];
}

void* NewBlock(uint16_t bytes) {
  if (FaultHit()) return nullptr;
  uint32_t paras = StdMemParagraphs(bytes);
  void* raw = std::calloc(paras, 16);
  if (!raw) return nullptr;
  StdMemBlock* h = static_cast<StdMemBlock*>(raw);
  h->Guard1 = StdMemGuard1;
  h->Guard2 = StdMemGuard2;
  for (Le16& s : h->Size) s = bytes;
  void* user = h + 1;
  g_live[uintptr_t(user)] = paras;
  return user;
}

void DropBlock(void* address) {
  StdMemBlock* h = HeaderOf(address);
  h->Guard1 = 0;
  h->Guard2 = 0;
  g_live.erase(uintptr_t(address));
  std::free(h);
}

}  // namespace

void* StdMemAlloc(uint16_t bytes) {
  RtxSectEnter(&RtxMemSection);
  void* p = NewBlock(bytes);
  RtxSectLeave(&RtxMemSection);
  if (!p) StdErrLog(StdErrNoMem);
  return p;
}

void* StdMemRealloc(void* address, uint16_t bytes) {
  if (!HeaderSound(address)) {
    StdErrLog(StdErrMemHdr);
    return nullptr;
  }
  RtxSectEnter(&RtxMemSection);
  StdMemBlock* h = HeaderOf(address);
  void* result = nullptr;
  if (StdMemParagraphs(bytes) <= g_live[uintptr_t(address)]) {
    // Fits the paragraphs held: resized in place.
    uint16_t old = h->Size[0];
    if (bytes > old) std::memset(static_cast<uint8_t*>(address) + old, 0, bytes - old);
    for (Le16& s : h->Size) s = bytes;
    result = address;
  } else if ((result = NewBlock(bytes)) != nullptr) {
    std::memcpy(result, address, h->Size[0]);
    DropBlock(address);
  }
  RtxSectLeave(&RtxMemSection);
  if (!result) StdErrLog(StdErrNoMem);
  return result;
}

StdStatus StdMemFree(void* address) {
  if (!HeaderSound(address)) return StdErrLog(StdErrFree);
  RtxSectEnter(&RtxMemSection);
  DropBlock(address);
  RtxSectLeave(&RtxMemSection);
  return StdOk;
}

void* StdNearAlloc(uint32_t bytes) {
  RtxSectEnter(&RtxMemSection);
  void* p = FaultHit() ? nullptr : std::calloc(bytes ? bytes : 1, 1);
  RtxSectLeave(&RtxMemSection);
  if (!p) {
    StdRtlSetError(StdRtlENOMEM);
    StdErrLog(StdErrDos);
    StdErrLog(StdErrNoMem);
  }
  return p;
}

void StdNearFree(void* p) {
  RtxSectEnter(&RtxMemSection);
  std::free(p);
  RtxSectLeave(&RtxMemSection);
}

void* StdFarAlloc(uint32_t bytes) { return StdNearAlloc(bytes); }
void StdFarFree(void* p) { StdNearFree(p); }

bool StdMemIsBlock(const void* address) { return g_live.count(uintptr_t(address)) != 0; }

void StdMemUsePrint() { RtxPrintf("StdMemUsePrint: not compiled in\n"); }

StdStatus StdFieldAccess(void* record, uint16_t code, void* value, int direction) {
  int form = code >> 14;
  if (form == 3 || (direction != 0 && direction != 1)) return StdErrLog(StdErrArg);
  static const size_t widths[] = {1, 2, 4};
  uint8_t* field = static_cast<uint8_t*>(record) + (code & 0x3FFF);
  size_t width = widths[form];
  if (direction == 0) {
    // The record is little-endian, the value a host integer.
    uint32_t v = width == 1 ? field[0] : width == 2 ? Get16(field) : Get32(field);
    if (width == 1)
      *static_cast<uint8_t*>(value) = uint8_t(v);
    else if (width == 2)
      *static_cast<uint16_t*>(value) = uint16_t(v);
    else
      *static_cast<uint32_t*>(value) = v;
  } else {
    if (width == 1)
      field[0] = *static_cast<const uint8_t*>(value);
    else if (width == 2)
      Put16(field, *static_cast<const uint16_t*>(value));
    else
      Put32(field, *static_cast<const uint32_t*>(value));
  }
  return StdOk;
}
