// The kit's registration: the VGA device, the display backend, the kit's
// input handlers, the hooks the input script uses, and the VGA boot step.
#include "platform/gfx/gfx.h"
#include "platform/gfx/vga.h"
#include "platform/gfx/window.h"
#include "platform/input/script.h"
#include "platform/machine/machine.h"

namespace gfx {
void InputRegisterKit();
bool InputQueueBusy();
}  // namespace gfx

void GfxRegister() {
  gfx::InputRegisterKit();
  ScriptSetSnapshotHook(GfxSnapshot);
  ScriptSetBusyHook(gfx::InputQueueBusy);
  RegisterDevice(DeviceModel{"vga", VgaAttach, VgaDetach});
  RegisterDevice(DeviceModel{"display", WindowAttach, WindowDetach});
  RegisterBootStep(21, "vga", VgaBoot);
}
