// Tasks: records, the main task, create, end and delete, the queries and
// settings, the task table and the task error.
//
// A task's stack is a fiber's (platform/machine/fiber.h): at least the
// size asked for, filled with 5Ah, with a guard area below. Its stack base
// (the lowest address it may use) lies kFatalRoom above the fiber's lowest
// byte, so that the stack check's fatal path still has room to run.
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <new>
#include <string>
#include <unordered_set>

#include "board/rtx/rtx_internal.h"
#include "platform/dos/dos_faults.h"
#include "qvf/std_err.h"

namespace {

constexpr uintptr_t kFatalRoom = 16 * 1024;
constexpr uintptr_t kMainFill = 32 * 1024;  // how much of the program's stack is measured

// The records not yet freed: a handle a program passes is looked up here
// before it is used.
std::unordered_set<const RtxTask*> g_live;

bool Known(const RtxTask* t) { return t && g_live.count(t) != 0; }

uint16_t Used(const RtxTask* t) {
  if (!t->fiber) return 0;
  uintptr_t hi = FiberStackHigh(t->fiber);
  uintptr_t first = t->fill_low + FiberUnusedFrom(t->fiber, t->fill_low);
  uintptr_t used = hi > first ? hi - first : 0;
  return uint16_t(used > 0xFFFF ? 0xFFFF : used);
}

// Grows the program's stack so that the part below the caller is mapped.
__attribute__((noinline)) void TouchBelow() {
  volatile char probe[kMainFill + 8 * 1024];
  for (size_t i = sizeof probe; i > 0; i -= 4096) probe[i - 1] = 0;
  probe[0] = 0;
}

// Ends the current task from itself: its record and stack are freed on
// the alternate stack, and the most urgent ready task runs. The main
// task's stack is the program's: only its record goes.
void EndCurrent(RtxTask* t) {
  g_rtx.no_switch = int16_t(g_rtx.no_switch + 1);
  g_rtx.job_task = t;
  g_rtx.job = RtxAltJob::kEndTask;
  if (t->fiber == FiberMain()) FiberSwitch(g_rtx.alt);
  FiberExitTo(g_rtx.alt);
}

void TaskStart(void* arg) {
  RtxTask* t = static_cast<RtxTask*>(arg);
  t->entry(t->args);
  if (!RtxRunning) RtxEnd(0);
  EndCurrent(t);
}

std::string Line(char mark, const RtxTask* t) {
  char buf[160];
  snprintf(buf, sizeof buf, "%c%-7s %3d %4x %4x %5u %3d %3d %3d %3d %6lx %6lx ", mark, t->name, t->level,
           unsigned(t->stack_size), unsigned(Used(t)), unsigned(t->resume_count), t->ems[0], t->ems[1], t->ems[2],
           t->ems[3], (unsigned long)t->wait_start, (unsigned long)t->wake_time);
  std::string s = buf;
  for (int b = 5; b >= 0; --b) {
    snprintf(buf, sizeof buf, "%02x", unsigned((t->wait_map.w[b / 2] >> ((b & 1) * 8)) & 0xFF));
    s += buf;
  }
  s += "\n";
  if (RtxdHas(0x8000) && t->fiber) {
    uint32_t at = RtxCodeOffset(t->switched_at);
    snprintf(buf, sizeof buf, "cs:ip = %04x:%04x   flags = %04x\n", unsigned(at >> 16), unsigned(at & 0xFFFF),
             unsigned(t->saved_flags));
    s += buf;
    uint16_t words[48];
    FiberReadStack(t->fiber, FiberSavedSp(t->fiber), words, sizeof words);
    for (uint16_t w : words) {
      snprintf(buf, sizeof buf, "%04x ", unsigned(w));
      s += buf;
    }
    s += "\n";
  }
  return s;
}

}  // namespace

RtxTask* RtxTaskNew() {
  if (DosFaultHit(kDosFaultAlloc)) return nullptr;
  RtxTask* t = new (std::nothrow) RtxTask{};
  if (!t) return nullptr;
  for (int16_t& p : t->ems) p = -1;
  g_live.insert(t);
  return t;
}

