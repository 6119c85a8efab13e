// The AT task-file method (see at_driver.h).
//
// Definitions:
//   task file   the 7-byte image of 1F1h-1F7h for the request: write
//               precompensation (the table's cylinder / 4), sector count,
//               sector number, cylinder low, cylinder high, drive and head
//               (A0h | drive << 4 | head), command (20h read, 30h write).
//   remaining   sectors the running transfer still has to move; 0 = no
//               transfer active.
//   last status the status byte of the last status read (80h after a wait
//               that ran out).
//   buffers     linear addresses of the next sector to read into or to
//               write from (the far pointers normalised; the offset
//               advancing by 200h with a carry into the segment is the
//               same address).
//
// States:
//   not installed --DiskAtInstall--> installed --DiskAtUninstall--> not
//   installed. While installed: idle --AtStartTransfer--> running (one
//   sector at a time through Irq14) --last sector or a failure--> idle,
//   clearing the disk layer's busy word (DiskComplete, failed or not).
//
// Invariants:
//   1. A start that is refused or stops starts nothing: remaining stays 0,
//      the caller gets carry (INT 13h) or a non-zero result (DiskAtRead),
//      and the disk layer clears its busy word and marks the request
//      failed.
//   2. A status with the error bit or write fault, or one that is neither
//      busy nor ready with seek complete, ends the transfer as failed; a
//      sector is taken from the data port only under a data request.
//   3. Every wait is bounded in status reads: 32 x 65536 for the
//      controller to leave busy, 256 for a data request.
//   4. The vectors of INT 13h and 76h change with interrupts disabled;
//      while installed an exit hook is armed (at_bus.h).
//   5. IRQ 14 with no transfer active goes on to the handler it replaced;
//      so does every INT 13h request that is not a read or write of drive
//      80h or 81h.
#include "disk-at/at_driver.h"

#include "disk-at/at_bus.h"
#include "platform/machine/cpu.h"
#include "platform/machine/ports.h"
#include "play/disk_layer.h"
#include "play/disk_methods.h"

