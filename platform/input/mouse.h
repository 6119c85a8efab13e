// The mouse: a three-button pointing device on IRQ 12 and its driver on
// INT 33h (functions 0, 1, 2, 3, 4, 7, 8, 0Ch, 0Fh). The driver's INT 33h
// and INT 74h entries lie in the driver block "MOUSE" (offsets 0 and 8),
// a segment of their own.
//
// Definitions:
//   packet    what the device reports: an absolute position in screen
//             pixels (the script and the window know where they point) and
//             the buttons held (1 left, 2 right, 4 middle).
//   handler   the user event handler of function 0Ch: called from the
//             IRQ 12 handler with AX = the events that happened and its
//             mask selects (1 moved, 2/4 left press/release, 8/10h right,
//             20h/40h middle), BX buttons, CX x, DX y, SI/DI mickeys.
//
// Invariants:
//   1. The driver's state ("MOUSE") lives in the machine; after an exec the
//      next program finds the position and buttons as they were.
//   2. A handler that is no longer callable (its program has ended) is
//      dropped, never called.
//   3. "No mouse" ([input] mouse = none): function 0 returns AX = 0 and the
//      other functions do nothing.
#pragma once
#include <cstdint>
#include <string>

#include "platform/machine/arena.h"
#include "platform/machine/cpu.h"

constexpr uint16_t kMouseLeft = 1, kMouseRight = 2, kMouseMiddle = 4;

// The device: a packet, delivered through IRQ 12.
void MouseSendPacket(int x, int y, uint16_t buttons);
bool MousePending();

// The hand-over between programs: no button is held (packets already
// queued stay queued).
void MouseRelease();

// The driver as typed procedures.
bool MousePresent();
int MouseReset();  // function 0: buttons (3), or 0 without a mouse
void MouseShow();
void MouseHide();
void MouseGetState(int* x, int* y, uint16_t* buttons);
void MouseSetPos(int x, int y);
void MouseSetLimitsX(int min, int max);
void MouseSetLimitsY(int min, int max);
void MouseSetHandler(uint16_t mask, FarPtr handler);
void MouseSetRatio(int x, int y);
bool MouseCursorShown();  // the driver's own cursor count is 0

// The invariants above and the position inside the limits: "" or what
// is wrong.
std::string MouseCheck();

void MouseInt33(Regs& r, void* ctx);
void MouseInt74(Regs& r, void* ctx);
void MouseAttach();
void MouseDetach();
void MouseBoot();
