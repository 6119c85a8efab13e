// The disk layer (see disk_layer.h).
#include "play/disk_layer.h"

#include "platform/machine/clock.h"
#include "platform/machine/cpu.h"
#include "platform/machine/machine.h"
#include "play/disk_methods.h"
#include "play/play_stop.h"

namespace {

// State shared by the request side and the completion side. Request sets bits in busy,
// DiskComplete or Refuse takes them out, and errors keeps the failed ones until DiskWait or
// DiskClearFailed clears them. The header is borrowed, not owned.
struct DiskLayer {
  const SysHeader* header = nullptr;
  char current = 0;
  uint16_t busy = 0;
  uint16_t errors = 0;
  bool exit_hook = false;
};
DiskLayer g;

// Closes the method when the program ends or execs. The hosted platform's
// device detach runs before a program ends, execs or spawns, newest device
// first, so the disk devices are still there to finish what runs.
void AtProgramExit() {
  if (g.current) DiskClose();
}

void ArmExitHook() {
  // The flag is never reset, so later switches of method do not register the device a second time.
  if (g.exit_hook) return;
  g.exit_hook = true;
  RegisterDevice(DeviceModel{"play.disk-layer", nullptr, AtProgramExit});
}

DiskAdapterTable Adapters() {
  DiskAdapterTable t{};
  for (int i = 0; i < 6; ++i) t.in_use[i] = g.header ? g.header->Word(uint16_t(kShScsiAdapters + 2 * i)) : 0;
  return t;
}

// Unlike DiskComplete, sets the error bits even if they were not busy, as when the adapters did
// not start.
void Refuse(uint16_t bits) {
  g.busy = uint16_t(g.busy & ~bits);
  g.errors = uint16_t(g.errors | bits);
}

// Makes `method` the current one, closing another first.
void Switch(char method) {
  // All SCSI letters count as one method: going from 'o' to 'p' keeps the adapters running and the
  // requests in flight.
  bool same = IsScsiMethod(method) ? IsScsiMethod(g.current) : g.current == method;
  if (same) return;
  DiskClose();
  ArmExitHook();
  if (IsScsiMethod(method)) {
    g.current = method;
    // With current back at 0 the caller refuses the request, and the next SCSI request tries the
    // start again.
    if (DiskScsiInit(Adapters()) != 0) g.current = 0;
  } else if (method == kMethodAt) {
    DiskAtInstall();
    g.current = method;
  } else {
    // A failed init is not tested here: the hook then does nothing and each transfer returns -1,
    // which Request turns into error bits.
    DiskAbiosInit();
    DiskAbiosHook();
    g.current = method;
  }
}

enum class Op { kRead, kWrite, kErase };

int Request(Op op, uint16_t arg, int drive, int32_t first, uint16_t count, uint16_t block_size, uint32_t buffer) {
  char method = g.header && drive >= 0 && drive < kSysDrives ? g.header->DriveMethod(drive) : 0;
  uint8_t unit = g.header && drive >= 0 && drive < kSysDrives ? g.header->DriveUnit(drive) : 0;
  // Tested before the method is checked, so an erase on a drive out of range returns 0 where a
  // read is fatal.
  if (op == Op::kErase && !IsScsiMethod(method)) return 0;
  if (!DiskMethodServed(method)) PlayStop(kFatalMethod);
  Switch(method);
  if (IsScsiMethod(method)) {
    // For example, a write with arg 12h uses slot 2, bit 0004h, and goes out as the bypass write
    // because bit 4 is set.
    uint16_t slot = uint16_t(arg & kDiskSlotMask), bit = uint16_t(1u << slot);
    if (slot >= kDiskScsiSlots || (g.busy & bit)) PlayStop(kFatalSlotBusy);
    if (g.current == 0) {  // the adapters would not start
      g.errors = uint16_t(g.errors | bit);
      return -1;
    }
    uint8_t operation = op == Op::kRead    ? kScsiRead10
                        : op == Op::kErase ? kScsiErase10
                        : (arg & kDiskBypassBits) ? kScsiWriteBypass
                                                  : kScsiWrite10;
    // Set before the issue, since a completion may come before the call returns; set afterwards,
    // the bit would stay on with nothing left to clear it.
    g.busy = uint16_t(g.busy | bit);
    if (DiskScsiIssue10(operation, slot, uint16_t(method - kMethodScsiFirst), unit, first, count, block_size,
                        buffer) != 0) {
      Refuse(bit);
      return -1;
    }
    return 0;
  }
  if (g.busy) PlayStop(kFatalSlotBusy);
  g.busy = kDiskBusyWhole;
  int rc;
  if (method == kMethodAt) {
    // Linear 12345h becomes 1234h:0005h, so the offset is always below 16.
    FarPtr far = MakeFar(uint16_t(buffer / 16), uint16_t(buffer % 16));
    rc = op == Op::kRead ? DiskAtRead(unit, first, count, far) : DiskAtWrite(unit, first, count, far);
  } else {
    rc = op == Op::kRead ? DiskAbiosRead(unit, first, count, buffer) : DiskAbiosWrite(unit, first, count, buffer);
  }
  // An ABIOS unit out of range returns without calling DiskComplete, so the busy bits must be
  // cleared here.
  if (rc != 0) {
    Refuse(kDiskBusyWhole);
    return -1;
  }
  return 0;
}

}  // namespace

