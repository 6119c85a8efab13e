// Expanded memory for the tasks: one handle with every page that was free
// at set-up, up to four usable physical pages of the frame, and each
// task's own logical page in each of them, put back when it is dispatched.
//
// Definitions:
//   usable pages   physical pages first .. first + count - 1 of the frame
//                  (VEMS chooses them); index i of a call means physical
//                  page first + i.
//   mapping table  the logical page shown now in each usable page (-1 none).
#include <cstdio>
#include <cstring>

#include "board/rtx/rtx_internal.h"
#include "qvf/std_env.h"
#include "qvf/std_err.h"

namespace {

Regs Ems(uint16_t ax, uint16_t bx = 0, uint16_t dx = 0) { return RtxInt(0x67, ax, bx, 0, dx); }

// Maps logical page `logical` into usable page `index`; 0 or the driver's
// status byte.
uint8_t MapPage(int index, int16_t logical) {
  Regs r = Ems(uint16_t(0x4400 | uint8_t(g_rtx.ems_first + index)), uint16_t(logical), g_rtx.ems_handle);
  return r.ah();
}

int16_t Failed(uint8_t status, uint16_t* driver_status) {
  if (driver_status) *driver_status = status;
  return StdErrLog(kRtxEmsError);
}

}  // namespace

int16_t RtxEmsSetup(uint16_t* pages, uint16_t* driver_status) {
  RtxStackCheck(__builtin_return_address(0));
  if (g_rtx.ems_setup) return StdErrLog(kRtxBusy);
  g_rtx.ems_setup = true;
  Regs v;
  v.ax = 0x3567;
  Int86(0x21, v);
  char name[8];
  ArenaRead(uint32_t(v.es) * 16 + 10, name, sizeof name);
  if (std::memcmp(name, "EMMXXXX0", 8) != 0) return StdErrLog(kRtxNotThere);
  Regs st = Ems(0x4000);
  if (st.ah()) return Failed(st.ah(), driver_status);
  // The frame: the physical pages 0, 1, 2, ... that follow one another.
  RtxDosBlock table(64 * 4);
  if (!table.at) return StdErrLog(kRtxNoMemory);
  Regs t;
  t.ax = 0x5800;
  t.es = table.seg;
  t.di = 0;
  Int86(0x67, t);
  if (t.ah()) return Failed(t.ah(), driver_status);
  int found = 0;
  uint16_t frame = 0, prev = 0;
  for (int i = 0; i < t.cx && i < 64 && found < 4; ++i) {
    uint16_t seg = Peek16(table.at + uint32_t(4 * i)), page = Peek16(table.at + uint32_t(4 * i + 2));
    if (page == found && (found == 0 || seg == uint16_t(prev + 0x400))) {
      if (found == 0) frame = seg;
      prev = seg;
      ++found;
    } else if (found > 0) {
      break;
    }
  }
  int first = 0, last = 3;
  if (const char* vems = StdGetEnv("VEMS")) {
    sscanf(vems, "%d", &first);
    if (const char* comma = std::strchr(vems, ',')) sscanf(comma + 1, "%d", &last);
    if (first < 0) first = 0;
  }
  if (last > found - 1) last = found - 1;
  if (last < first) return StdErrLog(kRtxNotThere);
  g_rtx.ems_first = first;
  g_rtx.ems_count = last - first + 1;
  g_rtx.ems_segment = uint16_t(frame + 0x400 * first);
  Regs f = Ems(0x4200);
  if (f.ah()) return Failed(f.ah(), driver_status);
  if (f.bx < 1) {
    *pages = 0;
    return 0;
  }
  Regs a = Ems(0x4300, f.bx);
  if (a.ah()) return Failed(a.ah(), driver_status);
  g_rtx.ems_handle = a.dx;
  g_rtx.ems_pages = f.bx;
  g_rtx.ems_in_use = true;
  *pages = f.bx;
  return 0;
}

void RtxEmsCall(RtxEmsRegs* regs) {
  RtxStackCheck(__builtin_return_address(0));
  Regs r;
  r.ax = regs->ax;
  r.bx = regs->bx;
  r.dx = regs->dx;
  r.di = regs->di;
  r.si = regs->si;
  if (r.ah() >= 0x4D) r.es = regs->es;
  if (r.ah() == 0x4E) r.ds = regs->ds;
  Int86(0x67, r);
  r.set_al(0);
  regs->ax = r.ax;
  regs->bx = r.bx;
  regs->dx = r.dx;
  regs->di = r.di;
  regs->es = r.es;
}

int16_t RtxEmsMap(int index, int logical, int16_t* previous, uint16_t* driver_status) {
  RtxStackCheck(__builtin_return_address(0));
  if (index < 0 || index >= g_rtx.ems_count || logical < -1) return StdErrLog(kRtxBadArgument);
  RtxTask* t = g_rtx.current;
  RtxLock();
  if (previous) *previous = g_rtx.ems_table[index];
  int16_t rc = 0;
  if (logical == -1) {
    // The page stays shown; the task only stops getting it back.
    if (t) t->ems[index] = -1;
  } else if (!g_rtx.ems_in_use) {
    rc = kRtxNotThere;
  } else if (logical >= g_rtx.ems_pages) {
    rc = kRtxBadArgument;
  } else if (uint8_t st = MapPage(index, int16_t(logical))) {
    if (t) t->ems[index] = -1;
    if (driver_status) *driver_status = st;
    rc = kRtxEmsError;
  } else {
    if (t) t->ems[index] = int16_t(logical);
    g_rtx.ems_table[index] = int16_t(logical);
  }
  RtxUnlock();
  return rc ? StdErrLog(rc) : 0;
}

void RtxEmsRestore(RtxTask* t) {
  if (!g_rtx.ems_in_use) return;
  for (int j = 0; j < g_rtx.ems_count; ++j) {
    if (t->ems[j] == -1 || t->ems[j] == g_rtx.ems_table[j]) continue;
    if (MapPage(j, t->ems[j]) == 0) g_rtx.ems_table[j] = t->ems[j];
  }
}

int16_t RtxEmsSetTable(const int16_t* table) {
  if (!g_rtx.ems_in_use) return StdErrLog(kRtxEmsError);
  for (int i = 0; i < g_rtx.ems_count; ++i) {
    g_rtx.ems_table[i] = table[i];
    MapPage(i, table[i]);
  }
  return 0;
}

int16_t RtxEmsRelease() {
  bool failed = false;
  if (g_rtx.ems_in_use) failed = Ems(0x4500, 0, g_rtx.ems_handle).ah() != 0;
  g_rtx.ems_in_use = false;
  g_rtx.ems_setup = false;
  return failed ? kRtxEmsError : 0;
}
