// Start-up, configuration and shut-down of the executive.
//
// States: inactive --RtxInit--> active --RtxExit (or an end through the
// exit hook)--> inactive. RtxInit hooks the vectors with the PIC masked and
// leaves them as it found them when it fails after hooking (it runs
// RtxExit first).
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "board/rtx/rtx_internal.h"
#include "board/vid/vid.h"
#include "board/znv_board.h"
#include "platform/dos/dos_memory.h"
#include "platform/dos/dos_process.h"
#include "platform/machine/machine.h"
#include "platform/machine/ports.h"
#include "qvf/std_env.h"
#include "qvf/std_err.h"

RtxState g_rtx = {};
bool RtxRunning = false;
RtxEventMap RtxPendingEvents = {};
bool RtxAbortRequest = false;
RtxSection RtxMemSection = {"Memory alloc/free", RtxSectionTag, nullptr, nullptr, 0};

RtxTask* RtxMainTask();

namespace {

struct HookPlan {
  RtxHookIndex index;
  uint8_t vector;
  uint32_t rtxd_bit;  // hooked unless set in RTXD (INT 1: only when set)
  ThunkFn fn;
};

const HookPlan kPlan[] = {
    {kHook00, 0x00, 0x0001, RtxDivideInt}, {kHook08, 0x08, 0x0002, RtxTimerInt}, {kHook09, 0x09, 0x0004, RtxKeyInt},
    {kHook23, 0x23, 0x0008, RtxCtrlCInt},  {kHook24, 0x24, 0x0010, RtxCritInt},  {kHook01, 0x01, 0x0100, RtxStepInt},
    {kHook21, 0x21, 0x0020, RtxDosGate},
};

void (*g_platform_exit)() = nullptr;

Regs Dos(uint16_t ax) { return RtxInt(0x21, ax); }

void TimerRate(uint16_t divisor) {
  Out8(0x43, 0x36);
  Out8(0x40, uint8_t(divisor));
  Out8(0x40, uint8_t(divisor >> 8));
}

// The executive's exit routine: what the end of the program runs once.
void ExitRoutine() {
  g_rtx.no_switch = 1;
  g_rtx.lock = 0;
  g_rtx.stack_check = false;
  RtxExitThroughHook();
}

bool g_at_exit = false;  // RtxProgramExit is among the platform's exit hooks

// Starts the video library and registers the driver-enter and driver-leave
// routines (local thunks) as its callbacks C203h and C204h: 0 or the video
// library's status.
int16_t StartVideo() {
  int16_t st = VidBoardInit(nullptr);
  if (st < 0) return st;
  g_rtx.board_kept = true;  // RtxExit resets it from here on
  g_rtx.driver_enter = ThunkLocal([](Regs&, void*) { RtxDriverEnter(); }, nullptr);
  g_rtx.driver_leave = ThunkLocal([](Regs&, void*) { RtxDriverLeave(); }, nullptr);
  if ((st = VidSet(0, 0xC203, FarValue(g_rtx.driver_enter))) < 0) return st;
  if ((st = VidSet(0, 0xC204, FarValue(g_rtx.driver_leave))) < 0) return st;
  return 0;
}

void ProgramExit() {
  g_at_exit = false;
  if (void (*fn)() = g_platform_exit) {
    g_platform_exit = nullptr;
    fn();
  }
}

bool IsSuper(const char* v) {
  if (!v) return false;
  const char* want = "SUPER";
  for (; *want; ++v, ++want)
    if (std::toupper(static_cast<unsigned char>(*v)) != *want) return false;
  return *v == 0;
}

}  // namespace

