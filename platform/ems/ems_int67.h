// INT 67h: the register adapter over the typed procedures of ems.h.
#pragma once
#include "platform/machine/cpu.h"

// The handler of the driver's INT 67h thunk: function in AH (subfunction in
// AL), status byte back in AH.
void EmsInt67(Regs& r, void* ctx);
