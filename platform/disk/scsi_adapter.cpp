// SCSI host adapters with the mailbox interface: up to six, at base ports
// 130h, 134h, 230h, 234h, 330h, 334h. An adapter is present when machine.ini
// hangs a disk on one of its targets ([disks] scsiA.T); its interrupt line
// is [disks] scsiA.irq (default 11, 12, 15, 10, 9, 14 for adapters 0-5).
//
// Registers (base +):
//   0 read   status: 80h self-test, 40h diagnostic failure, 20h mailbox
//            initialisation required, 10h idle, 08h command/data out full,
//            04h data in full, 01h invalid command
//   0 write  control: 20h resets the interrupt flags (80h/40h reset)
//   1        write: command and parameter bytes; read: reply bytes
//   2 read   interrupt flags: 80h any, 04h host command complete,
//            01h incoming mailbox loaded
//
// Commands: 02h start (scan the outgoing mailboxes), 0Bh configuration
// (3 reply bytes: DMA channel bit, interrupt bit with IRQ 9 = bit 0, own
// id 7), 0Dh setup data (1 parameter: the reply length; reply byte 4 the
// mailbox count 4, bytes 5-7 the mailbox area's 24-bit big-endian address).
// Every other command sets 01h in the status and completes at once.
// Commands other than 02h complete with interrupt flags 84h when their last
// reply byte has been read.
//
// Mailbox area (placed by the adapter's firmware in the boot-time driver
// area below 1 MB): 4 outgoing, then 4 incoming mailboxes of 4 bytes:
// byte 0 status (outgoing 1 start; incoming 1 done, 4 done with error),
// bytes 1-3 the CCB's 24-bit big-endian physical address.
//
// CCB: byte 0 operation (0 or 3: initiator), byte 1 target << 5 | LUN,
// byte 2 command length, 4-6 data length, 7-9 data address (24-bit big-
// endian), 14 host adapter status (00h ok, 11h selection time-out: no such
// target, 12h data length wrong, 16h bad CCB operation), 15 target status
// (00h good, 02h check condition), command block from byte 18: READ(10) 28h,
// WRITE(10) 2Ah (byte 1 bit 2: erase bypass), ERASE(10) 2Ch; block address
// in command bytes 2-5, count in 7-8.
//
// Invariants:
//   1. Mailbox positions (next outgoing to scan, next incoming to load)
//      and the mailbox address live in the machine-state slot "disk.scsi",
//      so they carry over from program to program.
//   2. One completion per interrupt: a CCB that finishes while the
//      interrupt flags are set waits until the host writes 20h to control.
//   3. Transfers on one adapter run one after another (one bus): each
//      completes DiskTransferTime after the previous one or its start.
#include <cstdio>
#include <cstring>
#include <deque>
#include <vector>

#include "platform/disk/disk.h"
#include "platform/disk/disk_units.h"
#include "platform/machine/arena.h"
#include "platform/machine/clock.h"
#include "platform/machine/le.h"
#include "platform/machine/machine.h"
#include "platform/machine/pic.h"
#include "platform/machine/ports.h"