bool RtxHookVector(RtxHookIndex i, uint8_t vector, ThunkFn fn) {
  RtxHook& h = g_rtx.hooks[i];
  Regs r = Dos(uint16_t(0x3500 | vector));
  h.old = MakeFar(r.es, r.bx);
  h.thunk = ThunkLocal(fn, nullptr);
  // A child this program waits for passes through to what was there.
  ThunkSetChain(h.thunk, h.old);
  h.vector = vector;
  Regs s;
  s.ax = uint16_t(0x2500 | vector);
  s.ds = h.thunk.seg;
  s.dx = h.thunk.off;
  Int86(0x21, s);
  h.hooked = true;
  return true;
}

void RtxUnhookVector(RtxHookIndex i) {
  RtxHook& h = g_rtx.hooks[i];
  if (!h.hooked) return;
  h.hooked = false;
  if (i == kHook21) {
    SetVector(h.vector, h.old);
  } else {
    Regs s;
    s.ax = uint16_t(0x2500 | h.vector);
    s.ds = h.old.seg;
    s.dx = h.old.off;
    Int86(0x21, s);
  }
  ThunkFreeLocal(h.thunk);
  h.thunk = FarPtr{};
}

void RtxSetExitHook(void (*hook)()) { g_rtx.exit_hook = hook; }

void RtxExitThroughHook() {
  static bool running_hook = false;
  if (!RtxRunning) return;
  // A hook that ends in a fatal path of its own comes here again: the
  // executive then just stops.
  if (g_rtx.exit_hook && !running_hook) {
    running_hook = true;
    g_rtx.exit_hook();
    running_hook = false;
    return;
  }
  RtxExit();
}

int16_t RtxInit(const char* version) {
  if (RtxRunning) return StdErrLog(kRtxBusy);
  // The board: its driver's information block and its interrupt.
  int base = ZnvGetSwIntBase();
  if (base < 0) return StdErrLog(kRtxNotThere);
  Regs v;
  v.ax = 0x0800;
  Int86(uint8_t(base + 1), v);
  if (v.carry()) return StdErrLog(kRtxNotThere);
  uint32_t info = Linear(MakeFar(v.dx, v.bx));
  ArenaRead(info, g_rtx.board_info, sizeof g_rtx.board_info);
  g_rtx.board_vector = 0x68 + (g_rtx.board_info[0x0A] & 0x0F);
  // RTXD and the version.
  uint32_t rtxd = 0;
  if (const char* d = StdGetEnv("RTXD")) {
    unsigned long x = 0;
    if (sscanf(d, "%lx", &x) == 1) rtxd = uint32_t(x);
  }
  if (rtxd != 0) {
    char buf[40];
    snprintf(buf, sizeof buf, "\nRTXD = %lx\n\n", (unsigned long)rtxd);
    RtxWrite(1, buf, true);
  }
  g_rtx.debug = ~rtxd;
  int16_t version_status = 0;
  if (RtxOn(0x80) && version && std::strcmp(version, kRtxVersionText) != 0) version_status = StdErrLog(kRtxVersion);
  g_rtx.far_stack = IsSuper(StdGetEnv("ZNVMODEL"));
  // Scheduler, events, sections, devices.
  RtxSchedReset();
  RtxDevicesReset();
  g_rtx.name_counter = 0;
  g_rtx.ctrlc_hold = g_rtx.ctrlc_count = 0;
  g_rtx.noted = nullptr;
  g_rtx.single_step = false;
  RtxSection* sections[] = {&RtxMemSection, &g_rtx.dos_section, &g_rtx.static_section};
  const char* names[] = {"Memory alloc/free", "DOS call", "Global static section"};
  for (int i = 0; i < 3; ++i) {
    RtxSectInit(sections[i]);
    if (!sections[i]->semaphore) return StdErrLog(kRtxNoMemory);
    sections[i]->name = names[i];
  }
  // Vectors and the timer, with every interrupt masked meanwhile.
  g_rtx.pic_mask = In8(0x21);
  Out8(0x21, 0xFF);
  for (const HookPlan& p : kPlan) {
    bool set = RtxdHas(p.rtxd_bit);
    if (p.index == kHook01 ? set : !set) RtxHookVector(p.index, p.vector, p.fn);
  }
  if (RtxOn(0x2000)) TimerRate(0x9B5C);
  Out8(0x21, g_rtx.pic_mask);
  // The main task and the alternate stack.
  if (!g_rtx.current) {
    g_rtx.main_task = RtxMainTask();
    if (!g_rtx.main_task || !RtxSchedStart()) {
      RtxRunning = true;
      RtxExit();
      return StdErrLog(kRtxNoMemory);
    }
    g_rtx.current = g_rtx.main_task;
  }
  // A task's stack that overflows into its guard ends as a stack overflow.
  FiberSetGuardHandler(RtxGuardFault);
  // The area through which the VRAM driver's mapping is saved at a switch.
  if (!g_rtx.map_area) {
    uint16_t largest = 0;
    if (DosAllocMem(1, DosCurrentPsp(), &g_rtx.map_area, &largest) != 0) g_rtx.map_area = 0;
  }
  // The video library, with the driver-enter and driver-leave routines as
  // its callbacks, unless RTXD 40h.
  if (RtxOn(0x40)) {
    int16_t st = StartVideo();
    if (st < 0) {
      RtxRunning = true;
      RtxExit();
      return st;
    }
  }
  // Every end of the program runs the exit routine first.
  g_platform_exit = ExitRoutine;
  if (!g_at_exit) {
    g_at_exit = true;
    MachineAtExit(ProgramExit);
  }
  g_rtx.stack_check = true;
  {
    Regs r;  // Ctrl-Break checking on
    r.ax = 0x3301;
    r.dx = 1;
    Int86(0x21, r);
  }
  g_rtx.no_switch = 0;
  RtxRunning = true;
  if (RtxOn(0x10000)) RtxMouseSetup(0, 0, 1, 0, 1, 8, 8, 0, 0);
  return version_status;
}