namespace {

constexpr uint16_t kData = 0x1F0, kTaskFile = 0x1F1, kDriveHead = 0x1F6, kStatus = 0x1F7, kControl = 0x3F6,
                   kAltStatus = 0x3F6;
constexpr uint8_t kVectorDisk = 0x13, kVectorIrq14 = 0x76;
constexpr uint32_t kNotBusyReads = 32u * 65536u;
constexpr int kDataRequestReads = 256;
constexpr uint8_t kTimedOut = 0x80;
constexpr uint16_t kRefused = 0xFFFF;  // DiskAtRead's result when nothing was asked of INT 13h

struct AtDriver {
  bool installed = false;
  FarPtr old_disk, old_irq, disk_thunk, irq_thunk;
  uint8_t task[7] = {};
  uint8_t last_status = 0;
  uint8_t next_command = kAtCmdRead;
  int remaining = 0;
  uint32_t read_buf = 0, write_buf = 0;
};
AtDriver g;

bool Writing() { return g.next_command == kAtCmdWrite; }

// Waits for a data request by the status that does not acknowledge the
// interrupt; false after the bound.
bool WaitDataRequest() {
  for (int i = 0; i < kDataRequestReads; ++i)
    if (In8(kAltStatus) & kAtDataRequest) return true;
  return false;
}

void SendSector() {
  OutString16(kData, ArenaPtr(g.write_buf, kAtSectorSize), kAtSectorSize / 2);
  g.write_buf += kAtSectorSize;
}

// The status after a sector: busy (the next one is on its way), or ready
// with seek complete, and neither an error nor a write fault.
bool SectorDone(uint8_t s) {
  if (s & (kAtError | kAtWriteFault)) return false;
  if (s & kAtBusy) return true;
  return (s & (kAtReady | kAtSeekComplete)) == (kAtReady | kAtSeekComplete);
}

void EndTransfer(bool failed) {
  g.remaining = 0;
  DiskComplete(kDiskBusyWhole, failed);
}

// The non-specific end of interrupt to the slave, then to the master.
void Eoi() {
  Out8(0xA0, 0x20);
  Out8(0x20, 0x20);
}

// One interrupt of a running transfer.
void ServeInterrupt() {
  bool moved = true;
  if (!Writing()) {
    uint8_t s = In8(kAltStatus);
    moved = (s & kAtDataRequest) && !(s & (kAtError | kAtWriteFault));
    if (moved) {
      InString16(kData, ArenaPtr(g.read_buf, kAtSectorSize), kAtSectorSize / 2);
      g.read_buf += kAtSectorSize;
    }
  }
  Eoi();
  g.last_status = In8(kStatus);
  if (!moved || !SectorDone(g.last_status)) return EndTransfer(true);
  if (--g.remaining == 0) return EndTransfer(false);
  if (Writing()) {
    if (!WaitDataRequest()) {
      g.last_status = kTimedOut;
      return EndTransfer(true);
    }
    SendSector();
  }
}

void Irq14(Regs& r, void*) {
  if (g.remaining > 0) return ServeInterrupt();
  if (ThunkCallable(g.old_irq))
    CallFar(g.old_irq, r);
  else
    Eoi();
}

// The disk entry: a thin adapter over AtStartTransfer.
void DiskEntry(Regs& r, void*) {
  uint8_t fn = r.ah(), drive = r.dl();
  if ((drive != 0x80 && drive != 0x81) || (fn != 0x02 && fn != 0x03)) {
    if (ThunkCallable(g.old_disk)) CallFar(g.old_disk, r);
    return;
  }
  AtRequest q;
  q.drive = drive & 1;
  q.write = fn == 0x03;
  q.chs.cylinder = uint16_t(r.ch() | (r.cl() & 0xC0) << 2);
  q.chs.head = r.dh();
  q.chs.sector = uint8_t(r.cl() & 0x3F);
  q.count = r.al();
  q.buffer = r.esbx();
  uint8_t status = 0;
  bool started = AtStartTransfer(q, &status);
  r.set_ah(status);
  r.set_carry(!started);
}

int Transfer(bool write, uint16_t unit, int32_t first, uint16_t count, FarPtr buffer) {
  int drive = unit & 1;
  AtDiskParams p;
  AtChs chs;
  if (!g.installed || count > 0xFF || !AtReadDiskParams(drive, &p) || !AtBlockToChs(p, first, &chs))
    return kRefused;
  // The layer asks only when nothing of its own runs: a transfer still
  // marked running is one it gave up waiting for.
  g.remaining = 0;
  Regs r;
  r.set_ah(write ? 0x03 : 0x02);
  r.set_al(uint8_t(count));
  r.set_ch(uint8_t(chs.cylinder));
  r.set_cl(uint8_t(chs.sector | (chs.cylinder >> 8) << 6));
  r.set_dh(chs.head);
  r.set_dl(uint8_t(0x80 + drive));
  r.es = buffer.seg;
  r.bx = buffer.off;
  Int86(kVectorDisk, r);
  if (!r.carry()) return 0;
  return r.ax ? r.ax : kRefused;
}

}  // namespace

bool AtReadDiskParams(int drive, AtDiskParams* p) {
  uint32_t at = Linear(GetVector(drive == 0 ? 0x41 : 0x46));
  if (!ArenaValid(at, 16)) return false;
  p->heads = Peek8(at + 2);
  p->precomp = Peek16(at + 5);
  p->control = Peek8(at + 8);
  p->sectors = Peek8(at + 14);
  return true;
}

bool AtBlockToChs(const AtDiskParams& p, int32_t block, AtChs* chs) {
  if (p.heads == 0 || p.sectors == 0 || block < 0) return false;
  uint32_t per_cylinder = uint32_t(p.heads) * p.sectors;
  uint32_t cylinder = uint32_t(block) / per_cylinder, rest = uint32_t(block) % per_cylinder;
  uint32_t head = rest / p.sectors, sector = rest % p.sectors + 1;
  if (cylinder >= 1024 || head >= 16 || sector > 63) return false;
  *chs = AtChs{uint16_t(cylinder), uint8_t(head), uint8_t(sector)};
  return true;
}

