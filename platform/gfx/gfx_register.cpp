// The kit's registration: the VGA device, the display backend, the kit's
// input handlers, the hooks the input script uses, and the VGA boot step.
#include "platform/gfx/gfx.h"
#include "platform/gfx/screens.h"
#include "platform/gfx/vga.h"
#include "platform/gfx/vga_bios.h"
#include "platform/gfx/window.h"
#include "platform/input/script.h"
#include "platform/machine/machine.h"

namespace gfx {
void InputRegisterKit();
bool InputQueueBusy();
}  // namespace gfx

namespace {

// A script's snapshot mark in the single-monitor layout: the one screen as
// the user sees it, state/NAME-single.png, beside the VGA screen's own.
int SingleSnapshotMark(const std::string& name) {
  if (!GfxSingleMonitor() || !MachineAttached()) return 0;
  std::string rel = "state/" + name + "-single.png";
  int rc = GfxWriteSingleSnapshot(MachinePath(rel));
  MachineTrace("snapshots.log", (rc == 0 ? "single-monitor snapshot " : "single-monitor snapshot failed ") + rel);
  return rc;
}

void Boot() {
  VgaBoot();
  SetVector(0x10, ThunkPersistent(kThunkVideoInt10));
  VideoSetMode(0x03);
}

}  // namespace

void GfxRegister() {
  RegisterHandler(kThunkVideoInt10, "video BIOS", VideoInt10);
  gfx::InputRegisterKit();
  ScriptAddSnapshotHook(GfxSnapshot);
  ScriptAddSnapshotHook(SingleSnapshotMark);
  ScriptSetBusyHook(gfx::InputQueueBusy);
  RegisterDevice(DeviceModel{"vga", VgaAttach, VgaDetach});
  RegisterDevice(DeviceModel{"display", WindowAttach, WindowDetach});
  RegisterBootStep(21, "vga", Boot);
}