int16_t RtxExit() {
  if (!RtxRunning) return StdErrLog(kRtxNotThere);
  if (g_rtx.single_step) RtxSingleStepOff();
  g_rtx.ctrlc_hold = int16_t(g_rtx.ctrlc_hold + 1);
  RtxRunning = false;
  g_platform_exit = nullptr;
  g_rtx.lock = 0;
  g_rtx.stack_check = false;
  RtxCdClose();
  if (g_rtx.board_kept) {
    g_rtx.board_kept = false;
    VidResetAll();
  }
  for (FarPtr* t : {&g_rtx.driver_enter, &g_rtx.driver_leave}) {
    if (!t->IsNull()) ThunkFreeLocal(*t);
    *t = FarPtr{};
  }
  RtxSpeakerOff();
  RtxTaskFreeListed();
  FiberSetGuardHandler(nullptr);
  // The main task's record goes too when the program's own stack stops it.
  if (g_rtx.current && g_rtx.current->fiber == FiberMain() && FiberCurrent() == FiberMain()) {
    RtxTaskFree(g_rtx.current);
    g_rtx.current = nullptr;
  }
  int16_t ems = RtxEmsRelease();
  Out8(0x21, 0xFF);
  TimerRate(0);
  // INT 21h first, by the vector table: the others then go through DOS.
  RtxUnhookVector(kHook21);
  for (int i = 0; i < kHookCount; ++i)
    if (i != kHook21) RtxUnhookVector(RtxHookIndex(i));
  Out8(0x21, uint8_t(g_rtx.pic_mask & ~0x04));
  Sti();
  RtxMouseRelease();
  for (RtxSection* s : {&RtxMemSection, &g_rtx.dos_section, &g_rtx.static_section}) {
    RtxQueueDestroy(s->semaphore);
    s->semaphore = nullptr;
    s->count = 0;
    s->owner = nullptr;
  }
  if (g_rtx.map_area) DosFreeMem(g_rtx.map_area);
  g_rtx.map_area = 0;
  if (ems) return StdErrLog(kRtxEmsError);
  return 0;
}
