// Fibers: contexts of their own on the program's one thread, each with a
// host stack of its own, switched only when the program says so
// (FiberSwitch). The real-time executive's tasks are fibers.
//
// Definitions:
//   main fiber   the context the program started on; it keeps the
//                program's own stack and is never deleted.
//   stack        [FiberStackLow, FiberStackHigh): the usable part of a
//                fiber's stack. Below it lies an unmapped guard area; a
//                made fiber's stack is filled with kFiberFill when it is
//                made, so that the part never used can be measured.
//   machine state   what the processor model keeps per context: the
//                emulated interrupt flag, the hardware-interrupt nesting
//                and the vector each level serves, and whether the clock
//                is inside an event. A switch saves the running fiber's and
//                puts back the one of the fiber switched to, so a handler
//                may switch fibers inside an interrupt or an event and the
//                delivery goes on correctly when it comes back.
//
// Invariants:
//   1. Exactly one fiber is current; it is the only one running.
//   2. A fiber is deleted only while another one runs.
//   3. A fault in a guard area is handed to the guard handler (on a signal
//      stack of its own); any other fault goes to whoever handled faults
//      before.
#pragma once
#include <cstddef>
#include <cstdint>

struct Fiber;
using FiberEntry = void (*)(void* arg);

constexpr uint8_t kFiberFill = 0x5A;

// The main fiber (made on first use) and the running one.
Fiber* FiberMain();
Fiber* FiberCurrent();

// A new fiber that will run entry(arg) when first switched to. Its stack is
// at least `bytes` and at least what native code needs (more under the
// sanitizers). The entry must never return (a return is a machine fault):
// it ends by switching away for good (FiberExitTo). Null when the host has
// no memory for it. It starts with interrupts enabled and no nesting.
Fiber* FiberCreate(size_t bytes, FiberEntry entry, void* arg);
// Frees a fiber that does not run (never the current or the main one).
void FiberDelete(Fiber* f);

// A variable of which every fiber has its own value: a switch saves the
// running fiber's and puts back the value of the fiber switched to; a new
// fiber starts with it zeroed. For state of a layer that one context may
// leave in the middle of a call (DOS's "inside a call" mark).
void FiberKeepPerFiber(void* var, size_t size);

// Switches to `to` (nothing when it is the current one). Returns when some
// fiber switches back to this one.
void FiberSwitch(Fiber* to);
// Switches to `to` for good: the running fiber will never run again, so
// another fiber may delete it.
[[noreturn]] void FiberExitTo(Fiber* to);

// The usable stack of a fiber, host addresses.
uintptr_t FiberStackLow(const Fiber* f);
uintptr_t FiberStackHigh(const Fiber* f);
// Where the fiber's stack pointer was when it was last switched out (its
// saved context lies above); the present stack position for the current one.
uintptr_t FiberSavedSp(const Fiber* f);
// Reads stack bytes of a fiber (also of one that does not run) without the
// sanitizers' checks; a range outside the stack reads as zeros.
void FiberReadStack(const Fiber* f, uintptr_t at, void* out, size_t n);
// The bytes from `from` up to the first one that is not kFiberFill: how
// much of the stack above `from` was never used.
size_t FiberUnusedFrom(const Fiber* f, uintptr_t from);
// Fills [lo, hi) of the running fiber's stack with kFiberFill; `hi` must lie
// below the caller's frame.
void FiberFillStack(uintptr_t lo, uintptr_t hi);

// The handler of a fault in a guard area: called on a signal stack with the
// fiber whose stack overflowed, the faulting address and the address of the
// code that made the access (0 when the host does not tell). When it
// returns the fault is handled as a plain fault.
using FiberGuardHandler = void (*)(Fiber* f, uintptr_t addr, uintptr_t code);
void FiberSetGuardHandler(FiberGuardHandler fn);
