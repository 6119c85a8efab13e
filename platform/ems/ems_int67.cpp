// INT 67h: decodes the registers of each function, calls its typed
// procedure, and puts the results and the status byte (AH) back.
#include "platform/ems/ems_int67.h"

#include "platform/ems/ems.h"
#include "platform/machine/arena.h"

namespace {

// One row of the mappable-pages table (function 5800h).
struct EmsMappableRow {
  Le16 segment;
  Le16 physical;
};
static_assert(sizeof(EmsMappableRow) == 4);

uint8_t GetName(Regs& r) {
  char name[kEmsNameSize];
  uint8_t st = EmsGetName(r.dx, name);
  if (st == kEmsOk) ArenaWrite(Linear(r.esdi()), name, kEmsNameSize);
  return st;
}

uint8_t SetName(Regs& r) {
  char name[kEmsNameSize];
  ArenaRead(Linear(r.dssi()), name, kEmsNameSize);
  return EmsSetName(r.dx, name);
}

uint8_t SearchName(Regs& r) {
  char name[kEmsNameSize];
  ArenaRead(Linear(r.dssi()), name, kEmsNameSize);
  uint16_t handle = 0;
  uint8_t st = EmsSearchName(name, &handle);
  if (st == kEmsOk) r.dx = handle;
  return st;
}

uint8_t MappablePages(Regs& r) {
  EmsMappableRow rows[kEmsPhysicalPages];
  for (int p = 0; p < kEmsPhysicalPages; ++p) {
    rows[p].segment = uint16_t(kEmsFrameSegment + p * (kEmsPageSize / 16));
    rows[p].physical = uint16_t(p);
  }
  ArenaWrite(Linear(r.esdi()), rows, sizeof rows);
  r.cx = kEmsPhysicalPages;
  return kEmsOk;
}

uint8_t AllHandlePages(Regs& r) {
  EmsHandlePagesRow rows[kEmsMaxHandles];
  uint16_t n = EmsAllHandlePages(rows);
  ArenaWrite(Linear(r.esdi()), rows, n * uint32_t(sizeof rows[0]));
  r.bx = n;
  return kEmsOk;
}

uint8_t Dispatch(Regs& r) {
  if (!EmsPresent()) return kEmsSoftwareError;
  uint16_t total = 0, free = 0, pages = 0, handle = 0;
  uint8_t st;
  switch (r.ah()) {
    case 0x40:  // status
      return kEmsOk;
    case 0x41:  // page frame segment
      r.bx = kEmsFrameSegment;
      return kEmsOk;
    case 0x42:  // free (BX) and total (DX) pages
      st = EmsPageCounts(&total, &free);
      if (st == kEmsOk) {
        r.bx = free;
        r.dx = total;
      }
      return st;
    case 0x43:  // allocate BX pages -> DX handle
      st = EmsAllocate(r.bx, &handle);
      if (st == kEmsOk) r.dx = handle;
      return st;
    case 0x44:  // map: AL physical, BX logical (FFFFh unmaps), DX handle
      return EmsMapPage(r.dx, r.bx, r.al());
    case 0x45:
      return EmsFree(r.dx);
    case 0x46:
      r.set_al(kEmsVersion);
      return kEmsOk;
    case 0x4B:
      r.bx = EmsOpenHandles();
      return kEmsOk;
    case 0x4C:
      st = EmsHandlePages(r.dx, &pages);
      if (st == kEmsOk) r.bx = pages;
      return st;
    case 0x4D:
      return AllHandlePages(r);
    case 0x53:
      if (r.al() == 0) return GetName(r);
      if (r.al() == 1) return SetName(r);
      return kEmsBadSubfunction;
    case 0x54:
      if (r.al() == 1) return SearchName(r);
      return kEmsBadSubfunction;
    case 0x58:
      if (r.al() == 0) return MappablePages(r);
      return kEmsBadSubfunction;
    default:
      return kEmsBadFunction;
  }
}

}  // namespace

void EmsInt67(Regs& r, void*) { r.set_ah(Dispatch(r)); }