void DiskUseHeader(const SysHeader* header) { g.header = header; }
const SysHeader* DiskHeaderInUse() { return g.header; }

bool DiskMethodServed(char method) {
  if (method == kMethodAbios) return DiskAbiosInSet();
  if (method == kMethodAt || IsScsiMethod(method)) return DiskHooksServe(method);
  return false;
}

int DiskRead(uint16_t slot, int drive, int32_t first, uint16_t count, uint16_t block_size, uint32_t buffer) {
  return Request(Op::kRead, slot, drive, first, count, block_size, buffer);
}

int DiskWrite(uint16_t slot_and_flag, int drive, int32_t first, uint16_t count, uint16_t block_size,
              uint32_t buffer) {
  return Request(Op::kWrite, slot_and_flag, drive, first, count, block_size, buffer);
}

int DiskErase(uint16_t slot, int drive, int32_t first, uint16_t count, uint16_t block_size, uint32_t buffer) {
  return Request(Op::kErase, slot, drive, first, count, block_size, buffer);
}

uint16_t DiskWait() {
  uint64_t until = ClockNow() + kDiskWaitLimitUs;
  while (g.busy) {
    if (ClockNow() >= until) {
      if (g.current == kMethodAbios) DiskAbiosAbort();
      // Fails whatever is still running: busy 0005h adds 0005h to the errors, and the word is 0 on
      // return.
      Refuse(g.busy);
      break;
    }
    HostYield();
  }
  uint16_t failed = g.errors;
  g.errors = 0;
  return failed;
}

void DiskClose() {
  // Must come first: the requests in flight need the method's handlers, which are removed below.
  DiskWait();
  char was = g.current;
  g.current = 0;
  if (was == kMethodAbios)
    DiskAbiosUnhook();
  else if (was == kMethodAt)
    DiskAtUninstall();
  else if (IsScsiMethod(was))
    DiskScsiShutdown(Adapters());
}

char DiskCurrentMethod() { return g.current; }
uint16_t DiskBusy() { return g.busy; }
uint16_t DiskErrors() { return g.errors; }
// A failed 'a' or 'm' request sets 00FFh, so slots 0 to 7 all read as failed after it.
bool DiskSlotFailed(uint16_t slot) { return (g.errors >> (slot & kDiskSlotMask)) & 1; }
void DiskClearFailed(uint16_t slot) { g.errors = uint16_t(g.errors & ~(1u << (slot & kDiskSlotMask))); }

void DiskComplete(uint16_t bits, bool failed) {
  // Must precede the clearing of busy. Masking with busy means a late failure, after DiskWait gave
  // up on the request, adds no second error.
  if (failed) g.errors = uint16_t(g.errors | (g.busy & bits));
  g.busy = uint16_t(g.busy & ~bits);
}