void RtxTaskFree(RtxTask* t) {
  if (!t) return;
  g_live.erase(t);
  if (t == g_rtx.main_task) g_rtx.main_task = nullptr;
  if (t->fiber && t->fiber != FiberMain() && t->fiber != FiberCurrent()) FiberDelete(t->fiber);
  delete t;
}

void RtxTaskNumber(RtxTask* t, uint16_t number) { snprintf(t->name, sizeof t->name, "Task%03u", number % 1000u); }

void RtxTaskFreeListed() {
  for (;;) {
    RtxTask* t = nullptr;
    for (int l = 0; l < kRtxLevels && !t; ++l) t = g_rtx.ready_head[l];
    if (!t) t = g_rtx.wait_head;
    if (!t) t = g_rtx.timer_head;
    if (!t) return;
    RtxUnlist(t);
    if (t == g_rtx.current) continue;
    RtxTaskFree(t);
  }
}

// The main task keeps the program's own stack; the part of it below the
// caller is filled for the usage measure.
RtxTask* RtxMainTask() {
  RtxTask* t = RtxTaskNew();
  if (!t) return nullptr;
  Fiber* f = FiberCurrent();
  t->fiber = f;
  t->stack_base = FiberStackLow(f) + kFatalRoom;
  uintptr_t size = FiberStackHigh(f) - t->stack_base;
  t->stack_size = uint16_t(size > 0xFFFF ? 0xFFFF : size);
  TouchBelow();
  uintptr_t here = uintptr_t(__builtin_frame_address(0));
  uintptr_t top = here - 4096;
  uintptr_t low = top - kMainFill;
  if (low < t->stack_base) low = t->stack_base;
  FiberFillStack(low, top);
  t->fill_low = low;
  t->initial_sp = here;
  RtxTaskNumber(t, 0);
  return t;
}

int16_t RtxTaskCreate(RtxTaskEntry entry, RtxTask** task, int level, uint16_t stack_size, RtxTaskArgs args) {
  RtxStackCheck(__builtin_return_address(0));
  if (!RtxRunning) return 0;
  if (g_rtx.lock > 0) return StdErrLog(kRtxLocked);
  RtxTask* t = RtxTaskNew();
  if (!t) return StdErrLog(kRtxNoMemory);
  t->fiber = FiberCreate(size_t(stack_size) + 17, TaskStart, t);
  if (!t->fiber) {
    delete t;
    return StdErrLog(kRtxNoMemory);
  }
  t->level = int16_t(level < 0 ? 0 : level > 15 ? 15 : level);
  t->entry = entry;
  t->args = args;
  t->stack_size = stack_size;
  t->stack_base = FiberStackLow(t->fiber) + kFatalRoom;
  t->fill_low = FiberStackLow(t->fiber);
  t->initial_sp = FiberStackHigh(t->fiber);
  t->stack_owned = 1;
  t->saved_flags = 0x0202;
  g_rtx.name_counter = uint16_t((g_rtx.name_counter + 1) % 1000);
  RtxTaskNumber(t, g_rtx.name_counter);
  if (task) *task = t;
  // The new task joins its level; the creator goes back to the head of
  // its own, so a more urgent task runs at once, one of the same level
  // after the creator.
  RtxTask* me = g_rtx.current;
  g_rtx.lock = 1;
  RtxReadyAppend(t);
  RtxReadyPushHead(me);
  me->resume_lock = 0;
  g_rtx.current = nullptr;
  RtxSwitchOut(me, RtxAltJob::kDispatch);
  return 0;
}

int16_t RtxTaskDelete(RtxTask* task) {
  RtxStackCheck(__builtin_return_address(0));
  if (!RtxRunning) return 0;
  if (g_rtx.lock > 0) return StdErrLog(kRtxLocked);
  RtxTask* t = task ? task : g_rtx.current;
  if (!Known(t)) return StdErrLog(kRtxBadArgument);
  // The executive's own sections are released for a task that goes.
  for (RtxSection* s : {&g_rtx.static_section, &g_rtx.dos_section})
    if (s->count > 0 && s->owner == t) RtxSectRelease(s);
  if (t == g_rtx.current) {
    EndCurrent(t);
    return 0;
  }
  RtxLock();
  bool listed = t->on_ready || t->on_wait || t->on_timer;
  if (listed) {
    RtxUnlist(t);
    RtxTaskFree(t);
  }
  RtxUnlock();
  return listed ? 0 : StdErrLog(kRtxBadArgument);
}

