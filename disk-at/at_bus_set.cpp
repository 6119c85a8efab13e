#include "disk-at/at_bus.h"

#include "disk-at/at_driver.h"
#include "disk-at/scsi_driver.h"
#include "platform/hosted/hosted.h"
#include "play/disk_methods.h"
#include "play/sys_header.h"

namespace {

bool g_armed = false;

void AtProgramExit() {
  g_armed = false;
  ScsiStopForExit();
  DiskAtUninstall();
}

}  // namespace

bool DiskHooksServe(char method) { return method == kMethodAt || IsScsiMethod(method); }

// The program-exit hook runs before the devices detach, so the disk
// controllers are still there while the drivers finish.
void AtBusArmExitHook() {
  if (g_armed) return;
  g_armed = true;
  HostedAtExit(AtProgramExit);
}
