#include "play/play_fatal.h"

#include "platform/machine/cpu.h"
#include "play/play_engine.h"
#include "play/play_stop.h"
#include "ui/mn_input.h"
#include "ui/mn_startup.h"

namespace {
bool g_in_fatal = false;
}  // namespace

void PlayFatal(int16_t code) {
  PlayPrintf("Pxrss Fatal error %x. \nPress any key to exit\n", unsigned(-int32_t(code)) & 0xFFFF);
  Regs k;
  Int86(0x16, k);
  // A fatal stop met during the shut-down itself ends at once.
  if (!g_in_fatal) {
    g_in_fatal = true;
    PlayEngineShutdown();
  }
  MnInputOff();
  MnFatal("Pxrss ERROR");
}

void PlayUseFatalExit() { PlaySetFatalHook(PlayFatal); }
