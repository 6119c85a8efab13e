// The Micro Channel ABIOS fixed-disk service: INT 15h AH=04h builds the
// system parameter table, AH=05h the initialisation table; the routines
// those tables name are persistent thunks.
//
// Initialisation table (24-byte entries, in this order; logical ids are
// handed out from 2, so the fixed disk gets id 4):
//   device 00h (ABIOS internal, 1 id), device 0Fh (1 id), device 02h (the
//   fixed disk, secondary id 2: one logical id per unit of [disks] abiosN).
//   offset size field
//   0      2    device id            2   2  number of logical ids
//   4      2    device block length  6   4  initialisation routine
//   10     2    request block length 12  2  function transfer table length
//   14     2    data pointers length 16  1  secondary device id
//   17     1    revision             18  6  reserved
//
// Calling convention of every routine (CallFar with a register block):
//   init:       DS = common data area segment, DX = first logical id,
//               CX = logical-id count; returns AX = 0 (or non-zero: failed).
//               It fills the device block and function transfer table that
//               the common data area names for each id (far pointers at
//               8 x id and 8 x id + 4).
//   start, interrupt, time-out: DS = common data area segment, ES:DI = the
//               request block; the result is the request's return code
//               (word 0Ch): 0 done, 1 stage on interrupt, 2 wait the
//               microseconds at 28h then call the interrupt routine, 5 not
//               this device's interrupt, bit 15 set an error (8004h record
//               not found, 8010h bad data, 8040h write fault, 8080h not
//               ready, C000h bad function or unit).
//
// Device block of the disk (32 bytes): 0 length, 2 revision, 3 secondary
// id, 4 logical id, 6 device id, 8 unit, 0Ah result waiting for the
// interrupt routine, 0Ch 1 while a request runs, 2 once it has ended.
// Function transfer table: start, interrupt, time-out routines, function
// count 10, then 10 function pointers.
//
// Request block: 2 logical id, 4 unit, 6 function (1 parameters, 8 read,
// 9 write), 0Ch return code, 10h interrupt level (function 1), 14h unit
// count (function 1), 1Ah buffer physical address, 20h first block, 28h
// wait time, 2Ch block count.
#include <cstring>

#include "platform/disk/disk.h"
#include "platform/disk/disk_units.h"
#include "platform/machine/arena.h"
#include "platform/machine/clock.h"
#include "platform/machine/le.h"
#include "platform/machine/machine.h"
#include "platform/machine/pic.h"

