// The kit's registration: the VGA device, the display backend, the kit's
// input handlers, the hooks the input script uses, and the VGA boot step.
#include "platform/gfx/gfx.h"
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
  ScriptSetBusyHook(gfx::InputQueueBusy);
  RegisterDevice(DeviceModel{"vga", VgaAttach, VgaDetach});
  RegisterDevice(DeviceModel{"display", WindowAttach, WindowDetach});
  RegisterBootStep(21, "vga", Boot);
}
