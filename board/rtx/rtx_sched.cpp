// The scheduler: ready, timer and event-wait lists, the reschedule path,
// dispatch, the delivery and timer passes, the wait, signals, events, the
// lock, and the timer and keyboard interrupts.
//
// Definitions:
//   current      the task that runs (none while the alternate stack's
//                context works); it is on no list.
//   ready list   one per level, first in first out; a preempted task goes
//                back to the head of its level, a woken one to the tail.
//   alternate    the context of its own (g_rtx.alt) where the passes,
//                dispatch, idling and the ends of tasks run. A task enters
//                it with RtxSwitchOut; it leaves it only by resuming a task
//                (Resume), and is entered again at the top of AltMain.
//
// Invariants:
//   1. A task is on at most one ready list; a ready task is on no other
//      list. A waiting task may be on the event-wait and the timer list.
//   2. The timer list is ordered by wake time; equal times keep their
//      order of arrival.
//   3. Lists change only under the lock (count above 0) or on the
//      alternate stack.
//   4. Interrupt handlers change only counters, flags and event bits; a
//      handler's reschedule on the alternate stack returns at once (the
//      loop there sees the flags).
//
// Transitions: ready --Dispatch--> current --RtxWait--> waiting / ready
// (yield) --DeliveryPass, TimerPass--> ready; current --RtxReschedule
// (preempted)--> head of ready; current --task end, delete--> freed.
#include <cstdarg>

#include "board/rtx/rtx_internal.h"
#include "board/znv_board.h"
#include "platform/machine/clock.h"
#include "platform/machine/ports.h"
#include "qvf/std_err.h"