int16_t RtxTaskGet(void* task, int code, void* out) {
  RtxStackCheck(__builtin_return_address(0));
  RtxTask* t = task ? static_cast<RtxTask*>(task) : g_rtx.current;
  if (!t || !Known(t)) return RtxRunning ? StdErrLog(kRtxBadArgument) : 0;
  static RtxEventMap wait_copy;
  switch (code) {
    case 38: *static_cast<const RtxEventMap**>(out) = &t->wake_map; break;
    case 39: *static_cast<uint32_t*>(out) = t->wake_time; break;
    case 40:
      wait_copy = t->wait_map;
      *static_cast<const RtxEventMap**>(out) = &wait_copy;
      break;
    case RtxTaskName: *static_cast<const char**>(out) = t->name; break;
    case 42: *static_cast<int16_t*>(out) = t->level; break;
    case 43: {
      uint16_t f = 0;
      if (t == g_rtx.current) f |= kRtxRunning;
      if (t->on_ready) f |= kRtxReady;
      if (t->on_wait) f |= kRtxWaitEvents;
      if (t->on_timer) f |= kRtxWaitTime;
      *static_cast<uint16_t*>(out) = f;
      break;
    }
    default: return StdErrLog(kRtxBadArgument);
  }
  return 0;
}

int16_t RtxTaskSet(RtxTask* task, int code, intptr_t value) {
  RtxStackCheck(__builtin_return_address(0));
  RtxTask* t = task ? task : g_rtx.current;
  if (!t || !Known(t)) return RtxRunning ? StdErrLog(kRtxBadArgument) : 0;
  if (code == RtxTaskName) {
    const char* name = reinterpret_cast<const char*>(value);
    std::strncpy(t->name, name ? name : "", 7);
    t->name[7] = 0;
    return 0;
  }
  if (code != 42 || value < 0 || value > 15) return StdErrLog(kRtxBadArgument);
  RtxLock();
  bool ready = t->on_ready;
  if (ready) RtxUnlist(t);
  t->level = int16_t(value);
  if (ready) RtxReadyAppend(t);
  g_rtx.preempt = true;
  RtxUnlock();
  return 0;
}

void RtxTaskPrint(RtxTask* marked) {
  bool was_running = RtxRunning, was_checking = g_rtx.stack_check;
  RtxRunning = false;
  g_rtx.stack_check = false;
  char buf[64];
  snprintf(buf, sizeof buf, "\nCurrent tick = %lx\n", (unsigned long)g_rtx.ticks);
  std::string s = buf;
  s += "\n  Task  Levl Size Used Resume   Ems pages    BegTic EndTic    Event map\n";
  if (marked) s += Line('*', marked);
  for (int l = 0; l < kRtxLevels; ++l)
    for (RtxTask* t = g_rtx.ready_head[l]; t; t = t->next_ready) s += Line('r', t);
  for (RtxTask* t = g_rtx.timer_head; t; t = t->next_timed) s += Line('t', t);
  for (RtxTask* t = g_rtx.wait_head; t; t = t->next_wait) s += Line('w', t);
  RtxWrite(2, s.c_str(), false);
  g_rtx.stack_check = was_checking;
  RtxRunning = was_running;
}

void RtxTaskError(const void* code_address, const char* message) {
  std::string name = g_rtx.current ? g_rtx.current->name : "RTX";
  // No switch from here on; the exit hook may still print.
  g_rtx.no_switch = 1;
  g_rtx.lock = 0;
  RtxExitThroughHook();
  uint32_t at = RtxCodeOffset(code_address);
  char buf[160];
  snprintf(buf, sizeof buf, "Task %s error: %s at %x:%x\n", name.c_str(), message, unsigned(at >> 16),
           unsigned(at & 0xFFFF));
  RtxWrite(2, buf, false);
  RtxEnd(1);
}

int RtxSingleStepOn() {
  if (!RtxdHas(0x100)) return 1;
  g_rtx.single_step = true;
  return 0;
}

void RtxSingleStepOff() { g_rtx.single_step = false; }