namespace {

constexpr int kIrq = 14;
constexpr uint16_t kRcDone = 0, kRcStage = 1, kRcWait = 2, kRcNotMine = 5;
constexpr uint16_t kRcNotFound = 0x8004, kRcBadData = 0x8010, kRcWriteFault = 0x8040, kRcNotReady = 0x8080,
                   kRcBadRequest = 0xC000;
constexpr uint16_t kDiskBlockLen = 32, kSmallBlockLen = 16, kDiskFunctions = 10;
constexpr uint16_t kDiskFttLen = 16 + 4 * kDiskFunctions;

// A far pointer inside a packed record.
struct LeFar {
  Le16 off;
  Le16 seg;
  LeFar& operator=(FarPtr p) {
    off = p.off;
    seg = p.seg;
    return *this;
  }
};
static_assert(sizeof(LeFar) == 4);

struct InitEntry {
  Le16 device_id;
  Le16 ids;
  Le16 block_len;
  LeFar init;
  Le16 request_len;
  Le16 ftt_len;
  Le16 data_len;
  uint8_t secondary;
  uint8_t revision;
  uint8_t reserved[6];
};
static_assert(sizeof(InitEntry) == 24);

struct SysParams {
  LeFar common_start;
  LeFar common_interrupt;
  LeFar common_timeout;
  Le16 stack;
  uint8_t reserved[16];
  Le16 entries;
};
static_assert(sizeof(SysParams) == 32);

struct DiskBlock {
  Le16 length;
  uint8_t revision;
  uint8_t secondary;
  Le16 lid;
  Le16 device;
  Le16 unit;
  Le16 result;
  Le16 state;
  uint8_t reserved[18];
};
static_assert(sizeof(DiskBlock) == kDiskBlockLen);

struct Ftt {
  LeFar start;
  LeFar interrupt;
  LeFar timeout;
  Le16 functions;
  Le16 reserved;
};
static_assert(sizeof(Ftt) == 16);

int UnitCount() {
  int n = 0;
  while (n < kAbiosUnits && DiskAbios(n)) ++n;
  return n;
}

uint32_t BlockOf(uint16_t anchor_seg, uint16_t lid) { return Linear(PeekFar(uint32_t(anchor_seg) * 16 + 8u * lid)); }
uint32_t FttOf(uint16_t anchor_seg, uint16_t lid) {
  return Linear(PeekFar(uint32_t(anchor_seg) * 16 + 8u * lid + 4));
}

// A request waiting for its modelled completion.
struct Pending {
  bool used = false;
  uint32_t block = 0;    // the device block
  uint32_t request = 0;
  EventId event = 0;
};
Pending g_pending[kAbiosUnits];

void Complete(void* ctx) {
  Pending* p = static_cast<Pending*>(ctx);
  p->used = false;
  MachineNoteProgress();
  DiskBlock* db = ArenaAt<DiskBlock>(p->block);
  uint32_t rq = p->request;
  DiskUnit* d = DiskAbios(db->unit);
  uint16_t fn = Peek16(rq + 6);
  uint16_t result = kRcDone, code = 0;
  uint32_t block = Peek32(rq + 0x20);
  uint16_t count = Peek16(rq + 0x2C);
  DiskFaultKind k = DiskFaultCheck(d, fn == 9, block, count, &code);
  if (k == kDiskFaultCode) {
    result = code;
  } else if (k == kDiskFaultNotReady) {
    result = kRcNotReady;
  } else if (k != kDiskFaultNone) {
    result = fn == 9 ? kRcWriteFault : kRcBadData;
  } else {
    int rc = DiskDma(d, fn == 9, block, count, Peek32(rq + 0x1A));
    if (rc != 0) result = rc == -1 ? kRcNotFound : (fn == 9 ? kRcWriteFault : kRcBadData);
  }
  DiskTrace("abios", db->unit, fn == 9, block, count, result);
  db->result = result;
  db->state = 2;
  PicRaise(kIrq);
}

void DiskStart(Regs& r, void*) {
  uint32_t rq = Linear(r.esdi());
  uint16_t lid = Peek16(rq + 2);
  uint32_t blk = BlockOf(r.ds, lid);
  DiskBlock* db = ArenaAt<DiskBlock>(blk);
  uint16_t unit = uint16_t(db->unit + Peek16(rq + 4));
  uint16_t fn = Peek16(rq + 6);
  DiskUnit* d = DiskAbios(unit);
  if (!d || db->device != 0x02) {
    Poke16(rq + 0x0C, kRcBadRequest);
    return;
  }
  if (fn == 1) {
    Poke8(rq + 0x10, kIrq);
    Poke8(rq + 0x11, 0xFF);  // no arbitration level
    Poke16(rq + 0x12, 0);
    Poke16(rq + 0x14, uint16_t(UnitCount()));
    Poke32(rq + 0x16, GeometrySectors(d->img.geo));
    Poke16(rq + 0x0C, kRcDone);
    return;
  }
  if (fn != 8 && fn != 9) {
    Poke16(rq + 0x0C, kRcBadRequest);
    return;
  }
  uint32_t block = Peek32(rq + 0x20);
  uint16_t count = Peek16(rq + 0x2C);
  if (count == 0 || block >= GeometrySectors(d->img.geo) || count > GeometrySectors(d->img.geo) - block) {
    Poke16(rq + 0x0C, kRcNotFound);
    return;
  }
  Pending* p = nullptr;
  for (Pending& q : g_pending)
    if (!q.used) p = &q;
  if (!p || db->state == 1) {
    Poke16(rq + 0x0C, kRcBadRequest);
    return;
  }
  p->used = true;
  p->block = blk;
  p->request = rq;
  db->state = 1;
  db->unit = unit;
  p->event = ClockSchedule(ClockNow() + DiskTransferTime(uint32_t(count) * d->img.geo.sector_size), Complete, p,
                           "abios.disk");
  Poke16(rq + 0x0C, kRcStage);
}

void DiskInterrupt(Regs& r, void*) {
  uint32_t rq = Linear(r.esdi());
  DiskBlock* db = ArenaAt<DiskBlock>(BlockOf(r.ds, Peek16(rq + 2)));
  if (db->state != 2) {
    Poke16(rq + 0x0C, kRcNotMine);
    return;
  }
  uint16_t result = db->result;
  if (result == kRcWait) {
    // Asked to wait first: the next call finishes.
    Poke32(rq + 0x28, 100);
    db->result = kRcDone;
    Poke16(rq + 0x0C, kRcWait);
    return;
  }
  db->state = 0;
  Poke16(rq + 0x0C, result);
}

void DiskTimeout(Regs& r, void*) {
  uint32_t rq = Linear(r.esdi());
  uint32_t blk = BlockOf(r.ds, Peek16(rq + 2));
  for (Pending& p : g_pending) {
    if (p.used && p.block == blk) {
      if (ClockPending(p.event)) ClockCancel(p.event);
      p.used = false;
    }
  }
  ArenaAt<DiskBlock>(blk)->state = 0;
  Poke16(rq + 0x0C, kRcNotReady);
}

void NullRoutine(Regs& r, void*) { Poke16(Linear(r.esdi()) + 0x0C, kRcDone); }

void FillFtt(uint32_t ftt, ThunkId start, ThunkId interrupt, ThunkId timeout, uint16_t functions) {
  Ftt* t = ArenaAt<Ftt>(ftt);
  t->start = ThunkPersistent(start);
  t->interrupt = ThunkPersistent(interrupt);
  t->timeout = ThunkPersistent(timeout);
  t->functions = functions;
  t->reserved = 0;
  for (uint16_t i = 0; i < functions; ++i) PokeFar(ftt + 16 + 4u * i, ThunkPersistent(start));
}

void DiskInit(Regs& r, void*) {
  uint16_t first = r.dx, count = r.cx;
  for (uint16_t i = 0; i < count; ++i) {
    uint16_t lid = uint16_t(first + i);
    uint32_t blk = BlockOf(r.ds, lid), ftt = FttOf(r.ds, lid);
    if (blk == 0 || ftt == 0) {
      r.ax = 1;
      return;
    }
    ArenaFill(blk, 0, kDiskBlockLen);
    DiskBlock* db = ArenaAt<DiskBlock>(blk);
    db->length = kDiskBlockLen;
    db->revision = 1;
    db->secondary = 2;
    db->lid = lid;
    db->device = 0x02;
    db->unit = i;
    FillFtt(ftt, kThunkAbiosDiskStart, kThunkAbiosDiskInterrupt, kThunkAbiosDiskTimeout, kDiskFunctions);
  }
  r.ax = 0;
}

void InternalInit(Regs& r, void*) {
  for (uint16_t i = 0; i < r.cx; ++i) {
    uint16_t lid = uint16_t(r.dx + i);
    uint32_t blk = BlockOf(r.ds, lid), ftt = FttOf(r.ds, lid);
    if (blk == 0 || ftt == 0) {
      r.ax = 1;
      return;
    }
    ArenaFill(blk, 0, kSmallBlockLen);
    Poke16(blk, kSmallBlockLen);
    Poke16(blk + 4, lid);
    FillFtt(ftt, kThunkAbiosNullRoutine, kThunkAbiosNullRoutine, kThunkAbiosNullRoutine, 0);
  }
  r.ax = 0;
}

// The common entries of the parameter table: find the routine through the
// request's logical id.
void CommonCall(Regs& r, int which) {
  uint32_t ftt = FttOf(r.ds, Peek16(Linear(r.esdi()) + 2));
  if (ftt == 0) {
    Poke16(Linear(r.esdi()) + 0x0C, kRcBadRequest);
    return;
  }
  CallFar(PeekFar(ftt + 4u * uint32_t(which)), r);
}
void CommonStart(Regs& r, void*) { CommonCall(r, 0); }
void CommonInterrupt(Regs& r, void*) { CommonCall(r, 1); }
void CommonTimeout(Regs& r, void*) { CommonCall(r, 2); }

uint32_t PrevSlot() { return MachineStateSlot("disk.int15-prev", 4); }

void Int15(Regs& r, void*) {
  uint8_t ah = r.ah();
  if (ah != 0x04 && ah != 0x05) {
    FarPtr prev = PeekFar(PrevSlot());
    if (!prev.IsNull()) return CallFar(prev, r);
    r.set_ah(0x86);
    r.set_carry(true);
    return;
  }
  int units = UnitCount();
  if (units == 0) {
    r.set_ah(0x86);
    r.set_carry(true);
    return;
  }
  uint32_t at = Linear(r.esdi());
  if (ah == 0x04) {
    ArenaFill(at, 0, sizeof(SysParams));
    SysParams* sp = ArenaAt<SysParams>(at);
    sp->common_start = ThunkPersistent(kThunkAbiosCommonStart);
    sp->common_interrupt = ThunkPersistent(kThunkAbiosCommonInterrupt);
    sp->common_timeout = ThunkPersistent(kThunkAbiosCommonTimeout);
    sp->stack = 0x100;
    sp->entries = 3;
  } else {
    const struct {
      uint16_t device, ids, block, request, ftt;
      uint8_t secondary;
      ThunkId init;
    } devices[3] = {
        {0x00, 1, kSmallBlockLen, 128, 16, 0, kThunkAbiosInternalInit},
        {0x0F, 1, kSmallBlockLen, 128, 16, 0, kThunkAbiosInternalInit},
        {0x02, uint16_t(units), kDiskBlockLen, 128, kDiskFttLen, 2, kThunkAbiosDiskInit},
    };
    for (int i = 0; i < 3; ++i) {
      uint32_t e = at + 24u * uint32_t(i);
      ArenaFill(e, 0, 24);
      InitEntry* ie = ArenaAt<InitEntry>(e);
      ie->device_id = devices[i].device;
      ie->ids = devices[i].ids;
      ie->block_len = devices[i].block;
      ie->init = ThunkPersistent(devices[i].init);
      ie->request_len = devices[i].request;
      ie->ftt_len = devices[i].ftt;
      ie->data_len = 0;
      ie->secondary = devices[i].secondary;
      ie->revision = 1;
    }
  }
  r.set_ah(0);
  r.set_carry(false);
}

}  // namespace