namespace {

RtxTask* PopReady() {
  for (int l = 0; l < kRtxLevels; ++l) {
    RtxTask* t = g_rtx.ready_head[l];
    if (!t) continue;
    g_rtx.ready_head[l] = t->next_ready;
    if (!t->next_ready) g_rtx.ready_tail[l] = nullptr;
    t->next_ready = nullptr;
    t->on_ready = false;
    return t;
  }
  return nullptr;
}

void ReadyRemove(RtxTask* t) {
  if (!t->on_ready) return;
  RtxTask** p = &g_rtx.ready_head[t->level];
  RtxTask* prev = nullptr;
  while (*p && *p != t) {
    prev = *p;
    p = &(*p)->next_ready;
  }
  if (*p) *p = t->next_ready;
  if (g_rtx.ready_tail[t->level] == t) g_rtx.ready_tail[t->level] = prev;
  t->next_ready = nullptr;
  t->on_ready = false;
}

void WaitAppend(RtxTask* t) {
  t->prev_wait = g_rtx.wait_tail;
  t->next_wait = nullptr;
  if (g_rtx.wait_tail) g_rtx.wait_tail->next_wait = t;
  else g_rtx.wait_head = t;
  g_rtx.wait_tail = t;
  t->on_wait = true;
}

void WaitRemove(RtxTask* t) {
  if (!t->on_wait) return;
  if (t->prev_wait) t->prev_wait->next_wait = t->next_wait;
  else g_rtx.wait_head = t->next_wait;
  if (t->next_wait) t->next_wait->prev_wait = t->prev_wait;
  else g_rtx.wait_tail = t->prev_wait;
  t->prev_wait = t->next_wait = nullptr;
  t->on_wait = false;
}

bool NotLater(uint32_t a, uint32_t b) { return int32_t(a - b) <= 0; }

void TimerInsert(RtxTask* t) {
  RtxTask* prev = nullptr;
  RtxTask* p = g_rtx.timer_head;
  while (p && NotLater(p->wake_time, t->wake_time)) {
    prev = p;
    p = p->next_timed;
  }
  t->prev_timed = prev;
  t->next_timed = p;
  if (prev) prev->next_timed = t;
  else g_rtx.timer_head = t;
  if (p) p->prev_timed = t;
  t->on_timer = true;
}

void TimerRemove(RtxTask* t) {
  if (!t->on_timer) return;
  if (t->prev_timed) t->prev_timed->next_timed = t->next_timed;
  else g_rtx.timer_head = t->next_timed;
  if (t->next_timed) t->next_timed->prev_timed = t->prev_timed;
  t->prev_timed = t->next_timed = nullptr;
  t->on_timer = false;
}

// Whoever the passes woke runs before a current task of its level: the
// current one goes back to the head of its list.
void PreemptCurrent() {
  if (!g_rtx.current) return;
  RtxReadyPushHead(g_rtx.current);
  g_rtx.current = nullptr;
}

void DeliveryPass() {
  g_rtx.waited = RtxEventMap{};
  RtxEventMap delivered{};
  bool woke = false;
  for (RtxTask* t = g_rtx.wait_head; t;) {
    RtxTask* next = t->next_wait;
    RtxEventMap hit = EvAnd(t->wait_map, RtxPendingEvents);
    if (EvAny(hit)) {
      t->wake_map = hit;
      WaitRemove(t);
      TimerRemove(t);
      RtxReadyAppend(t);
      EvAdd(delivered, hit);
      // Semaphore and queue events reach only the first task waiting.
      if (EvAny(EvAnd(hit, g_rtx.consume))) EvRemove(RtxPendingEvents, hit);
      woke = true;
    } else {
      EvAdd(g_rtx.waited, t->wait_map);
    }
    t = next;
  }
  EvRemove(RtxPendingEvents, delivered);
  if (woke) PreemptCurrent();
}

void TimerPass() {
  uint32_t now = g_rtx.ticks;
  bool woke = false;
  while (g_rtx.timer_head && NotLater(g_rtx.timer_head->wake_time, now)) {
    RtxTask* t = g_rtx.timer_head;
    t->wait_map = RtxEventMap{};
    EvSet(t->wake_map, kRtxEventTimeout);
    TimerRemove(t);
    WaitRemove(t);
    RtxReadyAppend(t);
    woke = true;
  }
  if (woke) PreemptCurrent();
}

void Resume(RtxTask* t) { FiberSwitch(t->fiber); }

// The VRAM driver's mapping of a task, through the executive's 8-byte area
// in DOS memory, when the executive runs the video library.
void SaveBoardMap(RtxTask* t) {
  if (!g_rtx.board_kept || !g_rtx.map_area) return;
  uint32_t at = uint32_t(g_rtx.map_area) * 16;
  if (VramSaveMap(MakeFar(g_rtx.map_area, 0)) != 0) return;
  for (int i = 0; i < 4; ++i) t->board_map[i] = Peek16(at + uint32_t(2 * i));
}

void RestoreBoardMap(const RtxTask* t) {
  if (!g_rtx.board_kept || !g_rtx.map_area) return;
  uint32_t at = uint32_t(g_rtx.map_area) * 16;
  for (int i = 0; i < 4; ++i) Poke16(at + uint32_t(2 * i), t->board_map[i]);
  VramRestoreMap(MakeFar(g_rtx.map_area, 0));
}

// With nothing ready: the end of the program when nobody waits for
// anything, else an idle wait with interrupts enabled until an event or a
// time-out is pending.
void NothingReady() {
  if (!g_rtx.timer_head && !g_rtx.wait_head) {
    g_rtx.lock = 0;
    RtxExitThroughHook();
    RtxEnd(0);
  }
  g_rtx.lock = 0;
  Out8(0x20, 0x20);
  Sti();
  while (!RtxAbortRequest && !g_rtx.timer_pending) HostYield();
  g_rtx.lock = 1;
}

// Takes the most urgent ready task as the current one and resumes it.
// False when the loop must go on first (nothing was ready, or the task
// resumes unlocked while something is pending).
bool Dispatch() {
  RtxTask* t = PopReady();
  if (!t) {
    NothingReady();
    return false;
  }
  g_rtx.current = t;
  RestoreBoardMap(t);
  RtxEmsRestore(t);
  t->resume_count = uint16_t(t->resume_count + 1);
  uint16_t lock = t->resume_lock;
  t->resume_lock = 0;
  if (lock == 0 && (RtxAbortRequest || g_rtx.timer_pending)) return false;
  g_rtx.lock = int16_t(lock);
  Resume(t);
  return true;
}

// The reschedule path's loop, on the alternate stack. Returns once a task
// was resumed and switched back here.
void Loop(bool dispatch_first) {
  g_rtx.lock = 1;
  if (dispatch_first && !g_rtx.current && Dispatch()) return;
  for (;;) {
    Cli();
    if (RtxAbortRequest) {
      RtxAbortRequest = false;
      Sti();
      DeliveryPass();
    } else if (g_rtx.timer_pending) {
      g_rtx.timer_pending = false;
      Sti();
      TimerPass();
    } else if (g_rtx.preempt) {
      g_rtx.preempt = false;
      PreemptCurrent();
    } else if (!g_rtx.current) {
      if (Dispatch()) return;
    } else {
      g_rtx.lock = 0;
      Resume(g_rtx.current);
      return;
    }
  }
}

void AltMain(void*) {
  for (;;) {
    RtxAltJob job = g_rtx.job;
    g_rtx.job = RtxAltJob::kNone;
    switch (job) {
      case RtxAltJob::kFatal:
        g_rtx.job_fatal();
        break;
      case RtxAltJob::kEndTask: {
        // A task's stack is freed here, never on itself.
        RtxTask* t = g_rtx.job_task;
        g_rtx.job_task = nullptr;
        if (g_rtx.current == t) g_rtx.current = nullptr;
        RtxTaskFree(t);
        g_rtx.no_switch = int16_t(g_rtx.no_switch - 1);
        Loop(true);
        break;
      }
      case RtxAltJob::kDispatch:
        Loop(true);
        break;
      case RtxAltJob::kNone:
        Loop(false);
        break;
    }
  }
}

bool Blocked() {
  if (g_rtx.lock > 0) {
    StdErrLog(kRtxLocked);
    return true;
  }
  return false;
}

int16_t WaitList(int count, va_list ap, uint16_t resume_lock) {
  RtxEventMap events{};
  bool timed = false;
  uint32_t timeout = 0;
  for (int i = 0; i < count; ++i) {
    int e = va_arg(ap, int);
    if (e == kRtxEventTimeout) {
      uint32_t lo = uint16_t(va_arg(ap, int));
      uint32_t hi = uint16_t(va_arg(ap, int));
      timed = true;
      timeout = lo | (hi << 16);
    } else if (e >= 0 && e < kRtxEvents) {
      EvSet(events, e);
    }
  }
  return RtxWait(events, timed, timeout, resume_lock);
}

}  // namespace

