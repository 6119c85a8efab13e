// The simulated board devices as a platform module: the parameter-page hook
// of the display processor and the monitor, the audio FIFO hook, the window's monitor pane
// and the device model (events are scheduled again in every program that
// attaches).
#include "platform/board/ap.h"
#include "platform/board/board.h"
#include "platform/board/dp.h"
#include "platform/board/monitor.h"
#include "platform/board/sim.h"
#include "platform/gfx/gfx.h"
#include "platform/gfx/screens.h"
#include "platform/input/script.h"
#include "platform/machine/machine.h"

namespace {

constexpr int kBootOrder = 311;  // right after the board's own

// A script's snapshot mark: the monitor's picture beside the kit's VGA
// screen (state/NAME-monitor.png) while board 0 shows a screen.
int SnapshotMark(const std::string& name) {
  MonitorFrame f;
  if (MonitorScan(0, &f) && MonitorSnapshot(name + "-monitor") != 0) return -1;
  return 0;
}

void AttachAll() {
  for (int n = 0; n < kBoardMax; ++n) {
    DpAttach(n);
    ApAttach(n);
    MonitorAttach(n);
  }
}

void DetachAll() {
  for (int n = 0; n < kBoardMax; ++n) {
    MonitorDetach(n);
    DpDetach(n);
    ApDetach(n);
  }
}

void FifoTake(int n, BoardAudioKind kind, uint16_t value) { ApTake(n, int(kind), value); }

void ParamWritten(int n, uint16_t word, uint16_t value) {
  DpParamWritten(n, word, value);
  MonitorParamWritten(n, word);
}

bool SingleMonitor() { return BoardPresent(0) && BoardGetConfig(0).single_monitor; }

}  // namespace

void BoardSimRegister() {
  static bool done = false;
  if (done) return;
  done = true;
  BoardSetParamHook(ParamWritten);
  BoardSetAudioHook(FifoTake);
  GfxSetMonitorSource(GfxMonitorSource{MonitorWindowSource, kMonitorWidth, kMonitorHeight, SingleMonitor});
  ScriptAddSnapshotHook(SnapshotMark);
  RegisterBootStep(kBootOrder, "board display processor", DpBoot);
  RegisterDevice(DeviceModel{"board display processor", AttachAll, DetachAll});
}
