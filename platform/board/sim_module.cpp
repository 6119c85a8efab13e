// The simulated board devices as a platform module: the parameter-page hook
// of the display processor and its device model (events are rescheduled in
// every program that attaches to the machine).
#include "platform/board/board.h"
#include "platform/board/dp.h"
#include "platform/board/sim.h"
#include "platform/machine/machine.h"

namespace {

void AttachAll() {
  for (int n = 0; n < kBoardMax; ++n) DpAttach(n);
}

void DetachAll() {
  for (int n = 0; n < kBoardMax; ++n) DpDetach(n);
}

}  // namespace

void BoardSimRegister() {
  static bool done = false;
  if (done) return;
  done = true;
  BoardSetParamHook(DpParamWritten);
  RegisterDevice(DeviceModel{"board display processor", AttachAll, DetachAll});
}
