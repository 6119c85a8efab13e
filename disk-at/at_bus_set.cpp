#include "disk-at/at_bus.h"

#include "disk-at/at_driver.h"
#include "disk-at/scsi_driver.h"
#include "platform/machine/machine.h"
#include "play/disk_methods.h"
#include "play/sys_header.h"

namespace {

void AtProgramExit() {
  ScsiStopForExit();
  DiskAtUninstall();
}

}  // namespace

bool DiskHooksServe(char method) { return method == kMethodAt || IsScsiMethod(method); }

// A device detach of the hosted platform runs before the program ends,
// execs or spawns, newest first, so the disk controllers are still there
// while the drivers finish.
void AtBusArmExitHook() { RegisterDevice(DeviceModel{"disk-at.drivers", nullptr, AtProgramExit}); }