namespace {

constexpr uint16_t kBases[kScsiAdapters] = {0x130, 0x134, 0x230, 0x234, 0x330, 0x334};

// What survives from program to program.
struct ScsiPersist {
  Le32 mailboxes;   // physical address of the mailbox area
  uint8_t out_pos;  // next outgoing mailbox to scan
  uint8_t in_pos;   // next incoming mailbox to load
  uint8_t reserved[2];
};
static_assert(sizeof(ScsiPersist) == 8);

struct Completion {
  uint32_t ccb;
  uint8_t status;  // 1 ok, 4 error
};

struct Adapter {
  bool present = false;
  int index = 0;
  int irq = 11;
  uint8_t status = 0x10;
  uint8_t flags = 0;
  // Command in progress.
  uint8_t command = 0;
  int params_wanted = 0;
  std::vector<uint8_t> params;
  std::deque<uint8_t> reply;
  bool complete_after_reply = false;
  // Completions waiting for the interrupt to be reset.
  std::deque<Completion> done;
  uint64_t bus_free = 0;
  PortRange ports;
};

Adapter g_adapters[kScsiAdapters];
std::vector<EventId> g_events;

ScsiPersist* Persist(int i) {
  return ArenaAt<ScsiPersist>(MachineStateSlot("disk.scsi", sizeof(ScsiPersist) * kScsiAdapters) +
                              uint32_t(i) * sizeof(ScsiPersist));
}

uint32_t Get24(uint32_t at) { return uint32_t(Peek8(at)) << 16 | uint32_t(Peek8(at + 1)) << 8 | Peek8(at + 2); }
void Put24(uint32_t at, uint32_t v) {
  Poke8(at, uint8_t(v >> 16));
  Poke8(at + 1, uint8_t(v >> 8));
  Poke8(at + 2, uint8_t(v));
}

void RaiseFlags(Adapter& a, uint8_t flags) {
  a.flags = uint8_t(0x80 | flags);
  PicRaise(a.irq);
}

// Loads the next incoming mailbox with a waiting completion, if the
// interrupt is free.
void Deliver(Adapter& a) {
  if (a.flags != 0 || a.done.empty()) return;
  Completion c = a.done.front();
  a.done.pop_front();
  ScsiPersist* p = Persist(a.index);
  uint32_t mb = p->mailboxes + 16 + 4u * p->in_pos;
  Poke8(mb, c.status);
  Put24(mb + 1, c.ccb);
  p->in_pos = uint8_t((p->in_pos + 1) % 4);
  RaiseFlags(a, 0x01);
}

struct PendingCcb {
  bool used;
  int adapter;
  uint32_t ccb;
};
// Four mailboxes an adapter: at most 24 CCBs are in flight.
PendingCcb g_pending[4 * kScsiAdapters];

PendingCcb* NewPending(int adapter, uint32_t ccb) {
  for (PendingCcb& p : g_pending) {
    if (p.used) continue;
    p = PendingCcb{true, adapter, ccb};
    return &p;
  }
  MachineFault("SCSI adapter %d: more CCBs started than it has mailboxes", adapter);
}

void FinishCcb(void* ctx) {
  PendingCcb* pc = static_cast<PendingCcb*>(ctx);
  Adapter& a = g_adapters[pc->adapter];
  uint32_t ccb = pc->ccb;
  pc->used = false;
  MachineNoteProgress();
  uint8_t op = Peek8(ccb);
  uint8_t target = Peek8(ccb + 1) >> 5;
  uint32_t length = Get24(ccb + 4);
  uint32_t data = Get24(ccb + 7);
  uint32_t cdb = ccb + 18;
  uint8_t host_status = 0, target_status = 0;
  DiskUnit* d = DiskScsi(a.index, target);
  uint8_t cmd = Peek8(cdb);
  if (op != 0 && op != 3) {
    host_status = 0x16;
  } else if (!d || (Peek8(ccb + 1) & 7) != 0) {
    host_status = 0x11;
  } else if (cmd == 0x28 || cmd == 0x2A || cmd == 0x2C) {
    uint32_t block = Peek8(cdb + 2) << 24 | Get24(cdb + 3);
    uint32_t count = uint32_t(Peek8(cdb + 7)) << 8 | Peek8(cdb + 8);
    uint32_t size = d->img.geo.sector_size;
    if (cmd != 0x2C && length != count * size) {
      host_status = 0x12;
    } else if (cmd == 0x2C) {
      std::vector<uint8_t> zero(size, 0);
      for (uint32_t i = 0; i < count && target_status == 0; ++i) {
        if (DiskFaultCheck(d, true, block + i, 1, nullptr) != kDiskFaultNone ||
            DiskImageWrite(d->img, block + i, 1, zero.data()) != 0)
          target_status = 0x02;
      }
    } else if (DiskDma(d, cmd == 0x2A, block, count, data) != 0) {
      target_status = 0x02;
    }
  } else {
    target_status = 0x02;  // unsupported command: check condition
  }
  if (cmd == 0x28 || cmd == 0x2A || cmd == 0x2C) {
    char name[8];
    snprintf(name, sizeof name, "scsi%d", a.index);
    DiskTrace(name, target, cmd != 0x28, uint32_t(Peek8(cdb + 2)) << 24 | Get24(cdb + 3),
              uint32_t(Peek8(cdb + 7)) << 8 | Peek8(cdb + 8), unsigned(host_status) << 8 | target_status);
  }
  Poke8(ccb + 14, host_status);
  Poke8(ccb + 15, target_status);
  a.done.push_back(Completion{ccb, uint8_t(host_status || target_status ? 4 : 1)});
  Deliver(a);
}

// Command 02h: starts every outgoing mailbox marked 1, scanning all four
// round-robin from the current position, which moves past the last one
// started.
void StartMailboxes(Adapter& a) {
  ScsiPersist* p = Persist(a.index);
  std::vector<EventId> live;
  for (EventId e : g_events)
    if (ClockPending(e)) live.push_back(e);
  g_events.swap(live);
  uint8_t pos = p->out_pos;
  for (int n = 0; n < 4; ++n) {
    uint8_t i = uint8_t((pos + n) % 4);
    uint32_t mb = p->mailboxes + 4u * i;
    if (Peek8(mb) != 1) continue;
    uint32_t ccb = Get24(mb + 1);
    Poke8(mb, 0);
    p->out_pos = uint8_t((i + 1) % 4);
    uint32_t bytes = ArenaValid(ccb, 28) ? Get24(ccb + 4) : 0;
    uint64_t start = a.bus_free > ClockNow() ? a.bus_free : ClockNow();
    a.bus_free = start + DiskTransferTime(bytes);
    g_events.push_back(ClockSchedule(a.bus_free, FinishCcb, NewPending(a.index, ccb), "scsi.ccb"));
  }
}

void RunCommand(Adapter& a) {
  ScsiPersist* p = Persist(a.index);
  a.status = 0x10;
  switch (a.command) {
    case 0x02:
      StartMailboxes(a);
      return;  // no command-complete interrupt
    case 0x0B:
      a.reply = {0x00, uint8_t(a.irq >= 9 ? 1 << (a.irq - 9) : 0), 0x07};
      break;
    case 0x0D: {
      uint8_t setup[16] = {};
      setup[4] = 4;
      setup[5] = uint8_t(p->mailboxes >> 16);
      setup[6] = uint8_t(p->mailboxes >> 8);
      setup[7] = uint8_t(p->mailboxes);
      uint8_t n = a.params.empty() ? 0 : a.params[0];
      for (uint8_t i = 0; i < n; ++i) a.reply.push_back(i < sizeof(setup) ? setup[i] : 0);
      break;
    }
  }
  if (a.reply.empty()) {
    RaiseFlags(a, 0x04);
  } else {
    a.status = 0x04;
    a.complete_after_reply = true;
  }
}

void CommandByte(Adapter& a, uint8_t v) {
  if (a.params_wanted > 0) {
    a.params.push_back(v);
    if (--a.params_wanted == 0) RunCommand(a);
    return;
  }
  a.command = v;
  a.params.clear();
  a.reply.clear();
  switch (v) {
    case 0x02:
    case 0x0B:
      RunCommand(a);
      return;
    case 0x0D:
      a.params_wanted = 1;
      a.status = 0x00;  // busy taking the parameter
      return;
    default:
      a.status = 0x10 | 0x01;
      RaiseFlags(a, 0x04);
      return;
  }
}

uint8_t ReplyByte(Adapter& a) {
  if (a.reply.empty()) return 0;
  uint8_t v = a.reply.front();
  a.reply.pop_front();
  if (a.reply.empty()) {
    a.status = 0x10;
    if (a.complete_after_reply) {
      a.complete_after_reply = false;
      RaiseFlags(a, 0x04);
    }
  }
  return v;
}

uint8_t In8(void* ctx, uint16_t port) {
  Adapter& a = *static_cast<Adapter*>(ctx);
  switch (port - kBases[a.index]) {
    case 0: return a.status;
    case 1: return ReplyByte(a);
    case 2: return a.flags;
    default: return 0xFF;
  }
}

void Out8(void* ctx, uint16_t port, uint8_t v) {
  Adapter& a = *static_cast<Adapter*>(ctx);
  switch (port - kBases[a.index]) {
    case 0:
      if (v & 0xC0) {  // reset: back to idle, nothing pending
        a.status = 0x10;
        a.params_wanted = 0;
        a.reply.clear();
        a.done.clear();
        a.flags = 0;
        PicLower(a.irq);
        return;
      }
      if (v & 0x20) {
        a.flags = 0;
        Deliver(a);
      }
      return;
    case 1:
      CommandByte(a, v);
      return;
    default:
      return;
  }
}

}  // namespace

