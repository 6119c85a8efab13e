// The BIOS of the machine: the interrupt vector table it sets up at boot,
// the BIOS data area, the timer interrupt (INT 8 keeping the tick count and
// the midnight flag, calling INT 1Ch) and the time-of-day service INT 1Ah.
#pragma once
#include <cstdint>

#include "platform/machine/cpu.h"

// Handler ids of the BIOS (0x0100-0x01FF).
constexpr ThunkId kThunkBiosIret = 0x0100;     // a handler that only returns
constexpr ThunkId kThunkBiosIrqEoi = 0x0101;   // default for device lines: EOI only
constexpr ThunkId kThunkBiosInt08 = 0x0108;
constexpr ThunkId kThunkBiosInt1A = 0x011A;

// BIOS data area fields (linear).
constexpr uint32_t kBdaTicks = 0x46C;     // dword: timer ticks since midnight
constexpr uint32_t kBdaMidnight = 0x470;  // byte: set when the count wrapped
constexpr uint32_t kTicksPerDay = 0x1800B0;

void BiosRegister();

// Typed procedures behind INT 1Ah.
uint32_t BiosGetTicks(uint8_t* midnight);  // clears the midnight flag
void BiosSetTicks(uint32_t ticks);
// The real-time clock: seconds since midnight of the machine's day.
uint32_t BiosClockSeconds();