void AbiosRegister() {
  RegisterHandler(kThunkDiskInt15, "disk.int15-abios", Int15);
  RegisterHandler(kThunkAbiosDiskInit, "abios.disk-init", DiskInit);
  RegisterHandler(kThunkAbiosDiskStart, "abios.disk-start", DiskStart);
  RegisterHandler(kThunkAbiosDiskInterrupt, "abios.disk-interrupt", DiskInterrupt);
  RegisterHandler(kThunkAbiosDiskTimeout, "abios.disk-timeout", DiskTimeout);
  RegisterHandler(kThunkAbiosInternalInit, "abios.internal-init", InternalInit);
  RegisterHandler(kThunkAbiosNullRoutine, "abios.null", NullRoutine);
  RegisterHandler(kThunkAbiosCommonStart, "abios.common-start", CommonStart);
  RegisterHandler(kThunkAbiosCommonInterrupt, "abios.common-interrupt", CommonInterrupt);
  RegisterHandler(kThunkAbiosCommonTimeout, "abios.common-timeout", CommonTimeout);
}

void AbiosBoot() {
  PokeFar(PrevSlot(), GetVector(0x15));
  SetVector(0x15, ThunkPersistent(kThunkDiskInt15));
}

void AbiosDetach() {
  for (Pending& p : g_pending) {
    if (p.used && ClockPending(p.event)) ClockCancel(p.event);
    p.used = false;
  }
}
