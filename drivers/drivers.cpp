// Registration of the resident drivers' handlers (see drivers.h).
#include "drivers/drivers.h"

// Binds the four entry thunk ids to their C++ handlers and adds the boot step; the static flag
// turns every later call into a no-op.
void DriversRegister() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterHandler(kThunkVidEntry, "video driver", VdServiceEntry);
  RegisterHandler(kThunkVidShareIrq, "video driver board interrupt", VdSharingInterrupt);
  RegisterHandler(kThunkVidPlainIrq, "video driver board interrupt", VdPlainInterrupt);
  RegisterHandler(kThunkAudEntry, "audio driver", AdCommandEntry);
  DriversBootRegister();
}
