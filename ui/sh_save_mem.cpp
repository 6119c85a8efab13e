// The screen-save store's DOS-memory back end: one 16 KB DOS memory block
// per band, the blocks of a save chained through a far pointer in their
// first four bytes.
//
// Invariant: a chain is had whole or not at all, and a restore frees what
// it walked together with the entry.
#include <vector>

#include "platform/machine/cpu.h"
#include "ui/mn_save_parts.h"
#include "ui/tk_error.h"

namespace {

constexpr uint16_t kBlockParas = uint16_t(kMnPageSize / 16);

uint16_t DosAlloc() {
  Regs r;
  r.ax = 0x4800;
  r.bx = kBlockParas;
  Int86(0x21, r);
  return r.carry() ? 0 : r.ax;
}

void DosRelease(uint16_t seg) {
  Regs r;
  r.ax = 0x4900;
  r.es = seg;
  Int86(0x21, r);
}

uint8_t* Block(FarPtr p) { return ArenaPtr(p, kMnPageSize); }
FarPtr Next(FarPtr p) { return PeekFar(Linear(p)); }

// Draws the bands of the chain: the number drawn; 263 when the chain ends
// before the last band.
int PutBands(const MnSaveEntry& e, int dx, int dy) {
  FarPtr p = e.block;
  for (int i = 0; i < e.bands; ++i) {
    if (p.IsNull()) {
      TkSetLastError(kTkErrSaveEms);
      return i;
    }
    MnDrawBand(Block(p), dx, dy);
    p = Next(p);
  }
  return e.bands;
}

void Release(MnSaveEntry* e) {
  ShTkMemChainFree(e->block, e->bands);
  *e = MnSaveEntry{};
}

}  // namespace

FarPtr ShTkMemChainAlloc(int n) {
  std::vector<uint16_t> segs;
  for (int i = 0; i < n; ++i) {
    uint16_t seg = DosAlloc();
    if (seg == 0) {
      for (uint16_t s : segs) DosRelease(s);
      return FarPtr{};
    }
    segs.push_back(seg);
  }
  for (int i = 0; i < n; ++i)
    PokeFar(uint32_t(segs[i]) * 16, i + 1 < n ? MakeFar(segs[i + 1], 0) : FarPtr{});
  return n > 0 ? MakeFar(segs[0], 0) : FarPtr{};
}

void ShTkMemChainFree(FarPtr first, int n) {
  for (int i = 0; i < n && !first.IsNull(); ++i) {
    FarPtr next = Next(first);
    DosRelease(first.seg);
    first = next;
  }
}

int16_t ShTkMemSave(const GfxRect& rect) {
  int16_t h = MnSaveSlotAlloc();
  if (h < 0) {
    TkSetLastError(kTkErrSaveTableFull);
    return -1;
  }
  int16_t n = MnBandCount(rect);
  FarPtr first = n > 0 ? ShTkMemChainAlloc(n) : FarPtr{};
  if (first.IsNull()) {
    TkSetLastError(kTkErrSaveNoMemory);
    return -1;
  }
  FarPtr p = first;
  for (int i = 0; i < n; ++i, p = Next(p)) MnPutBand(Block(p), MnBand(rect, n, i));
  MnSaveEntry* e = MnSaveEntryRef(h);
  *e = MnSaveEntry{};
  e->kind = kMnSaveMemory;
  e->bands = n;
  e->block = first;
  return h;
}

void ShTkMemRestore(int16_t handle, int dx, int dy) {
  MnSaveEntry* e = MnSaveEntryOfKind(handle, kMnSaveMemory);
  if (!e) return;
  PutBands(*e, dx, dy);
  Release(e);
}

int ShTkMemRedraw(int16_t handle, int dx, int dy) {
  MnSaveEntry* e = MnSaveEntryOfKind(handle, kMnSaveMemory);
  return e ? PutBands(*e, dx, dy) : 0;
}

void ShTkMemFree(int16_t handle) {
  MnSaveEntry* e = MnSaveEntryOfKind(handle, kMnSaveMemory);
  if (e) Release(e);
}
