/*
 * Wraps a program's main between attaching to the machine and detaching from it. The register
 * functions in the table run first, in table order and once a process, so they are done before the
 * attach. A nonzero code from the attach is returned at once, without main or the detach;
 * otherwise main's own code is returned.
 */
#include "platform/hosted/hosted.h"

#include <cstdio>

#include "drivers/drivers.h"
#include "platform/bios/bios.h"
#include "platform/board/board.h"
#include "platform/board/sim.h"
#include "platform/disk/disk.h"
#include "platform/dos/dos.h"
#include "platform/ems/ems.h"
#include "platform/gfx/gfx.h"
#include "platform/input/input.h"
#include "platform/machine/machine.h"
#include "platform/serial/serial.h"
#include "standins/help_install.h"
#include "standins/install.h"
#include "standins/jobs.h"
#include "standins/media_boot.h"
#include "ui/ui_install.h"

namespace {

// The registration table: one line a platform module, in layer order.
void (*const kModules[])() = {
    BiosRegister,
    SerialRegister,
    DosRegister,
    DiskRegister,
    EmsRegister,
    BoardRegister,
    BoardSimRegister,
    DriversRegister,
    InputRegister,
    GfxRegister,
    StandinJobsRegister,
    StandinInstallRegister,
    HelpInstallRegister,
    UiInstallRegister,
    StandinMediaRegister,
};

bool g_registered = false;

}  // namespace

void HostedRegisterAll() {
  if (g_registered) return;
  // Set before the loop, so a register function that came back here would return at once instead
  // of starting the table again.
  g_registered = true;
  for (auto reg : kModules) reg();
}

void HostedAtExit(void (*fn)()) { MachineAtExit(fn); }

int HostedMain(int argc, char** argv, const char* program, ProgramMain main) {
  HostedRegisterAll();
  MachineWatchThisProgram();
  int rc = MachineAttach("", program);
  if (rc != 0) return rc;
  rc = main(argc, argv);
  MachineDetach();
  return rc;
}