void RtxSchedReset() {
  g_rtx.current = nullptr;
  for (int l = 0; l < kRtxLevels; ++l) g_rtx.ready_head[l] = g_rtx.ready_tail[l] = nullptr;
  g_rtx.timer_head = g_rtx.wait_head = g_rtx.wait_tail = nullptr;
  g_rtx.lock = 0;
  g_rtx.timer_pending = g_rtx.preempt = false;
  RtxAbortRequest = false;
  g_rtx.ticks = 0;
  g_rtx.fraction = 0;
  g_rtx.idle_dos = 30;
  g_rtx.job = RtxAltJob::kNone;
  // Events 0, 1, 3, 6, 7 and 11 are the system's.
  RtxEventMap all = {{0xF734, 0xFFFF, 0xFFFF}};
  g_rtx.free_map = all;
  g_rtx.allocatable = all;
  RtxPendingEvents = RtxEventMap{};
  g_rtx.consume = RtxEventMap{};
  g_rtx.waited = RtxEventMap{};
}

bool RtxSchedStart() {
  if (!g_rtx.alt) g_rtx.alt = FiberCreate(2517, AltMain, nullptr);
  return g_rtx.alt != nullptr;
}

void RtxReadyAppend(RtxTask* t) {
  t->next_ready = nullptr;
  if (g_rtx.ready_tail[t->level]) g_rtx.ready_tail[t->level]->next_ready = t;
  else g_rtx.ready_head[t->level] = t;
  g_rtx.ready_tail[t->level] = t;
  t->on_ready = true;
}

void RtxReadyPushHead(RtxTask* t) {
  t->next_ready = g_rtx.ready_head[t->level];
  g_rtx.ready_head[t->level] = t;
  if (!g_rtx.ready_tail[t->level]) g_rtx.ready_tail[t->level] = t;
  t->on_ready = true;
}

