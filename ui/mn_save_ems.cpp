// The screen-save store's expanded-memory back end: one handle per save,
// one logical page per band, each band mapped through physical page 0.
//
// Invariants:
//   1. Every page of a save holds its own logical number in its first word;
//      a restore that finds another number stops (263).
//   2. A save that fails, and a restore that stops, free the handle and the
//      entry: no EMS page outlives its save.
//   3. Nobody may rely on physical page 0's mapping across a save, restore
//      or redraw.
#include "platform/machine/le.h"
#include "ui/ems_services.h"
#include "ui/mn_save_parts.h"
#include "ui/tk_error.h"

namespace {

FarPtr g_frame{};  // physical page 0; null until the first EMS save

uint16_t Fail(uint16_t code) {
  TkSetLastError(code);
  return code;
}

uint8_t* MapBand(int16_t handle, int i) {
  if (EmsMap(handle, 0, uint16_t(i)) != 0) return nullptr;
  return ArenaPtr(g_frame, kMnPageSize);
}

// Puts every band back; false (263) at a page that is not its own.
bool PutBands(const MnSaveEntry& e, int dx, int dy, int* drawn) {
  *drawn = 0;
  for (int i = 0; i < e.bands; ++i) {
    uint8_t* page = MapBand(e.ems_handle, i);
    if (!page || Get16(page) != uint16_t(i)) {
      TkSetLastError(kTkErrSaveEms);
      return false;
    }
    MnDrawBand(page, dx, dy);
    ++*drawn;
  }
  return true;
}

void Release(MnSaveEntry* e) {
  EmsFree(e->ems_handle);
  *e = MnSaveEntry{};
}

}  // namespace

uint16_t MnEmsSaveInit() {
  if (!EmsDetect()) return Fail(kTkErrNoEmsDriver);
  if (EmsStatus() != 0) return Fail(kTkErrSaveEms);
  int16_t handles = EmsHandleCount();
  if (EmsFreePages() < 4 || handles < 0 || handles == 255) return Fail(kTkErrEmsTooFewPages);
  FarPtr frame = EmsPagePtr(0);
  if (frame.IsNull()) return Fail(kTkErrSaveEms);
  g_frame = frame;
  return 0;
}

int16_t MnEmsSave(const GfxRect& rect) {
  if (g_frame.IsNull() && MnEmsSaveInit() != 0) return -1;
  int16_t h = MnSaveSlotAlloc();
  if (h < 0) {
    TkSetLastError(kTkErrSaveTableFull);
    return -1;
  }
  int16_t n = MnBandCount(rect);
  int16_t handle = n > 0 ? EmsAlloc(uint16_t(n)) : int16_t(-1);
  if (handle < 0) {
    TkSetLastError(kTkErrSaveEms);
    return -1;
  }
  for (int i = 0; i < n; ++i) {
    uint8_t* page = MapBand(handle, i);
    if (!page) {
      EmsFree(handle);
      TkSetLastError(kTkErrSaveEms);
      return -1;
    }
    Put16(page, uint16_t(i));
    MnPutBand(page, MnBand(rect, n, i));
  }
  MnSaveEntry* e = MnSaveEntryRef(h);
  *e = MnSaveEntry{};
  e->kind = kMnSaveEms;
  e->bands = n;
  e->ems_handle = handle;
  return h;
}

void MnEmsRestore(int16_t handle, int dx, int dy) {
  MnSaveEntry* e = MnSaveEntryOfKind(handle, kMnSaveEms);
  if (!e) return;
  int drawn;
  PutBands(*e, dx, dy, &drawn);
  Release(e);
}

int MnEmsRedraw(int16_t handle, int dx, int dy) {
  MnSaveEntry* e = MnSaveEntryOfKind(handle, kMnSaveEms);
  if (!e) return kTkErrSaveWrongKind;
  int drawn;
  return PutBands(*e, dx, dy, &drawn) ? drawn : kTkErrSaveEms;
}

void MnEmsFree(int16_t handle) {
  MnSaveEntry* e = MnSaveEntryOfKind(handle, kMnSaveEms);
  if (e) Release(e);
}
