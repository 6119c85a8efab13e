// Between the files of the executive only: its state record, the task
// record, the event-map helpers and the steps the modules share.
#pragma once
#include <cstdint>

#include "board/rtx/rtx.h"
#include "platform/machine/cpu.h"
#include "platform/machine/fiber.h"

// Event maps.
inline bool EvTest(const RtxEventMap& m, int n) { return (m.w[n >> 4] >> (n & 15)) & 1; }
inline void EvSet(RtxEventMap& m, int n) { m.w[n >> 4] = uint16_t(m.w[n >> 4] | (1u << (n & 15))); }
inline void EvClear(RtxEventMap& m, int n) { m.w[n >> 4] = uint16_t(m.w[n >> 4] & ~(1u << (n & 15))); }
inline RtxEventMap EvAnd(const RtxEventMap& a, const RtxEventMap& b) {
  return {{uint16_t(a.w[0] & b.w[0]), uint16_t(a.w[1] & b.w[1]), uint16_t(a.w[2] & b.w[2])}};
}
inline void EvAdd(RtxEventMap& a, const RtxEventMap& b) {
  for (int i = 0; i < 3; ++i) a.w[i] = uint16_t(a.w[i] | b.w[i]);
}
inline void EvRemove(RtxEventMap& a, const RtxEventMap& b) {
  for (int i = 0; i < 3; ++i) a.w[i] = uint16_t(a.w[i] & ~b.w[i]);
}
inline bool EvAny(const RtxEventMap& m) { return m.w[0] | m.w[1] | m.w[2]; }

// The task record. The fields up to `stack_owned` are the executive's
// own; the rest is what a task needs on the hosted machine.
struct RtxTask {
  int16_t level;
  RtxTask* next_ready;
  RtxEventMap wait_map;   // events it waits for
  RtxEventMap wake_map;   // events that ended its last wait (1: time-out or yield)
  uint16_t resume_lock;   // the lock count it resumes with
  RtxTask* prev_wait;
  RtxTask* next_wait;
  uint32_t wake_time;     // "EndTic"
  RtxTask* prev_timed;
  RtxTask* next_timed;
  uintptr_t saved_sp;
  uint16_t stack_size;    // as asked for
  uintptr_t stack_base;   // lowest address it may use
  int16_t ems[4];         // its logical page in each usable physical page, -1 none
  uint16_t board_map[4];  // the VRAM driver's mapping while it is switched out
  char name[8];
  uintptr_t initial_sp;
  uint16_t resume_count;
  uint32_t wait_start;    // "BegTic"
  uint16_t stack_owned;
  Fiber* fiber;
  uintptr_t fill_low;     // the stack is measured from here up
  RtxTaskEntry entry;
  RtxTaskArgs args;
  const void* switched_at;  // the code it was switched out from
  uint16_t saved_flags;
  bool on_ready, on_wait, on_timer;
};

// The vectors the executive hooks, in the order RtxInit hooks them.
enum RtxHookIndex { kHook00, kHook08, kHook09, kHook23, kHook24, kHook01, kHook21, kHookMouse, kHookCount };
struct RtxHook {
  bool hooked;
  uint8_t vector;
  FarPtr old;    // the handler it replaced
  FarPtr thunk;  // the executive's handler
};

enum class RtxAltJob { kNone, kDispatch, kEndTask, kFatal };

// The executive's one state record.
struct RtxState {
  uint32_t debug;         // RTXD, inverted: a set bit enables its feature
  bool far_stack;         // ZNVMODEL is "SUPER"
  int board_vector;       // the board's hardware interrupt, -1 unknown
  uint8_t board_info[46];
  int16_t lock;           // above 0: no switch, no blocking call
  int16_t no_switch;
  bool board_kept;        // the executive started the video library
  FarPtr driver_enter;    // its callbacks C203h and C204h (local thunks)
  FarPtr driver_leave;
  uint16_t map_area;      // DOS memory for the VRAM driver's mapping state
  Fiber* alt;             // the alternate stack's context
  RtxHook hooks[kHookCount];
  uint8_t pic_mask;
  void (*exit_hook)();
  // Scheduler.
  RtxTask* current;
  RtxTask* main_task;
  RtxTask* ready_head[kRtxLevels];
  RtxTask* ready_tail[kRtxLevels];
  RtxTask* timer_head;
  RtxTask* wait_head;
  RtxTask* wait_tail;
  bool timer_pending;
  bool preempt;
  uint32_t ticks;
  RtxEventMap consume, free_map, allocatable, waited;
  uint16_t name_counter;
  uint16_t fraction;      // the BIOS tick accumulator
  int idle_dos;
  RtxAltJob job;
  RtxTask* job_task;
  void (*job_fatal)();
  // Sections, gates and faults.
  int16_t ctrlc_hold;
  int16_t ctrlc_count;
  const void* noted;      // the caller noted by a gate
  const void* fault_at;   // where the fault being reported happened
  bool stack_check;
  bool single_step;
  RtxSection dos_section;
  RtxSection static_section;
  // Expanded memory.
  bool ems_setup, ems_in_use;
  uint16_t ems_handle, ems_pages, ems_segment;
  int ems_first, ems_count;
  int16_t ems_table[4];
  // Mouse.
  uint8_t mouse_vector;   // 0: not set up
  FarPtr mouse_event;     // the executive's event routine
  bool mouse_seen;
  uint16_t mouse_mask;
  int16_t mouse_buttons, mouse_x, mouse_y;
  // CD-ROM.
  int16_t cd_handle;
  FarPtr cd_header, cd_strategy, cd_interrupt;
};
extern RtxState g_rtx;

