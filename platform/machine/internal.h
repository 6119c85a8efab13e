// Between the files of the machine core only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

void CpuAttach();
// The generation of this process image.
uint32_t CpuGeneration();
// Before a spawned child starts: this program joins the waiting ones.
void CpuSpawnBegin();
// After a spawned child returned: the process image and its callbacks stay.
void CpuResume();
// Puts back every vector that points at a callback of a program image that
// is gone (its chain vector, else the vector of the boot table); `ending`:
// this program's own callbacks count as gone.
void CpuSweepVectors(bool ending);
// The vector table as boot left it, kept for CpuSweepVectors.
void CpuSaveBootVectors();
bool MachineVectorIsBootDefault(uint8_t n);
// Drops programs that are gone from the waiting stack.
void CpuPruneAncestry();
// Calls of the machine (interrupts, ports) made so far, and the last one as
// text ("INT 21h AH=3Fh", "port 3DAh"), for the watchdog's message; both
// are safe to read from a signal handler.
uint64_t MachineCallCount();
void MachineWhere(char* out, size_t size);
void MachineNotePort(uint16_t port);

// The core's own devices (PIC, PIT and speaker), registered by MachineAttach
// before any other module's.
void PicAttach();
void PicDetach();
void PitAttach();
void PitDetach();
void PortsReset();
// Timer channel 0 back at the BIOS's 18.2 Hz (a program that changed it
// ended).
void PitRestoreBiosRate();

// The clock: progress made by this process (MachineNoteProgress calls).
uint64_t MachineProgressCount();
// Wall time is counted from now for realtime pacing (after a slow attach).
void ClockRestartPacing();

// Process table (procs.cpp).
void ProcsAdd(uint32_t generation);
void ProcsRemove(uint32_t generation);
// The host pid of the program that runs now (set when a program attaches
// and when a spawning program resumes).
uint32_t MachineRunningPid();
void MachineSetRunning();

// Chain lock (lock.cpp): 0, kExitMachineBusy or kExitNoMachine.
int LockTake(const std::string& dir);
void LockRelease();

// Signals (signals.cpp).
void SignalsAttach(const std::string& program, uint64_t wall_limit_ms);
void SignalsDetach();
void SignalsSuspend(bool on);

// What the processor model keeps per fiber (see fiber.h): saved by a fiber
// switch and put back when the fiber runs again.
struct CpuFiberState {
  bool interrupts = true;    // the emulated interrupt flag
  int depth = 0;             // hardware interrupts being served
  uint8_t serving[8] = {};   // the vector of each level, outermost first
  bool delivering = false;   // the clock is inside an event
};
CpuFiberState CpuSaveFiber();
void CpuRestoreFiber(const CpuFiberState& s);
// The code address a signal interrupted, from the handler's context
// (fiber.cpp; 0 where the host does not tell).
uintptr_t SignalCodeAddress(void* uc);
bool ClockDelivering();
void ClockSetDelivering(bool on);