void RtxUnlist(RtxTask* t) {
  ReadyRemove(t);
  WaitRemove(t);
  TimerRemove(t);
}

void RtxSwitchOut(RtxTask* me, RtxAltJob job) {
  me->switched_at = __builtin_return_address(0);
  me->saved_flags = PushF();
  SaveBoardMap(me);
  g_rtx.job = job;
  FiberSwitch(g_rtx.alt);
}

void RtxRunOnAlt(void (*fn)()) {
  if (!g_rtx.alt || FiberCurrent() == g_rtx.alt) fn();
  if (g_rtx.current && g_rtx.current->fiber == FiberCurrent()) g_rtx.current->switched_at = __builtin_return_address(0);
  g_rtx.job_fatal = fn;
  g_rtx.job = RtxAltJob::kFatal;
  FiberSwitch(g_rtx.alt);
  fn();  // not reached: fn ends the program
  RtxEnd(1);
}

void RtxReschedule(bool irq) {
  RtxTask* me = g_rtx.current;
  bool pending = RtxAbortRequest || g_rtx.timer_pending || g_rtx.preempt;
  bool stay = !RtxRunning || g_rtx.no_switch != 0 || !pending || !me || me->fiber != FiberCurrent() ||
              (g_rtx.board_vector >= 0 && InterruptServingVector(uint8_t(g_rtx.board_vector))) ||
              (irq && RtxdHas(0x1000) && g_rtx.far_stack && me != g_rtx.main_task);
  if (stay) {
    g_rtx.lock = 0;
    return;
  }
  me->resume_lock = 0;
  RtxSwitchOut(me, RtxAltJob::kNone);
}

int16_t RtxWait(const RtxEventMap& events, bool timed, uint32_t timeout, uint16_t resume_lock) {
  if (!RtxRunning) return 0;
  if (Blocked()) return kRtxLocked;
  RtxTask* me = g_rtx.current;
  // Only a task can wait: not the alternate stack's context.
  if (!me || me->fiber != FiberCurrent()) return StdErrLog(kRtxLocked);
  uint32_t now = g_rtx.ticks;
  g_rtx.lock = 1;
  me->wake_map = RtxEventMap{};
  me->wait_map = RtxEventMap{};
  me->wake_time = 0;
  bool listed = EvAny(events);
  bool zero = timed && timeout == 0;
  bool at_once = false;
  if (listed && !zero) {
    RtxEventMap hit = EvAnd(events, RtxPendingEvents);
    if (EvAny(hit)) {
      EvRemove(RtxPendingEvents, hit);
      me->wake_map = hit;
      RtxReadyPushHead(me);
      at_once = true;
    } else {
      me->wait_map = events;
      WaitAppend(me);
      EvAdd(g_rtx.waited, events);
    }
  } else if (!timed || zero) {
    // A plain yield: the tasks of the same level run first.
    EvSet(me->wake_map, kRtxEventTimeout);
    RtxReadyAppend(me);
  }
  // A task that already has its events is ready: it must not also wait
  // for the time.
  if (timed && timeout != 0 && !at_once) {
    me->wake_time = now + timeout;
    me->wait_start = now;
    TimerInsert(me);
  }
  me->resume_lock = resume_lock;
  g_rtx.current = nullptr;
  RtxSwitchOut(me, RtxAltJob::kDispatch);
  return 0;
}

int16_t RtxYield(int count, ...) {
  RtxStackCheck(__builtin_return_address(0));
  va_list ap;
  va_start(ap, count);
  int16_t rc = WaitList(count, ap, 0);
  va_end(ap);
  return rc;
}

void RtxSignalEvent(int event) {
  EvSet(RtxPendingEvents, event);
  RtxAbortRequest = true;
  if (RtxRunning && g_rtx.lock == 0) {
    g_rtx.lock = 1;
    RtxReschedule(false);
  }
}

int16_t RtxSignal(int event) {
  RtxStackCheck(__builtin_return_address(0));
  if (!RtxRunning) return 0;
  if (event < 0 || event >= kRtxEvents || !EvTest(g_rtx.allocatable, event) || EvTest(g_rtx.free_map, event))
    return StdErrLog(kRtxBadArgument);
  RtxSignalEvent(event);
  return 0;
}

