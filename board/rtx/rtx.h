// The real-time executive: one program as a set of prioritised tasks with a
// 30 Hz tick, 48 events, sections, queues and semaphores, serialised DOS
// and console, per-task expanded-memory pages, and orderly ends on Ctrl-C,
// critical errors, divide errors and stack overflow. Library nk_rtx; it
// also serves the support layer's calls of qvf/rtx.h (a program links it
// in place of nk_rtx_null).
//
// On the hosted machine a task is a fiber (platform/machine/fiber.h) on
// the program's one thread; tasks are switched only at the end of the
// executive's interrupt handlers, executive calls and gates, and in its
// dispatcher. The program's main task keeps the program's own stack.
//
// Status words (library 2), each logged with StdErrLog before it is
// returned: see the kRtx* constants. Calls that need the scheduler do
// nothing and return 0 while the executive is not running.
#pragma once
#include <cstdint>
#include <cstdio>

#include "platform/machine/arena.h"
#include "qvf/rtx.h"

struct DosFile;
struct RtxTask;

constexpr int16_t kRtxNoMemory = int16_t(0x8206);
constexpr int16_t kRtxEventNotAllocated = int16_t(0x8207);
constexpr int16_t kRtxBadArgument = int16_t(0x8209);
constexpr int16_t kRtxBusy = int16_t(0x820E);          // started, no free event, full, set up
constexpr int16_t kRtxNotThere = int16_t(0x820F);      // no VRAM driver, not held, empty, no EMS, not started
constexpr int16_t kRtxQueueInUse = int16_t(0x8210);
constexpr int16_t kRtxLocked = int16_t(0x8211);        // a blocking call while the lock count is above 0
constexpr int16_t kRtxNoMouse = int16_t(0x8212);
constexpr int16_t kRtxEmsError = int16_t(0x8213);
constexpr int16_t kRtxSectionHeld = int16_t(0x8215);
constexpr int16_t kRtxVersion = int16_t(0xC20D);
constexpr const char* kRtxVersionText = "2.20.14";

// System events (not allocatable).
constexpr int kRtxEventTimeout = 1;
constexpr int kRtxEventKey = 3;
constexpr int kRtxEventMouse = 6;
constexpr int kRtxEvents = 48;
constexpr int kRtxLevels = 16;

// Start-up and shut-down.
int16_t RtxInit(const char* version = nullptr);
int16_t RtxExit();
// The application's routine run instead of RtxExit by the fatal and
// interrupted ends (null: none).
void RtxSetExitHook(void (*hook)());
// Calls the exit hook, else RtxExit, when the executive is running.
void RtxExitThroughHook();

// Tasks. An entry gets the ten words it was created with; when it returns
// the task ends.
struct RtxTaskArgs {
  uint16_t w[10];
};
using RtxTaskEntry = void (*)(RtxTaskArgs args);
int16_t RtxTaskCreate(RtxTaskEntry entry, RtxTask** task, int level, uint16_t stack_size,
                      RtxTaskArgs args = {});
int16_t RtxTaskDelete(RtxTask* task);  // null: the current task
// The wait: `count` entries, each an event 0-47, or 1 followed by the low
// and high word of a time-out in ticks (0: the events are not waited for).
int16_t RtxYield(int count, ...);
int16_t RtxSignal(int event);     // an allocated event
int16_t RtxSignalSys(int event);  // any event 0-47
int16_t RtxEventAlloc(int16_t* event);
int16_t RtxEventFree(int event);
int RtxEventTest(int event);  // 1 when the event ended the current task's last wait
// RtxTaskGet codes (qvf/rtx.h): 38 the wake-up map (const RtxEventMap*),
// 39 the wake time (uint32_t), 40 a copy of the wait map (const
// RtxEventMap*), 41 the name (const char*), 42 the level (int16_t), 43 the
// state flags (uint16_t: 1 running, 2 ready, 4 waiting for events, 8
// waiting with a time-out).
constexpr uint16_t kRtxRunning = 1, kRtxReady = 2, kRtxWaitEvents = 4, kRtxWaitTime = 8;
// RtxTaskSet: 41 the name (value a const char*), 42 the level.
int16_t RtxTaskSet(RtxTask* task, int code, intptr_t value);
// The task table on standard error, `marked` shown with '*'.
void RtxTaskPrint(RtxTask* marked);
// Ends the program after the exit hook: "Task %s error: %s at %x:%x".
[[noreturn]] void RtxTaskError(const void* code_address, const char* message);
int RtxSingleStepOn();
void RtxSingleStepOff();
void RtxLock();
void RtxUnlock();

