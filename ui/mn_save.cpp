// The screen-save store: options, the 24-entry table, the band rule, the
// repaint-only entries and the generic operations that pick a back end.
//
// Definitions:
//   entry   one of 24 MnSaveEntry records; kind 0 is free.
//   band    a horizontal strip of a saved rectangle whose kit image fits
//           one 16 KB page with its 16-byte head.
//
// Invariants:
//   1. An entry's kind is set only once its save is complete: a save that
//      fails leaves its entry free and has given back every page, block or
//      handle it took.
//   2. A handle names a save from its save to its restore or free; the
//      generic operations ignore handles outside 0-23 and free entries.
//   3. The back ends tried are those both carried by the program and
//      selected in the options word, in the order EMS, memory, disk,
//      repaint.
#include <cstring>

#include "platform/machine/le.h"
#include "ui/ems_services.h"
#include "ui/mn_save_parts.h"
#include "ui/tk_error.h"

namespace {

MnSaveEntry g_entries[kMnSaveEntries] = {};
uint16_t g_options = kMnSaveDefaultOptions;
int g_save_under = 1;
uint16_t g_back_ends = kMnSaveEms | kMnSaveRepaint;

int16_t S(int v) { return int16_t(v); }

int Reduce(int handle) { return handle > 255 ? handle & 0xFF : handle; }

int16_t RepaintSave(const GfxRect& rect) {
  int16_t h = MnSaveSlotAlloc();
  if (h < 0) {
    TkSetLastError(kTkErrSaveTableFull);
    return -1;
  }
  MnSaveEntry& e = g_entries[h];
  e = MnSaveEntry{};
  e.kind = kMnSaveRepaint;
  e.rect = rect;
  return h;
}

void Repaint(MnSaveEntry& e, int dx, int dy) {
  GfxRect r = e.rect;
  GfxOffsetRect(&r, dx, dy);
  GfxFillRect(r, kGfxPatternBack);
  e = MnSaveEntry{};
}

enum class Op { kRestore, kRedraw };

void Put(int16_t handle, int dx, int dy, Op op) {
  MnSaveEntry* e = MnSaveEntryRef(handle);
  if (!e || e->kind == 0) return;
  GfxHideCursor();
  switch (e->kind) {
    case kMnSaveEms: op == Op::kRestore ? MnEmsRestore(handle, dx, dy) : void(MnEmsRedraw(handle, dx, dy)); break;
    case kMnSaveMemory: op == Op::kRestore ? ShTkMemRestore(handle, dx, dy) : void(ShTkMemRedraw(handle, dx, dy)); break;
    case kMnSaveDisk: op == Op::kRestore ? ShTkDiskRestore(handle, dx, dy) : void(ShTkDiskRedraw(handle, dx, dy)); break;
    case kMnSaveRepaint: Repaint(*e, dx, dy); break;
    default: break;
  }
  GfxShowCursor();
}

}  // namespace

uint16_t MnSetSaveOptions(uint16_t bits) { return g_options = bits; }
uint16_t MnGetSaveOptions() { return g_options; }
void MnSaveOptionsClear(uint16_t bits) { g_options = uint16_t(g_options & ~bits); }
void MnSaveOptionsSet(uint16_t bits) { g_options |= bits; }
void MnSetSaveUnder(int flag) { g_save_under = flag ? 1 : 0; }
int MnGetSaveUnder() { return g_save_under; }
void MnSetSaveBackEnds(uint16_t kinds) { g_back_ends = kinds; }
uint16_t MnGetSaveBackEnds() { return g_back_ends; }
void MnUseShellSaveBackEnds() {
  MnSetSaveBackEnds(kMnSaveMemory | kMnSaveEms | kMnSaveDisk | kMnSaveRepaint);
}

int16_t MnSaveSlotAlloc() {
  for (int i = 0; i < kMnSaveEntries; ++i)
    if (g_entries[i].kind == 0) return S(i);
  return -1;
}

