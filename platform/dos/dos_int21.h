// The INT 21h register adapter: decodes AH (and AL), calls the typed
// procedure, and returns the result in the registers (carry and AX = DOS
// error code on failure).
#pragma once
#include <cstdint>

#include "platform/machine/cpu.h"

void DosInt21(Regs& r, void* ctx);
void DosInt20(Regs& r, void* ctx);
// Ends the running program (4Ch, 00h, INT 20h, 31h): the DOS side, then the
// machine, then the process with `code`. `resident`: keep `keep_paras`
// paragraphs of the PSP's block and every other block (TSR).
[[noreturn]] void DosTerminate(uint8_t code, bool resident, uint16_t keep_paras);
// Ends the running program for Ctrl-C (exit type 1, code 0).
[[noreturn]] void DosEndByBreak();
