// A program for the tests of the AT-bus drivers in programs of their own:
// it starts a driver and ends (or execs) with it still active, or reads
// through the SCSI method while its input script moves the mouse.
//   diskprob at            installs the AT driver
//   diskprob scsi          starts the SCSI method on adapter 0 and reads once
//   diskprob exec PROGRAM  both, then execs PROGRAM with "check"
//   diskprob check         asks INT 13h for drive 80h's parameters: 0 when
//                          the call reached a handler that answered
//   diskprob mouse X Y     reads D: (SCSI adapter 0, target 0) through the
//                          disk layer, polling the keyboard meanwhile (so
//                          the script runs), until the mouse is at (X, Y):
//                          0 when it got there with the method running
#include <cstdlib>
#include <string>

#include "disk-at/at_driver.h"
#include "disk-at/scsi_driver.h"
#include "platform/dos/dos_exec.h"
#include "platform/hosted/hosted.h"
#include "platform/dos/dos_memory.h"
#include "platform/dos/dos_process.h"
#include "platform/machine/clock.h"
#include "platform/machine/cpu.h"
#include "play/disk_layer.h"
#include "play/play_stop.h"

namespace {

int Mouse(int x, int y) {
  static SysHeader h{};
  h.SetByte(kShDriveMethod + 3, uint8_t(kMethodScsiFirst));
  h.SetWord(kShScsiAdapters, 1);
  DiskUseHeader(&h);
  uint16_t seg = 0, largest = 0;
  if (DosAllocMem(0x100, DosCurrentPsp(), &seg, &largest) != 0) return 1;
  for (int i = 0; i < 5000; ++i) {
    if (DiskRead(0, 3, i % 1000, 8, 512, uint32_t(seg) * 16) != 0) return 1;
    while (DiskBusy()) {
      Regs k;
      k.set_ah(0x01);
      Int86(0x16, k);
      HostYield();
    }
    if (DiskWait() != 0 || Peek32(uint32_t(seg) * 16) != uint32_t(i % 1000)) return 1;
    Regs m;
    m.ax = 0x0003;
    Int86(0x33, m);
    if (m.cx == x && m.dx == y) {
      PlayPrintf("mouse at %d %d after %d reads, IRQ 12 served by adapter %d\n", x, y, i + 1, ScsiLineAdapter(12));
      return DiskCurrentMethod() == kMethodScsiFirst ? 0 : 5;
    }
  }
  return 5;
}

int ProbeMain(int argc, char** argv) {
  if (argc < 2) return 2;
  std::string what = argv[1];
  Sti();
  DiskAdapterTable adapters{};
  adapters.in_use[0] = 1;
  if (what == "at" || what == "exec") DiskAtInstall();
  if (what == "scsi" || what == "exec") {
    // One read, so the adapter's mailbox position is off its start.
    uint16_t seg = 0, largest = 0;
    if (DiskScsiInit(adapters) != 0 || DosAllocMem(0x20, DosCurrentPsp(), &seg, &largest) != 0 ||
        DiskScsiIssue10(kScsiRead10, 0, 0, 0, 0, 1, 512, uint32_t(seg) * 16) != 0)
      return 1;
    while (ScsiOutstanding()) HostYield();
  }
  if (what == "mouse" && argc > 3) return Mouse(atoi(argv[2]), atoi(argv[3]));
  if (what == "check") {
    Regs r;
    r.set_ah(0x08);
    r.set_dl(0x80);
    Int86(0x13, r);
    return r.carry() ? 4 : 0;
  }
  if (what == "exec" && argc > 2) {
    DosSpawn(kDosExecOverlay, argv[2], {argv[2], "check"});
    return 3;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return HostedMain(argc, argv, "DISKPROB", ProbeMain); }
