// The ABIOS fixed-disk method of the Micro Channel build.
//
// Tables (one DOS block, built anew each time the method starts):
//   0000h  the common data area: word 0 = 1610h (offset of its data-pointer
//          area), word 2 = the last logical id handed out, from 8 x id the
//          far pointers to id's device block and function transfer table;
//          device blocks and tables laid out from 110h
//   1610h  the data-pointer area: a count word, then 6-byte entries (length,
//          32-bit physical address, turned into offset:segment at the end
//          of the build)
//   1800h  the system parameter table (32 bytes; INT 15h 04h)
//   1820h  the initialisation table (24-byte entries; INT 15h 05h)
//   1F80h  the request block (128 bytes)
// Logical ids are handed out from 2: device 00h (internal), 0Fh, then the
// fixed disk (secondary id 2, else 1, else 0), whose first id and id count
// are remembered. The ABIOS routines are entered as the hosted service
// calls them (docs/platform.md): DS the common data area, ES:DI the request
// block, the answer in the request's return code.
//
// A request: word 0 = 80h, word 2 = the disk's first id (plus the unit when
// the secondary id is 2, word 4 then 0; else word 4 = the unit), word 6 the
// function (1 parameters, 8 read, 9 write), word 0Ch = FFFFh; a transfer
// adds the buffer's physical address at 1Ah, the first block at 20h, the
// count at 2Ch and the byte 1 at 2Eh.
//
// Running it: the start routine; return code 0 done, 1 the interrupt
// finishes it, 2 wait the microseconds at 28h and call the interrupt
// routine, bit 15 a failure (2 for 80h, 4 for 10h, 6 for 40h, 8 for 04h,
// 0Ch otherwise), anything else failure 1. The interrupt handler (on the
// disk's vector) marks the interrupt, calls the interrupt routine until it
// stops asking to wait, ends the request in the disk layer (complete or
// failed: done bit 7), and sends the specific end of interrupt. Timed waits
// count toggles of port 61h bit 4 (15 us each) and end early once the done
// flag's bit 7 is set.
//
// The handler runs natively on the interrupted program's stack (the
// private stack of a real-mode driver is not needed here).
#include <cstring>

#include "platform/dos/dos_memory.h"
#include "platform/dos/dos_process.h"
#include "platform/machine/cpu.h"
#include "platform/machine/ports.h"
#include "play/disk_layer.h"
#include "play/disk_methods.h"
#include "play/play_pic.h"