void MnSaveSlotFree(int16_t handle) {
  if (handle >= 0 && handle < kMnSaveEntries) g_entries[handle] = MnSaveEntry{};
}

MnSaveEntry* MnSaveEntryRef(int handle) {
  handle = Reduce(handle);
  return handle >= 0 && handle < kMnSaveEntries ? &g_entries[handle] : nullptr;
}

const MnSaveEntry* MnSaveEntryAt(int handle) { return MnSaveEntryRef(handle); }

MnSaveEntry* MnSaveEntryOfKind(int handle, int16_t kind) {
  MnSaveEntry* e = MnSaveEntryRef(handle);
  if (!e || e->kind == 0) return nullptr;
  if (e->kind != kind) {
    TkSetLastError(kTkErrSaveWrongKind);
    return nullptr;
  }
  return e;
}

int16_t MnBandCount(const GfxRect& r) {
  int h = r.y2 - r.y1 + 1;
  if (h <= 0 || r.x2 < r.x1) return 0;
  for (int n = 1; n <= h; ++n) {
    GfxRect band = r;
    band.y2 = S(r.y1 + (h - 1) / n);
    if (GfxImageSize(band) < kMnBandImageLimit) {
      int rows = (h - 1) / n + 1;
      return S((h + rows - 1) / rows);  // bands of `rows` rows, the last one clipped
    }
  }
  return 0;
}

uint32_t MnPageSize() { return kMnPageSize; }

GfxRect MnBand(const GfxRect& r, int n, int i) {
  int d = (r.y2 - r.y1) / n;
  GfxRect band = r;
  band.y1 = S(r.y1 + i * (d + 1));
  band.y2 = S(band.y1 + d > r.y2 ? r.y2 : band.y1 + d);
  return band;
}

void MnPutBand(uint8_t* page, const GfxRect& band) {
  Put16(page + 8, uint16_t(band.x1));
  Put16(page + 10, uint16_t(band.y1));
  Put16(page + 12, uint16_t(band.x2));
  Put16(page + 14, uint16_t(band.y2));
  GfxImageRead(band, page + kMnPageImage);
}

void MnDrawBand(const uint8_t* page, int dx, int dy) {
  GfxImageWrite(page + kMnPageImage, int16_t(Get16(page + 8)) + dx, int16_t(Get16(page + 10)) + dy);
}

int16_t MnSaveArea(const GfxRect& rect) {
  int16_t h = -1;
  uint16_t use = uint16_t(g_options & g_back_ends);
  GfxProtectRect(rect);
  if ((use & kMnSaveEms) && EmsDetect()) h = MnEmsSave(rect);
  if (h < 0 && (use & kMnSaveMemory)) h = ShTkMemSave(rect);
  if (h < 0 && (use & kMnSaveDisk)) h = ShTkDiskSave(rect);
  if (h < 0 && (use & kMnSaveRepaint)) h = RepaintSave(rect);
  GfxProtectEnd();
  return h;
}

void MnRestoreArea(int16_t handle, int dx, int dy) { Put(handle, dx, dy, Op::kRestore); }
void MnRedrawArea(int16_t handle, int dx, int dy) { Put(handle, dx, dy, Op::kRedraw); }

void MnFreeArea(int16_t handle) {
  MnSaveEntry* e = MnSaveEntryRef(handle);
  if (!e) return;
  switch (e->kind) {
    case kMnSaveEms: MnEmsFree(handle); break;
    case kMnSaveMemory: ShTkMemFree(handle); break;
    case kMnSaveDisk: ShTkDiskFree(handle); break;
    case kMnSaveRepaint: *e = MnSaveEntry{}; break;
    default: break;
  }
}

void MnFreeAllAreas() {
  for (int i = 0; i < kMnSaveEntries; ++i) MnFreeArea(int16_t(i));
  ShTkSwapClose();
}