// Sections (the record is in qvf/rtx.h).
void RtxSectInit(RtxSection* section);
int16_t RtxSectQuery(RtxSection* section);  // 0 free, kRtxSectionHeld held

// The serialised print and read routines: the standard routines' arguments
// and results; they run inside the "Global static section". Printing goes
// through DOS handle 1, 2 or the stream's, reading through handle 0.
int RtxSprintf(char* buffer, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
int RtxFprintf(DosFile* stream, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
int RtxScanf(const char* fmt, ...) __attribute__((format(scanf, 1, 2)));
int RtxSscanf(const char* text, const char* fmt, ...) __attribute__((format(scanf, 2, 3)));
int RtxFscanf(DosFile* stream, const char* fmt, ...) __attribute__((format(scanf, 2, 3)));
int RtxFscanf(FILE* stream, const char* fmt, ...) __attribute__((format(scanf, 2, 3)));

// Around every call of the resident video driver (the video library's
// callbacks C203h and C204h): no switch and no Ctrl-C stop meanwhile.
void RtxDriverEnter();
void RtxDriverLeave();

// Queues and semaphores (a semaphore: capacity x size 0).
int16_t RtxQueueCreate(RtxQueue** queue, uint16_t capacity, uint16_t element_size);
int16_t RtxQueueFree(RtxQueue* queue);
int16_t RtxQueuePut(RtxQueue* queue, const void* message);
int16_t RtxQueueGet(RtxQueue* queue, void* message);
int16_t RtxQueueTryGet(RtxQueue* queue, void* message);

// System values. Get: 31 mouse x, 32 mouse y, 33 last mouse condition mask,
// 34 buttons (int16_t); 35 the first usable EMS page's segment (uint16_t);
// 36 the tick count (uint32_t); 37 the largest free DOS block in
// paragraphs (uint16_t); 44 the usable EMS pages (uint16_t); 45 the mapping
// table (int16_t per usable page). Set: 31, 32 (value an int16_t*), 45
// (value an int16_t table).
int16_t RtxSysGet(int code, void* out);
int16_t RtxSysSet(int code, const void* value);

// Expanded memory.
struct RtxEmsRegs {
  uint16_t ax, bx, cx, dx, si, di, es, ds;
};
int16_t RtxEmsSetup(uint16_t* pages, uint16_t* driver_status);
void RtxEmsCall(RtxEmsRegs* regs);
int16_t RtxEmsMap(int index, int logical, int16_t* previous, uint16_t* driver_status);

// Mouse, speaker, clock.
int16_t RtxMouseSetup(uint16_t mask, int16_t xmin, int16_t xmax, int16_t ymin, int16_t ymax, int16_t mickeys_x,
                      int16_t mickeys_y, int16_t x, int16_t y);
void RtxSpeakerOn(uint16_t hz);
void RtxSpeakerOff();
void RtxSetTicks(uint16_t low, uint16_t high);
void RtxClockRead(int* hours, int* minutes, int* seconds);

// The CD-ROM device "/dev/CD1". After a failed open every call does
// nothing and returns 0.
FarPtr RtxCdOpen();
uint16_t RtxCdReadLong(FarPtr buffer, uint32_t start, uint32_t count_interleave);
int16_t RtxCdControl(uint32_t value1, uint32_t value2);
int16_t RtxCdQuery(uint32_t* value);
