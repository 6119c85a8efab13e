// Keyboard, mouse and the input script of the machine.
//
// Handler ids of graphics and input (0x0500-0x05FF):
#pragma once
#include <cstdint>

#include "platform/machine/cpu.h"

constexpr ThunkId kThunkKbdInt09 = 0x0509;    // BIOS keyboard interrupt (IRQ 1)
constexpr ThunkId kThunkKbdInt16 = 0x0516;    // BIOS keyboard service
constexpr ThunkId kThunkMouseInt33 = 0x0533;  // mouse driver
constexpr ThunkId kThunkMouseInt74 = 0x0574;  // mouse interrupt (IRQ 12)
constexpr ThunkId kThunkGfxInt09 = 0x0580;    // graphics kit's keyboard hook
constexpr ThunkId kThunkGfxMouse = 0x0581;    // graphics kit's mouse event handler

// Registers the keyboard, the mouse and the script player.
void InputRegister();

// Called by every input reader that found nothing. Pulls the next script
// lines when all input so far has been taken. When the script has ended
// and no person feeds input, a blocking reader ends the program at once
// (exit code kExitScriptEnd); a polling reader does so after [input]
// script_grace milliseconds of machine time without input.
void InputIdle(bool blocking);
// A reader took input: restarts the grace period.
void InputTaken();
// A live source (the display window) feeds input: a script still runs,
// but its end no longer ends programs, and waiting for input counts as
// progress for the watchdog (MachineNoteProgress).
void InputSetLive(bool live);
bool InputLive();
