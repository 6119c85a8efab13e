// A program for the tests of the AT-bus drivers' exit hook: it starts a
// driver and ends (or execs) with it still active.
//   diskprob at            installs the AT driver
//   diskprob scsi          starts the SCSI method on adapter 0
//   diskprob exec PROGRAM  both, then execs PROGRAM with "check"
//   diskprob check         asks INT 13h for drive 80h's parameters: 0 when
//                          the call reached a handler that answered
#include <string>

#include "disk-at/at_driver.h"
#include "disk-at/scsi_driver.h"
#include "platform/dos/dos_exec.h"
#include "platform/hosted/hosted.h"
#include "platform/machine/cpu.h"

namespace {

int ProbeMain(int argc, char** argv) {
  if (argc < 2) return 2;
  std::string what = argv[1];
  Sti();
  DiskAdapterTable adapters{};
  adapters.in_use[0] = 1;
  if (what == "at" || what == "exec") DiskAtInstall();
  if ((what == "scsi" || what == "exec") && DiskScsiInit(adapters) != 0) return 1;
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