void ScsiAdaptersBoot() {
  uint16_t seg = MachineDriverSegment("scsi.mailboxes", 32 * kScsiAdapters);
  for (int i = 0; i < kScsiAdapters; ++i) {
    ScsiPersist* p = Persist(i);
    p->mailboxes = uint32_t(seg) * 16 + 32u * i;
    p->out_pos = 0;
    p->in_pos = 0;
    ArenaFill(p->mailboxes, 0, 32);
  }
}

void ScsiAdaptersAttach() {
  for (int i = 0; i < kScsiAdapters; ++i) {
    Adapter& a = g_adapters[i];
    a = Adapter();
    a.index = i;
    for (int t = 0; t < kScsiTargets; ++t)
      if (DiskScsi(i, t)) a.present = true;
    if (!a.present) continue;
    a.irq = DiskScsiIrq(i);
    PortHandlers h;
    h.in8 = In8;
    h.out8 = Out8;
    h.ctx = &a;
    a.ports = PortRange(kBases[i], uint16_t(kBases[i] + 3), h, "scsi-adapter");
  }
}

void ScsiAdaptersDetach() {
  for (EventId e : g_events)
    if (ClockPending(e)) ClockCancel(e);
  g_events.clear();
  for (PendingCcb& p : g_pending) p.used = false;
  for (Adapter& a : g_adapters) a.ports = PortRange();
}
