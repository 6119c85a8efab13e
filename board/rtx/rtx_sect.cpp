// Sections, the DOS gate and the idle DOS call's partner, the Ctrl-C,
// critical-error, divide-error and single-step interrupts, the calls
// around the resident video driver, and the stack checks.
//
// A section is free (count 0, its semaphore holding 1) or held (count
// above 0, semaphore 0, owner set); the owner's entries nest. Only the
// owner leaves it (a leave by another task is refused with 820Fh); the
// owner is cleared on the last leave. Deleting a task that holds the
// "Global static section" or "DOS call" releases it.
#include <cstdio>
#include <cstring>
#include <string>

#include "board/rtx/rtx_internal.h"
#include "platform/machine/machine.h"
#include "platform/machine/ports.h"
#include "qvf/std_err.h"

namespace {

// The fatal end of a section entered where no task may wait.
[[noreturn]] void WithinCritical(const RtxSection* s, const void* caller) {
  const void* at = g_rtx.noted ? g_rtx.noted : caller;
  g_rtx.no_switch = 1;
  g_rtx.lock = 0;
  std::string task = g_rtx.current ? g_rtx.current->name : "RTX";
  std::string name = s && s->name ? s->name : "";
  RtxExitThroughHook();
  uint32_t off = RtxCodeOffset(at);
  char buf[256];
  snprintf(buf, sizeof buf, "\n\n*** Error in task %s: %s within critical section\n    at %lx = main + %lx (hex)\n",
           task.c_str(), name.c_str(), (unsigned long)off, (unsigned long)off);
  RtxWrite(2, buf, false);
  RtxEnd(1);
}

void StackOverflowOnAlt() {
  Out8(0x20, 0x20);
  RtxTaskError(g_rtx.fault_at, "stack overflow");
}

void DivideOnAlt() {
  Out8(0x20, 0x20);
  RtxTaskError(g_rtx.fault_at, "divide by zero");
}

void CtrlCOnAlt() {
  g_rtx.stack_check = false;
  g_rtx.no_switch = 1;
  g_rtx.lock = 0;
  Sti();
  Out8(0x20, 0x20);
  RtxTaskPrint(g_rtx.current);
  RtxExitThroughHook();
  // An interrupted run must not look like a finished one to its caller.
  RtxEnd(1);
}

}  // namespace

void RtxSectInit(RtxSection* s) {
  s->tag = RtxSectionTag;
  s->count = 0;
  s->owner = nullptr;
  s->name = "Local static section";
  s->semaphore = nullptr;
  if (RtxQueueCreate(&s->semaphore, 0, 0) == 0) RtxQueuePut(s->semaphore, nullptr);
}

int16_t RtxSectEnter(RtxSection* s) {
  const void* caller = __builtin_return_address(0);
  RtxStackCheck(caller);
  if (!RtxRunning) return 0;
  if (g_rtx.lock > 0) WithinCritical(s, caller);
  if (!s || s->tag != RtxSectionTag) return StdErrLog(kRtxBadArgument);
  if (s->count > 0 && s->owner == g_rtx.current) {
    s->count = int16_t(s->count + 1);
    return 0;
  }
  // The waiting get comes back holding the lock, so taking the semaphore
  // and becoming the owner are one step.
  int16_t rc = RtxQueueTake(s->semaphore);
  if (rc != 0) {
    RtxUnlock();
    return rc;
  }
  s->owner = g_rtx.current;
  s->count = int16_t(s->count + 1);
  RtxUnlock();
  return 0;
}

int16_t RtxSectLeave(RtxSection* s) {
  RtxStackCheck(__builtin_return_address(0));
  if (!RtxRunning) return 0;
  if (!s || s->tag != RtxSectionTag) return StdErrLog(kRtxBadArgument);
  if (s->count == 0 || s->owner != g_rtx.current) return StdErrLog(kRtxNotThere);
  s->count = int16_t(s->count - 1);
  if (s->count == 0) {
    s->owner = nullptr;
    RtxLock();
    RtxQueuePutInner(s->semaphore, nullptr, false);
    RtxUnlock();
  }
  return 0;
}

void RtxSectRelease(RtxSection* s) {
  s->count = 0;
  s->owner = nullptr;
  RtxLock();
  RtxQueuePutInner(s->semaphore, nullptr, false);
  RtxUnlock();
}

int16_t RtxSectQuery(RtxSection* s) {
  RtxStackCheck(__builtin_return_address(0));
  if (!RtxRunning) return 0;
  if (!s || s->tag != RtxSectionTag) return StdErrLog(kRtxBadArgument);
  return s->count > 0 ? StdErrLog(kRtxSectionHeld) : 0;
}