int16_t RtxSignalSys(int event) {
  RtxStackCheck(__builtin_return_address(0));
  if (!RtxRunning) return 0;
  if (event < 0 || event >= kRtxEvents) return kRtxBadArgument;
  RtxSignalEvent(event);
  return 0;
}

int16_t RtxEventAlloc(int16_t* event) {
  RtxStackCheck(__builtin_return_address(0));
  for (int e = 0; e < kRtxEvents; ++e) {
    if (!EvTest(g_rtx.free_map, e)) continue;
    EvClear(g_rtx.free_map, e);
    *event = int16_t(e);
    return 0;
  }
  return StdErrLog(kRtxBusy);
}

int16_t RtxEventFree(int event) {
  RtxStackCheck(__builtin_return_address(0));
  if (event < 0 || event >= kRtxEvents || !EvTest(g_rtx.allocatable, event) || EvTest(g_rtx.free_map, event))
    return StdErrLog(kRtxEventNotAllocated);
  EvSet(g_rtx.free_map, event);
  return 0;
}

int RtxEventTest(int event) {
  RtxStackCheck(__builtin_return_address(0));
  if (!g_rtx.current || event < 0 || event >= kRtxEvents) return 0;
  return EvTest(g_rtx.current->wake_map, event);
}

void RtxLock() {
  if (RtxRunning) g_rtx.lock = int16_t(g_rtx.lock + 1);
}

void RtxUnlock() {
  if (g_rtx.lock > 0) g_rtx.lock = int16_t(g_rtx.lock - 1);
  if (!RtxRunning || g_rtx.lock != 0) return;
  bool due = g_rtx.preempt || (g_rtx.timer_pending && g_rtx.timer_head) ||
             (RtxAbortRequest && EvAny(EvAnd(RtxPendingEvents, g_rtx.waited)));
  if (!due) return;
  g_rtx.lock = 1;
  RtxReschedule(false);
}

// The wait with resume lock, for sections and queues: the task comes back
// holding the lock.
int16_t RtxWaitLocked(int event) {
  RtxEventMap m{};
  EvSet(m, event);
  return RtxWait(m, false, 0, 1);
}

void RtxTimerInt(Regs& r, void*) {
  // Let DOS see a call now and then while no task calls it.
  if (RtxOn(0x400) && g_rtx.dos_section.count == 0 && --g_rtx.idle_dos <= 0) {
    g_rtx.idle_dos = 30;
    Regs d;
    d.set_ah(0x30);
    RtxDos(d);
  }
  // The BIOS's own handler keeps its 18.2 Hz: 3333 of every 5493 ticks.
  g_rtx.fraction = uint16_t(g_rtx.fraction + 3333);
  if (g_rtx.fraction < 5493) {
    Out8(0x20, 0x20);
  } else {
    g_rtx.fraction = uint16_t(g_rtx.fraction - 5493);
    CallFar(g_rtx.hooks[kHook08].old, r);
  }
  g_rtx.lock = int16_t(g_rtx.lock + 1);
  g_rtx.ticks = g_rtx.ticks + 1;
  g_rtx.timer_pending = true;
  if (g_rtx.lock == 1) RtxReschedule(true);
  else g_rtx.lock = int16_t(g_rtx.lock - 1);
}

void RtxKeyInt(Regs& r, void*) {
  g_rtx.lock = int16_t(g_rtx.lock + 1);
  uint8_t code = In8(0x60);
  CallFar(g_rtx.hooks[kHook09].old, r);
  // Shifts, Ctrl, Alt, the lock keys and SysReq are no key presses.
  static const uint8_t kQuiet[] = {0x2A, 0x36, 0x1D, 0x38, 0x3A, 0x45, 0x46, 0x54};
  bool quiet = false;
  for (uint8_t q : kQuiet) quiet = quiet || code == q;
  if (!(code & 0x80) && !quiet) {
    EvSet(RtxPendingEvents, kRtxEventKey);
    RtxAbortRequest = true;
  }
  if (g_rtx.lock == 1) RtxReschedule(true);
  else g_rtx.lock = int16_t(g_rtx.lock - 1);
}
