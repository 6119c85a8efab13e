// The hook of the fatal stops (see play_stop.h).
#include "play/play_stop.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dos/dos_files.h"
#include "platform/machine/cpu.h"

namespace {

PlayFatalHook g_hook = nullptr;
PlayFatalTextEnd g_text_end = nullptr;

}  // namespace

void PlaySetFatalHook(PlayFatalHook hook) { g_hook = hook; }
PlayFatalHook PlayGetFatalHook() { return g_hook ? g_hook : ShFatalPxrss; }

void PlayStop(int16_t code) {
  PlayGetFatalHook()(code);
  PlayExit(1);
}

void PlaySetFatalTextEnd(PlayFatalTextEnd fn) { g_text_end = fn; }

void ShFatalPxrss(int16_t code) {
  char text[40];
  // Negating in 32 bits keeps even -8000h in range; -135h prints as 0135.
  snprintf(text, sizeof text, "Pxrss Fatal error %04x.\n", unsigned(-int32_t(code)) & 0xFFFF);
  if (g_text_end) g_text_end(text);
  else PlayPrintf("%s", text);
  PlayExit(1);
}

void PlayPrintf(const char* fmt, ...) {
  char line[512];
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  if (n <= 0) return;
  // vsnprintf returns the length the full text would have had, so a longer line is cut to the 511
  // characters that were stored, without the closing zero.
  uint16_t len = uint16_t(n < int(sizeof line) ? n : int(sizeof line) - 1), done = 0;
  DosWrite(1, line, len, &done);
}

void PlayExit(int code) {
  Regs r;
  // AH holds the DOS function and AL the exit code, so only the low 8 bits of the code reach DOS.
  r.ax = uint16_t(0x4C00 | (code & 0xFF));
  Int86(0x21, r);
  std::_Exit(code);  // not reached: DOS ends the program
}