int16_t RtxStaticEnter() {
  bool noted = !g_rtx.noted;
  if (noted) g_rtx.noted = __builtin_return_address(0);
  int16_t rc = RtxSectEnter(&g_rtx.static_section);
  if (noted) g_rtx.noted = nullptr;
  return rc;
}

int16_t RtxStaticLeave() { return RtxSectLeave(&g_rtx.static_section); }

void RtxDosGate(Regs& r, void*) {
  g_rtx.idle_dos = 30;
  const void* caller = __builtin_return_address(0);
  RtxStackCheck(caller);
  g_rtx.noted = caller;
  uint16_t flags = PushF();
  Sti();
  bool held = RtxSectEnter(&g_rtx.dos_section) == 0 && RtxRunning;
  g_rtx.noted = nullptr;
  // DOS's registers and flags (carry) go back to the caller as they come.
  CallFar(g_rtx.hooks[kHook21].old, r);
  if (held) RtxSectLeave(&g_rtx.dos_section);
  PopF(flags);
}

void RtxCritInt(Regs& r, void*) {
  // DOS is inside a call: its old handler, not the gate.
  for (;;) {
    RtxDosPrint("\r\nCritical Error Occurred: Retry, Ignore, Fail? ");
    Regs k;
    k.set_ah(0x01);
    RtxDos(k);
    if (k.carry()) {
      // No key can come any more: failing the call is all that is left.
      r.set_al(3);
      return;
    }
    char c = char(k.al());
    if (c == 'r' || c == 'R') return r.set_al(1);
    if (c == 'i' || c == 'I') return r.set_al(0);
    if (c == 'f' || c == 'F') return r.set_al(3);
  }
}

void RtxCtrlCStop() {
  g_rtx.ctrlc_hold = 1;
  RtxRunOnAlt(CtrlCOnAlt);
}

void RtxCtrlCInt(Regs&, void*) {
  if (RtxRunning && g_rtx.ctrlc_hold == 0) RtxCtrlCStop();
  else g_rtx.ctrlc_count = int16_t(g_rtx.ctrlc_count + 1);
}

void RtxDriverEnter() {
  g_rtx.no_switch = int16_t(g_rtx.no_switch + 1);
  g_rtx.ctrlc_hold = int16_t(g_rtx.ctrlc_hold + 1);
}

void RtxDriverLeave() {
  g_rtx.ctrlc_hold = int16_t(g_rtx.ctrlc_hold - 1);
  g_rtx.no_switch = int16_t(g_rtx.no_switch - 1);
  if (g_rtx.ctrlc_hold == 0 && g_rtx.ctrlc_count > 0 && RtxRunning) RtxCtrlCStop();
}

void RtxDivideInt(Regs&, void*) {
  g_rtx.lock = 1;
  // Where the division was, when the processor's divide error raised it.
  uintptr_t at = MachineDivideAddress();
  g_rtx.fault_at = at ? reinterpret_cast<const void*>(at) : __builtin_return_address(0);
  RtxRunOnAlt(DivideOnAlt);
}

void RtxStepInt(Regs&, void*) {}

void RtxStackCheck(const void* caller) {
  if (!g_rtx.stack_check || !RtxRunning) return;
  RtxTask* t = g_rtx.current;
  if (!t || t->fiber != FiberCurrent()) return;
  if (uintptr_t(__builtin_frame_address(0)) >= t->stack_base + 256) return;
  g_rtx.no_switch = 1;
  g_rtx.stack_check = false;
  g_rtx.lock = 1;
  g_rtx.fault_at = caller;
  RtxRunOnAlt(StackOverflowOnAlt);
}

void RtxGuardFault(Fiber* f, uintptr_t, uintptr_t code) {
  if (f == g_rtx.alt) RtxAltStackOverflow();
  // The signal stack is this path's alternate stack.
  g_rtx.no_switch = 1;
  g_rtx.stack_check = false;
  g_rtx.lock = 1;
  Out8(0x20, 0x20);
  RtxTaskError(reinterpret_cast<const void*>(code), "stack overflow");
}

void RtxAltStackOverflow() {
  g_rtx.no_switch = 1;
  static const char kText[] = "\r\nUnexpected RtxAltStkOvr\r\n";
  Regs c;
  c.set_ah(0x03);
  Int86(0x10, c);
  RtxDosBlock text(sizeof kText);
  Regs w;
  if (uint32_t at = text.at) {
    ArenaWrite(at, kText, sizeof kText - 1);
    w.ax = 0x1301;
    w.bx = 0x0004;
    w.cx = uint16_t(sizeof kText - 1);
    w.dx = c.dx;
    w.es = uint16_t(at >> 4);
    w.bp = uint16_t(at & 15);
    Int86(0x10, w);
  }
  RtxEnd(1);
}
