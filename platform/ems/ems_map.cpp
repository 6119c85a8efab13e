// The EMS page mapper: mapping registers in the machine state, put into
// effect with real aliasing of ems.bin over the arena.
//
// Definitions:
//   register p   EmsMachine()->regs[p], what physical page p shows for every
//                program of the machine.
//   shown        the arena range of physical page p (E000h + p x 400h
//                paragraphs) is an mmap of the register's page of ems.bin,
//                or the arena's own bytes when the register is clear.
//   window       the extended-memory range of a physically addressed handle
//                (kEmsPhysicalBase + window x 16 KB, one 16 KB unit a page).
//
// Invariants (EmsCheck):
//   1. A set register names an open handle and one of its pages.
//   2. In an attached program each physical page shows its register; each
//      window shows its handle's pages in order; the rest of the physical
//      area shows the arena's own bytes.
//   3. Freeing a handle clears the registers that showed it and gives its
//      window back before its pages return to the free pool.
//
// Transitions: EmsMapPage sets or clears a register and shows it at once;
// EmsFree clears; EmsProcessAttach shows every register and window again.
#include "platform/ems/ems_map.h"

#include <cstring>
#include <string>

#include "platform/ems/ems_store.h"
#include "platform/machine/arena.h"
#include "platform/machine/machine.h"

namespace {

constexpr uint32_t kWindowUnits = (kEmsPhysicalEnd - kEmsPhysicalBase) / kEmsPageSize;
uint32_t g_map_calls = 0;  // EmsMapPage calls of this process

uint32_t FrameAddress(int physical) { return kEmsFrameBase + uint32_t(physical) * kEmsPageSize; }
uint32_t WindowAddress(uint32_t unit) { return kEmsPhysicalBase + unit * kEmsPageSize; }

void Show(uint32_t lin, uint16_t handle, uint16_t logical) {
  int rc = ArenaRemap(lin, kEmsPageSize, EmsStoreFd(), EmsStorePageOffset(handle, logical));
  if (rc != 0) MachineFault("cannot map EMS handle %u page %u at %06Xh: %s", handle, logical, lin, strerror(-rc));
}

void Restore(uint32_t lin, uint32_t len) {
  int rc = ArenaRestore(lin, len);
  if (rc != 0) MachineFault("cannot unmap EMS pages at %06Xh: %s", lin, strerror(-rc));
}

bool RegisterValid(const EmsMapReg& reg) {
  const EmsHandleRec* r = EmsStoreHandle(reg.handle);
  return reg.mapped && r && reg.logical < r->pages;
}

// Shows register p; a register that no longer names a page is cleared.
void ShowRegister(int p) {
  EmsMapReg& reg = EmsMachine()->regs[p];
  if (RegisterValid(reg)) {
    Show(FrameAddress(p), reg.handle, reg.logical);
  } else {
    std::memset(&reg, 0, sizeof reg);
    Restore(FrameAddress(p), kEmsPageSize);
  }
}

void ShowWindow(uint16_t handle) {
  const EmsHandleRec* r = EmsStoreHandle(handle);
  for (uint16_t i = 0; i < r->pages; ++i) Show(WindowAddress(r->window + i), handle, i);
}

}  // namespace

EmsMachineRec* EmsMachine() { return ArenaAt<EmsMachineRec>(MachineStateSlot("EMS", sizeof(EmsMachineRec))); }

bool EmsPresent() { return EmsStoreIsOpen(); }

uint16_t EmsDriverSegment() {
  if (!ArenaAttached()) return 0;
  const EmsMachineRec* m = EmsMachine();
  return m->installed ? uint16_t(m->driver_segment) : uint16_t(0);
}

void EmsProcessAttach() {
  EmsStoreClose();
  if (!EmsMachine()->installed) return;
  std::string path = MachinePath("ems.bin");
  int rc = EmsStoreOpen(path);
  if (rc != 0) MachineFault("expanded memory %s cannot be used (%s); reset the machine", path.c_str(), strerror(-rc));
  for (int p = 0; p < kEmsPhysicalPages; ++p) ShowRegister(p);
  Restore(kEmsPhysicalBase, kEmsPhysicalEnd - kEmsPhysicalBase);
  for (uint16_t n = 0; n < kEmsMaxHandles; ++n) {
    const EmsHandleRec* r = EmsStoreHandle(n);
    if (r && (r->flags & kEmsHandlePhysical)) ShowWindow(n);
  }
}

