// Console functions (see dos_console.h).
#include "platform/dos/dos_console.h"

#include <unistd.h>

#include "platform/bios/bios.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/dos_kernel.h"
#include "platform/machine/cpu.h"
#include "platform/machine/clock.h"
#include "platform/machine/machine.h"

namespace {

int g_pending_scan = -1;  // second byte of an extended key

bool KeyboardInstalled() {
  FarPtr v = GetVector(0x16);
  return !v.IsNull() && !(v == ThunkPersistent(kThunkBiosIret)) && ThunkCallable(v);
}

bool StdinIsConsole() {
  int sft = DosHandleSft(0);
  return sft >= 0 && DosSft(sft)->kind == kDosKindDevice && DosSft(sft)->device == kDosDevCon;
}

}  // namespace

int DosReadKey(bool echo, bool wait, uint8_t* ch) {
  if (g_pending_scan >= 0) {
    *ch = uint8_t(g_pending_scan);
    g_pending_scan = -1;
    return 0;
  }
  if (StdinIsConsole() && KeyboardInstalled()) {
    Regs r;
    if (!wait) {
      r.ax = 0x0100;
      Int86(0x16, r);
      if (r.zero()) return kDosNoInput;
    }
    r = Regs{};
    r.ax = 0x0000;
    Int86(0x16, r);
    *ch = r.al();
    if (r.al() == 0) g_pending_scan = r.ah();
  } else {
    uint16_t done = 0;
    if (!StdinIsConsole()) {
      if (DosRead(0, ch, 1, &done) != 0 || done == 0) return kDosNoInput;
    } else {
      ssize_t n = read(0, ch, 1);
      if (n <= 0) return kDosNoInput;
    }
  }
  MachineNoteProgress();
  if (echo) DosPutChar(*ch);
  return 0;
}

bool DosKeyWaiting() {
  if (g_pending_scan >= 0) return true;
  if (StdinIsConsole() && KeyboardInstalled()) {
    Regs r;
    r.ax = 0x0100;
    Int86(0x16, r);
    return !r.zero();
  }
  return false;
}

void DosPutChar(uint8_t c) {
  uint16_t done;
  DosWrite(1, &c, 1, &done);
}

void DosPutString(const std::string& s) {
  uint16_t done;
  for (size_t i = 0; i < s.size(); i += 0x4000) {
    size_t n = s.size() - i < 0x4000 ? s.size() - i : 0x4000;
    DosWrite(1, s.data() + i, uint16_t(n), &done);
  }
}