// A software interrupt with AX, BX, CX and DX; the registers it returned.
inline Regs RtxInt(uint8_t n, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  Regs r;
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  Int86(n, r);
  return r;
}

// RTXD: the feature of `bit` is on (the bit is clear in RTXD), or the bit
// is set in RTXD.
inline bool RtxOn(uint32_t bit) { return (g_rtx.debug & bit) != 0; }
inline bool RtxdHas(uint32_t bit) { return !RtxOn(bit); }

// Scheduler (rtx_sched.cpp).
void RtxSchedReset();
bool RtxSchedStart();   // the alternate stack's context; false without memory
// The reschedule path: entered with the lock count 1 at the end of an
// interrupt handler (`irq`) or of a call; returns with the lock count as the
// task resumes.
void RtxReschedule(bool irq);
int16_t RtxWait(const RtxEventMap& events, bool timed, uint32_t timeout, uint16_t resume_lock);
// The wait for one event with resume lock (sections and queues).
int16_t RtxWaitLocked(int event);
void RtxSignalEvent(int event);
void RtxReadyAppend(RtxTask* t);
void RtxReadyPushHead(RtxTask* t);
void RtxUnlist(RtxTask* t);  // off every list it is on
// Switches the running task out to the alternate stack with `job`.
void RtxSwitchOut(RtxTask* me, RtxAltJob job);
// Runs `fn` on the alternate stack; fn ends the program.
[[noreturn]] void RtxRunOnAlt(void (*fn)());
void RtxTimerInt(Regs& r, void*);
void RtxKeyInt(Regs& r, void*);

// Tasks (rtx_task.cpp).
RtxTask* RtxTaskNew();
void RtxTaskFree(RtxTask* t);
void RtxTaskNumber(RtxTask* t, uint16_t number);
void RtxTaskFreeListed();  // every task on a list

// Start-up (rtx_init.cpp).
bool RtxHookVector(RtxHookIndex i, uint8_t vector, ThunkFn fn);
void RtxUnhookVector(RtxHookIndex i);

// Sections, gates, faults (rtx_sect.cpp).
void RtxSectRelease(RtxSection* s);  // the forced release of a deleted task's section
void RtxStackCheck(const void* caller);
void RtxCtrlCStop();
void RtxDosGate(Regs& r, void*);
void RtxCritInt(Regs& r, void*);
void RtxCtrlCInt(Regs& r, void*);
void RtxDivideInt(Regs& r, void*);
void RtxStepInt(Regs& r, void*);
void RtxGuardFault(Fiber* f, uintptr_t addr, uintptr_t code);
[[noreturn]] void RtxAltStackOverflow();

// Output and DOS (rtx_print.cpp).
// A DOS call that does not pass the gate (the handler the gate replaced).
void RtxDos(Regs& r);
// Writes through DOS to `handle` (through the gate when `gated`); a file
// gets CR LF for every LF, a device the text as it is.
void RtxWrite(int handle, const char* text, bool gated);
// DOS function 09h with `text` (a "$" is added), not through the gate.
void RtxDosPrint(const char* text);
// A block of DOS memory for what DOS and drivers read and write, given
// back when it goes; `at` is 0 when DOS had no memory for it.
struct RtxDosBlock {
  explicit RtxDosBlock(uint32_t bytes);
  ~RtxDosBlock();
  RtxDosBlock(const RtxDosBlock&) = delete;
  RtxDosBlock& operator=(const RtxDosBlock&) = delete;
  uint32_t at = 0;
  uint16_t seg = 0;
};
[[noreturn]] void RtxEnd(int code);
// A host code address as the offset from the program image's start.
uint32_t RtxCodeOffset(const void* address);

// Queues (rtx_queue.cpp).
int16_t RtxQueuePutInner(RtxQueue* q, const void* message, bool overwrite);
// The waiting get of a semaphore; returns holding the lock (also on an
// error).
int16_t RtxQueueTake(RtxQueue* q);
// Frees a queue whatever it holds (the executive's own at shut-down).
void RtxQueueDestroy(RtxQueue* q);

// Devices (rtx_dev.cpp, rtx_ems.cpp).
void RtxDevicesReset();
void RtxEmsRestore(RtxTask* t);
int16_t RtxEmsRelease();
void RtxMouseRelease();
void RtxCdClose();
