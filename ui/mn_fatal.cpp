// The orderly end of a program after something fatal.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dos/dos_files.h"
#include "platform/machine/cpu.h"
#include "ui/mn_save.h"
#include "ui/mn_startup.h"
#include "ui/tk_error.h"

namespace {

void Print(const char* text) {
  uint16_t done;
  DosWrite(1, text, uint16_t(std::strlen(text)), &done);
}

}  // namespace

void MnFatalExit(int restore_text, int exit_code, const char* message) {
  MnFreeAllAreas();  // also closes and deletes the swap file
  if (restore_text) {
    GfxSetDisplay(kGfxDisplayText);
    Regs r;
    r.ax = 0x0003;  // text mode 3, which clears the screen
    Int86(0x10, r);
  }
  if (message) {
    Print("\r\n");
    Print(message);
    if (uint16_t code = TkGetLastError()) {
      char line[32];
      snprintf(line, sizeof line, "\r\nMn Sys Err = %04Xh", code);
      Print(line);
    }
  }
  Regs r;
  r.ax = uint16_t(0x4C00 | (exit_code & 0xFF));
  Int86(0x21, r);
  std::_Exit(exit_code);  // not reached: DOS ends the program
}

void MnFatal(const char* message) { MnFatalExit(1, kMnFatalCode, message); }
