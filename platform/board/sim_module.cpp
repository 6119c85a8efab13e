// The simulated board devices as a platform module: the parameter-page hook
// of the display processor, the audio FIFO hook, and their device model
// (events are scheduled again in every program that attaches).
#include "platform/board/ap.h"
#include "platform/board/board.h"
#include "platform/board/dp.h"
#include "platform/board/sim.h"
#include "platform/machine/machine.h"

namespace {

void AttachAll() {
  for (int n = 0; n < kBoardMax; ++n) {
    DpAttach(n);
    ApAttach(n);
  }
}

void DetachAll() {
  for (int n = 0; n < kBoardMax; ++n) {
    DpDetach(n);
    ApDetach(n);
  }
}

void FifoTake(int n, BoardAudioKind kind, uint16_t value) { ApTake(n, int(kind), value); }

}  // namespace

void BoardSimRegister() {
  static bool done = false;
  if (done) return;
  done = true;
  BoardSetParamHook(DpParamWritten);
  BoardSetAudioHook(FifoTake);
  RegisterDevice(DeviceModel{"board display processor", AttachAll, DetachAll});
}
