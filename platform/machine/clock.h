// The machine clock: one timeline in microseconds, shared by every program
// of the machine (saved across exec), and the event queue of the devices of
// this process.
//
// Modes:
//   virtual   time moves only when the program charges for work (port I/O,
//             ClockCharge) or waits (HostYield jumps to the next event).
//             Runs are deterministic and fast; tests use this.
//   realtime  the same, but a wait sleeps so that machine time never runs
//             ahead of wall time; people use this.
//
// HostYield is called from every busy-wait loop of the system. It delivers
// due events, then hardware interrupts; when nothing was due it moves time
// to the next event (sleeping in realtime mode).
//
// Watchdog: a wait that can never end becomes a machine fault (exit code
// kExitWatchdog) with a message: a HostYield with no event pending at all,
// (virtual mode) machine time passing the watchdog budget since the last
// MachineNoteProgress, or (virtual mode) wall time passing [machine]
// wall_watchdog seconds with no progress, whatever the program does (see
// platform/machine/signals.cpp).
#pragma once
#include <cstdint>

enum class ClockMode { kVirtual, kRealtime };

using EventFn = void (*)(void* ctx);
using EventId = uint64_t;

uint64_t ClockNow();   // microseconds since the machine was created
ClockMode ClockGetMode();
// Changes this process's mode from now on (a program that shows the display
// window runs in realtime mode whatever the machine's setting).
void ClockSetMode(ClockMode mode);

// Schedules fn(ctx) at machine time `at` (at once if in the past). Events at
// the same time run in the order they were scheduled.
EventId ClockSchedule(uint64_t at, EventFn fn, void* ctx, const char* name);
void ClockCancel(EventId id);
bool ClockPending(EventId id);
// Charges `us` of machine time for work done, then delivers what became due.
void ClockCharge(uint64_t us);
// Charges `us` for an access that is no yield point: time moves, what falls
// due runs at the next yield point.
void ClockAdvance(uint64_t us);
// Delivers events that are due now, and interrupts; time does not move.
void ClockPoll();
void HostYield();
// Progress, for the watchdog and for the end of an input script: a trace
// written (MachineTrace), input taken (MachineNoteInput and the input
// readers), an exec or spawn, a frame shown, or a window waiting for its
// user's input. Each of these calls MachineNoteProgress; nothing else
// counts (a program that only computes, polls or reads and writes files
// makes none). Resets the watchdog's budgets.
void MachineNoteProgress();
// Machine time of the last progress of the machine.
uint64_t MachineLastProgress();
// Watchdog budget in microseconds of machine time; 0 turns it off.
void ClockSetWatchdog(uint64_t us);
// Called on every HostYield (after events), e.g. to pump a window's input.
void ClockAddYieldHook(void (*fn)());

// For the machine core: attach (restores the time from the machine state and
// reads the mode and watchdog), detach (drops this process's events).
void ClockAttach(ClockMode mode, uint64_t watchdog_us);
void ClockDetach();
