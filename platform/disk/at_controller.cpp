// The AT task-file disk controller: drives 0 and 1 at ports 1F0h-1F7h and
// 3F6h, interrupt on IRQ 14.
//
// Registers:
//   1F0h  data, 16-bit (string I/O): one sector is sector size / 2 words
//   1F1h  read: error (04h aborted, 10h sector not found, 40h uncorrectable)
//         write: precompensation
//   1F2h  sector count (0 = 256)   1F3h sector number (1-based)
//   1F4h  cylinder low             1F5h cylinder high
//   1F6h  drive and head: A0h | drive << 4 | head
//   1F7h  read: status (acknowledges the interrupt); write: command
//   3F6h  write: device control (bit 1 nIEN: no interrupts, bit 2 SRST);
//         read: the status without acknowledging
// Status: 80h BSY, 40h DRDY, 20h DWF, 10h DSC, 08h DRQ, 01h ERR.
//
// States (AtState.phase):
//   idle          status DRDY|DSC (50h) for a present drive, 00h otherwise
//   seeking       BSY; an event after the modelled latency (first sector)
//                 or the rate (next sectors) makes the sector ready
//   read_ready    DRQ; the host takes the sector's words; after the last
//                 one: BSY until the next sector, or idle after the last
//   write_wait    DRQ (right after command 30h, and after each written
//                 sector while more remain); after the last word: BSY, an
//                 event writes the sector and raises IRQ 14
// Errors end the transfer with DRDY|ERR (41h, read, and an address outside
// the geometry; no DSC so that a driver stops), DRDY|DWF|ERR (61h, write)
// or ERR alone (drive not ready), raising IRQ 14. Commands other than
// 20h/30h are aborted (51h, error 04h).
//
// Invariants:
//   1. At most one event is pending (AtState.event).
//   2. IRQ 14 is raised once per sector ready (read), per sector written
//      (write) and per error, unless nIEN is set; reading 1F7h lowers a
//      request not yet delivered.
//   3. During a read, the interrupt of the next sector is held until the
//      host has read the status after taking the previous sector's data
//      (the acknowledgement of one sector never swallows the next one's
//      interrupt, however fast the modelled disk is).
#include <cstring>
#include <vector>

#include "platform/disk/disk.h"
#include "platform/disk/disk_units.h"
#include "platform/machine/clock.h"
#include "platform/machine/machine.h"
#include "platform/machine/pic.h"
#include "platform/machine/ports.h"

