// The DOS gate (see dos_gate.h).
#include "platform/dos/dos_gate.h"

#include "platform/dos/dos.h"
#include "platform/machine/cpu.h"
#include "platform/machine/fiber.h"
#include "platform/machine/machine.h"

namespace {

int g_inside = 0;
const std::function<void()>* g_pending = nullptr;

// A task of the executive may be switched out inside a DOS call: the next
// task's calls are not inside one, and go through the gate.
void KeepPerFiber() {
  static const bool kept = [] {
    FiberKeepPerFiber(&g_inside, sizeof g_inside);
    FiberKeepPerFiber(&g_pending, sizeof g_pending);
    return true;
  }();
  (void)kept;
}

}  // namespace

DosInside::DosInside() {
  KeepPerFiber();
  ++g_inside;
}
DosInside::~DosInside() { --g_inside; }

bool DosGateNeeded() {
  KeepPerFiber();
  if (g_inside > 0 || !MachineAttached()) return false;
  // Not hooked while the vector is DOS's own thunk record.
  uint32_t at = Linear(GetVector(0x21));
  if (!ArenaValid(at, kThunkSize)) return false;
  const ThunkRec* t = ArenaAt<ThunkRec>(at);
  return !(t->op == 0xF1 && t->magic == 'P' && uint16_t(t->id) == kThunkDosInt21);
}

void DosGateRun(const std::function<void()>& body) {
  g_pending = &body;
  Regs r;
  r.ax = uint16_t(kDosGateFunction << 8);
  Int86(0x21, r);
  // A hook that did not chain to DOS kept the call from it; the program
  // still gets what it asked for.
  if (g_pending) {
    g_pending = nullptr;
    DosInside inside;
    body();
  }
}

void DosGateServe() {
  const std::function<void()>* body = g_pending;
  g_pending = nullptr;
  if (body) (*body)();
}