namespace {

constexpr uint16_t kBlockParas = 0x200;  // 8 KB
constexpr uint16_t kCdaFirstWord = 0x1610;
constexpr uint16_t kLayoutStart = 0x110;
constexpr uint16_t kDataPointers = 0x1610;
constexpr uint16_t kParamsAt = 0x1800, kInitAt = 0x1820, kRequestAt = 0x1F80;
constexpr int kMaxEntries = (kRequestAt - kInitAt) / 24;
constexpr uint16_t kFirstLid = 2;
constexpr uint16_t kLastLid = kLayoutStart / 8 - 1;
constexpr uint16_t kFnParameters = 1, kFnRead = 8, kFnWrite = 9;
constexpr uint16_t kRcDone = 0, kRcInterrupt = 1, kRcWait = 2, kRcNotMine = 5;
constexpr uint8_t kDoneAbnormal = 0x80;

struct Abios {
  uint16_t seg = 0;  // the tables' DOS block
  bool present = false;
  uint16_t units = 0;
  uint16_t unit = 0;
  uint8_t secondary = 0;
  uint16_t disk_lid = 0, disk_ids = 0;
  uint8_t vector = 0;
  FarPtr previous;
  FarPtr thunk;
  bool hooked = false;
  // Set at interrupt time.
  bool seen = false, second = false, complete = false;
  uint8_t done = 0;
};
Abios g;

uint32_t Base() { return uint32_t(g.seg) * 16; }
uint32_t Request() { return Base() + kRequestAt; }

uint32_t Ftt(uint16_t lid) { return Linear(PeekFar(Base() + 8u * lid + 4)); }

// Calls routine `which` (0 start, 1 interrupt, 2 time-out) of the request's
// logical id; its return code.
uint16_t Routine(int which) {
  uint32_t ftt = Ftt(Peek16(Request() + 2));
  FarPtr fn = ftt ? PeekFar(ftt + 4u * uint32_t(which)) : FarPtr{};
  if (!ThunkCallable(fn)) return 0xC000;
  Regs r;
  r.ds = g.seg;
  r.es = uint16_t(Request() >> 4);
  r.di = uint16_t(Request() & 15);
  CallFar(fn, r);
  return Peek16(Request() + 0x0C);
}

// Waits `us` microseconds by the refresh toggle of port 61h; ends early
// when the request has ended abnormally.
void WaitMicroseconds(uint32_t us) {
  uint32_t toggles = us / 15 + 1;
  uint8_t last = In8(0x61) & 0x10;
  while (toggles > 0 && !(g.done & kDoneAbnormal)) {
    uint8_t now = In8(0x61) & 0x10;
    if (now != last) {
      last = now;
      --toggles;
    }
  }
}

void LogicalIdWords(uint16_t unit) {
  uint32_t rq = Request();
  Poke16(rq + 2, uint16_t(g.disk_lid + (g.secondary == 2 ? unit : 0)));
  Poke16(rq + 4, g.secondary == 2 ? 0 : unit);
}

void FillRequest(uint16_t function, uint16_t unit) {
  uint32_t rq = Request();
  ArenaFill(rq, 0, 128);
  Poke16(rq, 0x80);
  LogicalIdWords(unit);
  Poke16(rq + 6, function);
  Poke16(rq + 0x0C, 0xFFFF);
}

int FailureOf(uint16_t rc) {
  switch (rc & 0xFF) {
    case 0x80: return 2;
    case 0x10: return 4;
    case 0x40: return 6;
    case 0x04: return 8;
    default: return 0x0C;
  }
}

// Runs the request block: 0 done, kRcInterrupt pending on the interrupt,
// else the failure.
int Run() {
  g.done = 0;
  g.seen = g.second = g.complete = false;
  uint16_t rc = Routine(0);
  for (;;) {
    if (rc & 0x8000) return FailureOf(rc);
    if (rc == kRcDone) return 0;
    if (rc == kRcInterrupt) return -int(kRcInterrupt);
    if (rc != kRcWait) return 1;
    WaitMicroseconds(Peek32(Request() + 0x28));
    rc = Routine(1);
  }
}

void Interrupt(Regs&, void*) {
  if (g.seen) g.second = true;
  g.seen = true;
  g.done = 1;
  LogicalIdWords(g.unit);
  uint16_t rc = Routine(1);
  while (rc == kRcWait) {
    WaitMicroseconds(Peek32(Request() + 0x28));
    rc = Routine(1);
  }
  if (rc != kRcDone && rc != kRcWait && rc != kRcNotMine) {
    g.done = uint8_t(g.done | kDoneAbnormal);
    DiskComplete(kDiskBusyWhole, true);
  } else if (rc == kRcDone) {
    g.complete = true;
    DiskComplete(kDiskBusyWhole, false);
  }
  PlayPicEoi(g.vector);
}

int Transfer(uint16_t function, uint16_t unit, int32_t first, uint16_t count, uint32_t buffer) {
  if (!g.present || unit >= g.units) return -1;
  g.unit = unit;
  FillRequest(function, unit);
  uint32_t rq = Request();
  Poke32(rq + 0x1A, buffer);
  Poke16(rq + 0x20, uint16_t(first));
  Poke16(rq + 0x22, uint16_t(uint32_t(first) >> 16));
  Poke16(rq + 0x2C, count);
  Poke8(rq + 0x2E, 1);
  int rc = Run();
  if (rc == -int(kRcInterrupt)) return 0;
  DiskComplete(kDiskBusyWhole, rc != 0);  // no interrupt follows
  return rc;
}

// Hands out the logical ids of init entry `e` and calls its routine.
bool InitEntry(uint32_t e, uint16_t* lid, uint16_t* layout) {
  uint16_t ids = Peek16(e + 2), first = *lid;
  if (ids == 0 || first + ids - 1 > kLastLid) return false;
  for (uint16_t i = 0; i < ids; ++i, ++*lid) {
    uint32_t need = uint32_t(*layout) + Peek16(e + 4) + Peek16(e + 12);
    if (need > kDataPointers) return false;
    PokeFar(Base() + 8u * *lid, MakeFar(g.seg, *layout));
    *layout = uint16_t(*layout + Peek16(e + 4));
    PokeFar(Base() + 8u * *lid + 4, MakeFar(g.seg, *layout));
    *layout = uint16_t(*layout + Peek16(e + 12));
    Poke16(Base() + 2, *lid);
  }
  FarPtr init = PeekFar(e + 6);
  if (!ThunkCallable(init)) return false;
  Regs r;
  r.ds = g.seg;
  r.dx = first;
  r.cx = ids;
  CallFar(init, r);
  return r.ax == 0;
}

}  // namespace

bool DiskAbiosInSet() { return true; }