namespace {

constexpr int kIrq = 14;
constexpr uint8_t kBsy = 0x80, kDrdy = 0x40, kDwf = 0x20, kDsc = 0x10, kDrq = 0x08, kErr = 0x01;

enum class Phase { kIdle, kSeeking, kReadReady, kWriteWait, kWriting };

struct AtState {
  uint8_t regs[8] = {};  // 1F0h-1F7h as last written (index = port - 1F0h)
  uint8_t status = 0;
  uint8_t error = 0;
  uint8_t control = 0;
  Phase phase = Phase::kIdle;
  bool write = false;
  uint32_t lba = 0;
  uint32_t remaining = 0;
  std::vector<uint8_t> buf;
  uint32_t word = 0;        // next word of the sector buffer
  EventId event = 0;
  DiskUnit* disk = nullptr;
  bool status_seen = true;  // the host read 1F7h since the last data phase
  bool held = false;        // an interrupt waits for that read
};

AtState g_at;
PortRange g_ports_main, g_ports_ctl;

DiskUnit* Selected() { return DiskAt((g_at.regs[6] >> 4) & 1); }

uint8_t IdleStatus() { return Selected() ? uint8_t(kDrdy | kDsc) : uint8_t(0); }

void Interrupt() {
  if (!(g_at.control & 0x02)) PicRaise(kIrq);
}

void Cancel() {
  if (g_at.event && ClockPending(g_at.event)) ClockCancel(g_at.event);
  g_at.event = 0;
}

void Fail(uint8_t status, uint8_t error) {
  g_at.phase = Phase::kIdle;
  g_at.remaining = 0;
  g_at.status = status;
  g_at.error = error;
  if (g_at.status_seen)
    Interrupt();
  else
    g_at.held = true;
}

// Maps an injected fault or a range error to the ending status.
void FailFrom(int dma, bool write) {
  if (dma == kDiskFaultNotReady) return Fail(kErr, 0x04);
  if (dma == -1) return Fail(uint8_t(kDrdy | kErr), 0x10);
  if (write) return Fail(uint8_t(kDrdy | kDwf | kErr), 0x04);
  Fail(uint8_t(kDrdy | kErr), 0x40);
}

void SectorEvent(void*);

void Schedule(uint64_t delay) {
  g_at.event = ClockSchedule(ClockNow() + delay, SectorEvent, nullptr, "at.sector");
}

int SectorIo(bool write) {
  DiskUnit* d = g_at.disk;
  uint32_t n = d->img.geo.sector_size;
  if (g_at.lba >= GeometrySectors(d->img.geo)) return -1;
  if (DiskFaultKind k = DiskFaultCheck(d, write, g_at.lba, 1, nullptr)) return k;
  g_at.buf.resize(n);
  int rc = write ? DiskImageWrite(d->img, g_at.lba, 1, g_at.buf.data()) : DiskImageRead(d->img, g_at.lba, 1, g_at.buf.data());
  DiskTrace("at", g_at.disk == DiskAt(1) ? 1 : 0, write, g_at.lba, 1, rc == 0 ? 0 : 1);
  return rc == 0 ? 0 : (write ? kDiskFaultWrite : kDiskFaultRead);
}

void SectorEvent(void*) {
  g_at.event = 0;
  if (g_at.phase == Phase::kSeeking) {
    // A read sector is ready.
    int rc = SectorIo(false);
    if (rc != 0) return FailFrom(rc, false);
    g_at.word = 0;
    g_at.phase = Phase::kReadReady;
    g_at.status = uint8_t(kDrdy | kDsc | kDrq);
    if (g_at.status_seen)
      Interrupt();
    else
      g_at.held = true;
  } else if (g_at.phase == Phase::kWriting) {
    int rc = SectorIo(true);
    if (rc != 0) return FailFrom(rc, true);
    ++g_at.lba;
    --g_at.remaining;
    if (g_at.remaining > 0) {
      g_at.word = 0;
      g_at.buf.assign(g_at.disk->img.geo.sector_size, 0);
      g_at.phase = Phase::kWriteWait;
      g_at.status = uint8_t(kDrdy | kDsc | kDrq);
    } else {
      g_at.phase = Phase::kIdle;
      g_at.status = uint8_t(kDrdy | kDsc);
    }
    Interrupt();
  }
}

void Command(uint8_t cmd) {
  Cancel();
  g_at.status_seen = true;
  g_at.held = false;
  g_at.error = 0;
  g_at.disk = Selected();
  if (!g_at.disk) return Fail(kErr, 0x04);
  if (cmd != 0x20 && cmd != 0x30) return Fail(uint8_t(kDrdy | kDsc | kErr), 0x04);
  const DiskGeometry& g = g_at.disk->img.geo;
  ChsAddress chs{uint16_t(g_at.regs[4] | (g_at.regs[5] << 8)), uint8_t(g_at.regs[6] & 0x0F), g_at.regs[3]};
  uint32_t lba;
  // An address outside the geometry ends the command as a read fault does:
  // with seek complete set, a driver would take it for a sector done.
  if (!LbaFromChs(g, chs, &lba)) return Fail(uint8_t(kDrdy | kErr), 0x10);
  g_at.lba = lba;
  g_at.remaining = g_at.regs[2] ? g_at.regs[2] : 256;
  g_at.write = cmd == 0x30;
  if (g_at.write) {
    g_at.buf.assign(g.sector_size, 0);
    g_at.word = 0;
    g_at.phase = Phase::kWriteWait;
    g_at.status = uint8_t(kDrdy | kDsc | kDrq);
    return;
  }
  g_at.phase = Phase::kSeeking;
  g_at.status = kBsy;
  Schedule(DiskTransferTime(g.sector_size));
}

uint16_t DataIn() {
  if (g_at.phase != Phase::kReadReady) return 0xFFFF;
  uint16_t v = uint16_t(g_at.buf[2 * g_at.word] | (g_at.buf[2 * g_at.word + 1] << 8));
  if (++g_at.word * 2 >= g_at.buf.size()) {
    ++g_at.lba;
    --g_at.remaining;
    g_at.status_seen = false;
    if (g_at.remaining > 0) {
      g_at.phase = Phase::kSeeking;
      g_at.status = kBsy;
      Schedule(DiskStreamTime(uint32_t(g_at.buf.size())));
    } else {
      g_at.phase = Phase::kIdle;
      g_at.status = uint8_t(kDrdy | kDsc);
    }
  }
  return v;
}

void DataOut(uint16_t v) {
  if (g_at.phase != Phase::kWriteWait) return;
  g_at.buf[2 * g_at.word] = uint8_t(v);
  g_at.buf[2 * g_at.word + 1] = uint8_t(v >> 8);
  if (++g_at.word * 2 >= g_at.buf.size()) {
    g_at.phase = Phase::kWriting;
    g_at.status = kBsy;
    uint32_t bytes = uint32_t(g_at.buf.size());
    // The first sector waits for the seek, later ones only for the rate.
    bool first = g_at.remaining == uint32_t(g_at.regs[2] ? g_at.regs[2] : 256);
    Schedule(first ? DiskTransferTime(bytes) : DiskStreamTime(bytes));
  }
}

uint8_t Status() {
  if (g_at.phase == Phase::kIdle && g_at.status == 0) return IdleStatus();
  return g_at.status;
}

uint8_t In8(void*, uint16_t port) {
  switch (port) {
    case 0x1F0: return uint8_t(DataIn());
    case 0x1F1: return g_at.error;
    case 0x1F7: {
      PicLower(kIrq);
      uint8_t st = Status();
      g_at.status_seen = true;
      if (g_at.held) {
        g_at.held = false;
        Interrupt();
      }
      return st;
    }
    case 0x3F6: return Status();
    default: return g_at.regs[port - 0x1F0];
  }
}

void Out8(void*, uint16_t port, uint8_t v) {
  if (port == 0x3F6) {
    bool reset = (v & 0x04) && !(g_at.control & 0x04);
    bool release = !(v & 0x04) && (g_at.control & 0x04);
    g_at.control = v;
    if (reset) {
      Cancel();
      g_at.phase = Phase::kIdle;
      g_at.remaining = 0;
      g_at.status = kBsy;
    } else if (release) {
      g_at.status = 0;  // idle status of the selected drive
      g_at.error = 0x01;  // diagnostic code: no error
    }
    return;
  }
  if (port == 0x1F0) return DataOut(uint16_t(v | (v << 8)));
  g_at.regs[port - 0x1F0] = v;
  if (port == 0x1F6 && g_at.phase == Phase::kIdle) g_at.status = 0;
  if (port == 0x1F7) Command(v);
}

uint16_t In16(void* ctx, uint16_t port) {
  if (port == 0x1F0) return DataIn();
  return uint16_t(In8(ctx, port) | (In8(ctx, uint16_t(port + 1)) << 8));
}

void Out16(void* ctx, uint16_t port, uint16_t v) {
  if (port == 0x1F0) return DataOut(v);
  Out8(ctx, port, uint8_t(v));
  Out8(ctx, uint16_t(port + 1), uint8_t(v >> 8));
}

}  // namespace

void AtControllerAttach() {
  g_at = AtState();
  g_at.regs[6] = 0xA0;
  if (!DiskAt(0) && !DiskAt(1)) return;
  PortHandlers h;
  h.in8 = In8;
  h.out8 = Out8;
  h.in16 = In16;
  h.out16 = Out16;
  g_ports_main = PortRange(0x1F0, 0x1F7, h, "at-disk");
  g_ports_ctl = PortRange(0x3F6, 0x3F6, h, "at-disk-control");
}

void AtControllerDetach() {
  Cancel();
  g_ports_main = PortRange();
  g_ports_ctl = PortRange();
}
