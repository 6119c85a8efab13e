/*
 * Runs one installable step, then yields to the machine.
 */
#include "play/play_pump.h"

#include "platform/machine/clock.h"

namespace {
PlayPumpStep g_step = nullptr;
}  // namespace

void PlaySetPumpStep(PlayPumpStep step) { g_step = step; }

void PlayPump() {
  if (g_step) g_step();
  HostYield();
}