bool AtStartTransfer(const AtRequest& q, uint8_t* status) {
  *status = g.last_status;
  AtDiskParams p;
  if (!AtReadDiskParams(q.drive, &p)) return false;
  uint8_t drive_head = uint8_t(0xA0 | q.drive << 4 | (q.chs.head & 0x0F));
  g.task[0] = uint8_t(p.precomp / 4);
  g.task[1] = q.count;
  g.task[2] = q.chs.sector;
  g.task[3] = uint8_t(q.chs.cylinder);
  g.task[4] = uint8_t(q.chs.cylinder >> 8);
  g.task[5] = drive_head;
  g.task[6] = q.write ? kAtCmdWrite : kAtCmdRead;
  Out8(kControl, p.control);
  // Refusals: a count of 0 or above 128, 128 unless the buffer's offset is
  // 0 once normalised (a 64 KB transfer may not wrap in its segment), a
  // sector or head the controller cannot be given, a buffer outside
  // memory, a transfer already running.
  uint32_t buf = Linear(q.buffer);
  if (q.count == 0 || q.count > kAtMaxSectors || (q.count == kAtMaxSectors && (buf & 15) != 0) ||
      q.chs.sector == 0 || q.chs.sector > p.sectors || q.chs.head >= 16 || q.chs.cylinder >= 1024 ||
      !ArenaValid(buf, uint32_t(q.count) * kAtSectorSize) || g.remaining > 0)
    return false;
  // Select, with interrupts enabled while the controller is busy.
  uint16_t flags = PushF();
  Sti();
  uint32_t reads = 0;
  while ((In8(kStatus) & kAtBusy) && ++reads < kNotBusyReads) {
  }
  PopF(flags);
  if (reads >= kNotBusyReads) {
    g.last_status = *status = kTimedOut;
    return false;
  }
  Out8(kDriveHead, drive_head);
  uint8_t s = In8(kStatus);
  if ((s & kAtWriteFault) || (s & (kAtReady | kAtSeekComplete)) != (kAtReady | kAtSeekComplete)) return false;
  // The task file, the command last: it starts the controller.
  g.next_command = g.task[6];
  g.read_buf = g.write_buf = buf;
  g.remaining = q.count;
  for (int i = 0; i < 7; ++i) Out8(uint16_t(kTaskFile + i), g.task[i]);
  if (q.write) {
    if (!WaitDataRequest()) {
      g.remaining = 0;
      g.last_status = *status = kTimedOut;
      return false;
    }
    SendSector();
  }
  return true;
}

int DiskAtInstall() {
  if (g.installed) return 1;
  AtBusArmExitHook();
  uint16_t flags = PushF();
  Cli();
  g.disk_thunk = ThunkLocalHook(kVectorDisk, DiskEntry, nullptr, &g.old_disk);
  g.irq_thunk = ThunkLocalHook(kVectorIrq14, Irq14, nullptr, &g.old_irq);
  g.installed = true;
  g.remaining = 0;
  PopF(flags);
  return 1;
}

void DiskAtUninstall() {
  if (!g.installed) return;
  uint16_t flags = PushF();
  Cli();
  SetVector(kVectorDisk, g.old_disk);
  SetVector(kVectorIrq14, g.old_irq);
  g.installed = false;
  g.remaining = 0;
  PopF(flags);
  ThunkFreeLocal(g.disk_thunk);
  ThunkFreeLocal(g.irq_thunk);
  g.disk_thunk = g.irq_thunk = FarPtr{};
}

int DiskAtRead(uint16_t unit, int32_t first, uint16_t count, FarPtr buffer) {
  return Transfer(false, unit, first, count, buffer);
}

int DiskAtWrite(uint16_t unit, int32_t first, uint16_t count, FarPtr buffer) {
  return Transfer(true, unit, first, count, buffer);
}

bool AtInstalled() { return g.installed; }
uint8_t AtLastStatus() { return g.last_status; }
int AtSectorsRemaining() { return g.remaining; }
const uint8_t* AtTaskFile() { return g.task; }
