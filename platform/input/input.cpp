// Registration of the keyboard, the mouse and the script player, and the
// rule that ends a program waiting for input that can never come.
#include "platform/input/input.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/input/keyboard.h"
#include "platform/input/mouse.h"
#include "platform/input/script.h"
#include "platform/machine/clock.h"
#include "platform/machine/machine.h"

namespace {

constexpr uint64_t kNever = UINT64_MAX;
uint64_t g_idle_since = kNever;
bool g_live = false;

[[noreturn]] void End() {
  std::string script = ScriptPath();
  if (script.empty())
    MachineFaultCode(kExitScriptEnd, "no input script: %s waits for input", MachineProgramName().c_str());
  MachineFaultCode(kExitScriptEnd, "input script %s ended while %s waits for input", script.c_str(),
                   MachineProgramName().c_str());
}

uint64_t GraceUs() {
  int64_t ms = 2000;
  std::string err;
  if (MachineAttached() && !IniGetInt(MachineIni(), "input", "script_grace", 2000, &ms, &err)) ms = 2000;
  return uint64_t(ms < 0 ? 0 : ms) * 1000;
}

// A program finds nothing held that it did not see pressed itself, and
// leaves nothing held behind: keys and buttons are released when a program
// attaches (also after a predecessor that was killed) and when it ends,
// execs or spawns.
void Release() {
  KbdRelease();
  MouseRelease();
  ScriptRelease();
}

void InputAttach() {
  g_idle_since = kNever;
  KbdAttach();
  MouseAttach();
  Release();
  ScriptAttach();
}

void InputDetach() {
  Release();
  ScriptDetach();
  MouseDetach();
  KbdDetach();
}

void InputBoot() {
  KbdBoot();
  MouseBoot();
}

}  // namespace

void InputIdle(bool blocking) {
  if (!MachineAttached()) return;
  ScriptStatus st = ScriptPull();
  if (g_live) {
    // A person goes on where the script stops; a program waiting for them
    // in the window is making progress for the watchdog.
    MachineNoteProgress();
    return;
  }
  if (st != ScriptStatus::kEnded && st != ScriptStatus::kNone) {
    if (st == ScriptStatus::kInput) g_idle_since = kNever;
    return;
  }
  if (blocking) End();
  if (g_idle_since == kNever) {
    g_idle_since = ClockNow();
    return;
  }
  // The grace runs from the later of the first idle read and the last
  // progress (a program that still shows frames or writes traces goes on).
  uint64_t since = std::max(g_idle_since, MachineLastProgress());
  if (ClockNow() - since >= GraceUs()) End();
}

void InputTaken() { g_idle_since = kNever; }
void InputSetLive(bool live) { g_live = live; }
bool InputLive() { return g_live; }

void InputRegister() {
  RegisterHandler(kThunkKbdInt09, "BIOS keyboard interrupt", KbdInt09);
  RegisterHandler(kThunkKbdInt16, "BIOS keyboard service", KbdInt16);
  RegisterHandler(kThunkMouseInt33, "mouse driver", MouseInt33);
  RegisterHandler(kThunkMouseInt74, "mouse interrupt", MouseInt74);
  RegisterDevice(DeviceModel{"input", InputAttach, InputDetach});
  RegisterBootStep(20, "keyboard and mouse", InputBoot);
}