void EmsProcessDetach() { EmsStoreClose(); }

void EmsProcessDrop() {
  if (EmsStoreIsOpen() && ArenaAttached()) {
    for (int p = 0; p < kEmsPhysicalPages; ++p) Restore(FrameAddress(p), kEmsPageSize);
    Restore(kEmsPhysicalBase, kEmsPhysicalEnd - kEmsPhysicalBase);
  }
  EmsStoreClose();
}

uint32_t EmsMapCalls() { return g_map_calls; }

uint8_t EmsMapPage(uint16_t handle, uint16_t logical, uint8_t physical) {
  ++g_map_calls;
  if (!EmsStoreIsOpen()) return kEmsSoftwareError;
  const EmsHandleRec* r = EmsStoreHandle(handle);
  if (!r) return kEmsBadHandle;
  if (physical >= kEmsPhysicalPages) return kEmsBadPhysicalPage;
  EmsMapReg& reg = EmsMachine()->regs[physical];
  if (logical == kEmsNoPage) {
    std::memset(&reg, 0, sizeof reg);
    Restore(FrameAddress(physical), kEmsPageSize);
    return kEmsOk;
  }
  if (logical >= r->pages) return kEmsBadLogicalPage;
  reg.mapped = 1;
  reg.handle = uint8_t(handle);
  reg.logical = logical;
  Show(FrameAddress(physical), handle, logical);
  return kEmsOk;
}

uint8_t EmsFree(uint16_t handle) {
  if (!EmsStoreIsOpen()) return kEmsSoftwareError;
  const EmsHandleRec* r = EmsStoreHandle(handle);
  if (!r) return kEmsBadHandle;
  EmsMachineRec* m = EmsMachine();
  for (int p = 0; p < kEmsPhysicalPages; ++p) {
    if (m->regs[p].mapped && m->regs[p].handle == handle) {
      std::memset(&m->regs[p], 0, sizeof m->regs[p]);
      Restore(FrameAddress(p), kEmsPageSize);
    }
  }
  if (r->flags & kEmsHandlePhysical) Restore(WindowAddress(r->window), r->pages * kEmsPageSize);
  return EmsStoreFree(handle);
}

uint8_t EmsSetPhysical(uint16_t handle, uint32_t* linear) {
  if (!EmsStoreIsOpen()) return kEmsSoftwareError;
  const EmsHandleRec* r = EmsStoreHandle(handle);
  if (!r) return kEmsBadHandle;
  if (r->flags & kEmsHandlePhysical) {
    *linear = WindowAddress(r->window);
    return kEmsOk;
  }
  if (r->pages == 0) return kEmsZeroPages;
  // The lowest window start that overlaps no other window.
  for (uint32_t start = 0; start + r->pages <= kWindowUnits;) {
    uint32_t clash_end = 0;
    for (uint16_t n = 0; n < kEmsMaxHandles && !clash_end; ++n) {
      const EmsHandleRec* o = EmsStoreHandle(n);
      if (!o || !(o->flags & kEmsHandlePhysical)) continue;
      if (start < uint32_t(o->window) + o->pages && o->window < start + r->pages)
        clash_end = uint32_t(o->window) + o->pages;
    }
    if (clash_end) {
      start = clash_end;
      continue;
    }
    EmsStoreSetWindow(handle, int(start));
    ShowWindow(handle);
    *linear = WindowAddress(start);
    return kEmsOk;
  }
  return kEmsMoreThanFree;
}

uint32_t EmsPhysicalAddress(uint16_t handle) {
  const EmsHandleRec* r = EmsStoreHandle(handle);
  return r && (r->flags & kEmsHandlePhysical) ? WindowAddress(r->window) : 0;
}

const char* EmsCheck() {
  static std::string problem;
  problem = EmsStoreCheck();
  if (problem.empty() && EmsStoreIsOpen()) {
    for (int p = 0; p < kEmsPhysicalPages; ++p) {
      const EmsMapReg& reg = EmsMachine()->regs[p];
      if (reg.mapped && !RegisterValid(reg)) problem = "a mapping register names no page";
      if (!reg.mapped && (reg.handle || reg.logical)) problem = "a clear mapping register is not zero";
    }
  }
  return problem.c_str();
}
