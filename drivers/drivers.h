// The resident board drivers as a platform module: the persistent handlers
// of the video driver (INT B and the board interrupt) and of the audio
// driver (INT B+2), which every program that can meet them links.
//
// Calling the video driver (INT B, or a far call to the entry in the
// 12-byte header in front of its handler): ES:BX points to the call frame,
// the words as they stand on the caller's stack above the flags:
//   +0, +2   the caller's two words (its calling stub's return address)
//   +4       the service code (0-48)
//   +6 ...   argument words 1 to 12 (far pointers offset first, 32-bit
//            values low word first)
// FLAGS holds the flags the caller pushed (interrupt flag in bit 9); the
// service runs with interrupts enabled only when they were, and the flags
// come back as pushed. The result is DX:AX; other registers are kept.
//
// Calling the audio driver (INT B+2): AH the command, ES:BX the first
// argument word (the words in order, as above the caller's return
// address). The result is AX or DX:AX.
//
// Hooks and callbacks are far calls with DS the driver's block; the frame
// callback gets the board's status word in AX and as the word at ES:BX.
#pragma once
#include <cstdint>

#include "platform/machine/cpu.h"

constexpr ThunkId kThunkVidEntry = 0x0700;
constexpr ThunkId kThunkVidShareIrq = 0x0701;
constexpr ThunkId kThunkVidPlainIrq = 0x0702;
constexpr ThunkId kThunkAudEntry = 0x0708;

// Registers the drivers' handlers (once; the hosted table may call it).
void DriversRegister();

// The boot step that runs the drivers on a new machine (drivers_boot.cpp).
void DriversBootRegister();

// The handlers (vd_dispatch.cpp, vd_irq.cpp, ad_driver.cpp).
void VdServiceEntry(Regs& r, void*);
void VdSharingInterrupt(Regs& r, void*);
void VdPlainInterrupt(Regs& r, void*);
void AdCommandEntry(Regs& r, void*);

// The programs' start-up (vd_install.cpp, ad_install.cpp).
int VidresMain(int argc, char** argv);
int AudresMain(int argc, char** argv);