int DiskAbiosInit() {
  g.present = false;
  g.units = 0;
  if (!g.seg) {
    uint16_t largest = 0;
    if (DosAllocMem(kBlockParas, DosCurrentPsp(), &g.seg, &largest) != 0) {
      g.seg = 0;
      return 0;
    }
  }
  ArenaFill(Base(), 0, uint32_t(kBlockParas) * 16);
  Poke16(Base(), kCdaFirstWord);
  Regs r;
  r.set_ah(0x04);
  r.es = uint16_t(g.seg + kParamsAt / 16);
  r.di = 0;
  Int86(0x15, r);
  if (r.carry()) return 0;
  int entries = Peek16(Base() + kParamsAt + 0x1E);
  if (entries > kMaxEntries) entries = kMaxEntries;
  r = Regs();
  r.set_ah(0x05);
  r.es = uint16_t(g.seg + kInitAt / 16);
  r.di = 0;
  Int86(0x15, r);
  if (r.carry()) return 0;
  auto find = [&](uint16_t device, int secondary) -> int {
    for (int i = 0; i < entries; ++i) {
      uint32_t e = Base() + kInitAt + 24u * uint32_t(i);
      if (Peek16(e) == device && (secondary < 0 || Peek8(e + 16) == secondary)) return i;
    }
    return -1;
  };
  int disk = find(0x02, 2);
  if (disk < 0) disk = find(0x02, 1);
  if (disk < 0) disk = find(0x02, 0);
  int order[3] = {find(0x00, -1), find(0x0F, -1), disk};
  if (disk < 0) return 0;
  uint16_t lid = kFirstLid, layout = kLayoutStart;
  for (int k = 0; k < 3; ++k) {
    if (order[k] < 0) continue;
    uint32_t e = Base() + kInitAt + 24u * uint32_t(order[k]);
    uint16_t first = lid;
    if (!InitEntry(e, &lid, &layout)) return 0;
    if (k == 2) {
      g.disk_lid = first;
      g.disk_ids = uint16_t(lid - first);
      g.secondary = Peek8(e + 16);
    }
  }
  // Data pointers: physical addresses become offset:segment.
  uint32_t dp = Base() + kDataPointers;
  uint16_t pointers = Peek16(dp);
  for (uint16_t i = 0; i < pointers && 2u + 6u * (i + 1u) <= kParamsAt - kDataPointers; ++i) {
    uint32_t at = dp + 2 + 6u * i + 2;
    uint32_t phys = Peek32(at);
    PokeFar(at, MakeFar(uint16_t(phys / 16), uint16_t(phys % 16)));
  }
  g.present = true;
  // Unit parameters of the fixed disk, unit 0.
  FillRequest(kFnParameters, 0);
  if (Run() != 0) {
    g.present = false;
    return 0;
  }
  g.units = Peek16(Request() + 0x14);
  uint8_t level = Peek8(Request() + 0x10);
  g.vector = level >= 8 ? uint8_t(0x70 + (level - 8)) : uint8_t(0x08 + level);
  if (g.secondary == 2) g.units = g.disk_ids;
  return 1;
}

void DiskAbiosHook() {
  if (!g.present || g.hooked) return;
  Regs r;
  r.ax = uint16_t(0x3500 | g.vector);
  Int86(0x21, r);
  g.previous = r.esbx();
  g.thunk = ThunkLocal(Interrupt, nullptr);
  ThunkSetChain(g.thunk, g.previous);
  r = Regs();
  r.ax = uint16_t(0x2500 | g.vector);
  r.ds = g.thunk.seg;
  r.dx = g.thunk.off;
  Int86(0x21, r);
  g.hooked = true;
}

void DiskAbiosUnhook() {
  if (g.hooked) {
    Regs r;
    r.ax = uint16_t(0x2500 | g.vector);
    r.ds = g.previous.seg;
    r.dx = g.previous.off;
    Int86(0x21, r);
    ThunkFreeLocal(g.thunk);
    g.hooked = false;
  }
  if (g.seg) DosFreeMem(g.seg);
  g.seg = 0;
  g.present = false;
}

int DiskAbiosRead(uint16_t unit, int32_t first, uint16_t count, uint32_t buffer) {
  return Transfer(kFnRead, unit, first, count, buffer);
}

int DiskAbiosWrite(uint16_t unit, int32_t first, uint16_t count, uint32_t buffer) {
  return Transfer(kFnWrite, unit, first, count, buffer);
}

void DiskAbiosAbort() {
  if (!g.present) return;
  LogicalIdWords(g.unit);
  Routine(2);
  g.done = uint8_t(g.done | kDoneAbnormal);
}
