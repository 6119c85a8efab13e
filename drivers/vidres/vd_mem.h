// How the video driver reaches the board: the VRAM driver's calls on
// INT B+1, board memory through the VRAM driver's window, the parameter
// page through a mapped pointer, and direct register access through the
// page register at the window + 8 KB.
//
// Definitions:
//   mapping cache  the DRAM page that slot 1 of window 0 shows after this
//                  driver's last VRAM function 0; pages after it are reached
//                  through the same window up to 24 KB from that page.
//
// Invariants:
//   1. Every access through the cache first checks that the cached mapping
//      is still in effect (nothing else has mapped since), else maps again.
//   2. Register pages are written only through the board's window
//      accessors, where their side effects happen.
#pragma once
#include <cstdint>

#include "platform/machine/cpu.h"

// INT B+1 with the registers as given; the carry reports failure.
void VdVramCall(Regs& r);
// VRAM functions 2 and 3 around a service (nested, four deep).
void VdSaveMapping();
void VdRestoreMapping();
// Forgets the mapping cache (someone else mapped).
void VdForgetMapping();

// Board memory (DRAM) through the window. False/zero when the address is
// outside the board's memory.
bool VdRead(uint32_t addr, void* dst, uint32_t len);
bool VdWrite(uint32_t addr, const void* src, uint32_t len);
uint16_t VdRd16(uint32_t addr);
uint32_t VdRd32(uint32_t addr);
void VdWr16(uint32_t addr, uint16_t v);
void VdWr32(uint32_t addr, uint32_t v);

// Parameter word n (board address FE0000h + 2n) through the VRAM mapping.
uint16_t VdParamGet(int n);
void VdParamSet(int n, uint16_t v);

// Direct register access: writes `page` (FE00h parameter page, FA00h
// control page) to the page register, reaches the window + 8 KB, and puts
// the VRAM driver's own page value back. Callers hold interrupts off.
void VdRegSelect(uint16_t page);
uint16_t VdRegRead16(uint16_t off);
void VdRegWrite16(uint16_t off, uint16_t v);
uint8_t VdRegRead8(uint16_t off);
void VdRegWrite8(uint16_t off, uint8_t v);
void VdRegRestore();

// Control page (FA0000h) offsets.
constexpr uint16_t kVdCtlTimingV = 0x08, kVdCtlTimingA = 0x0A, kVdCtlTiming = 0x10, kVdCtlByte = 0x11,
                   kVdCtlOutput = 0x14;
constexpr uint16_t kVdPageParam = 0xFE00, kVdPageControl = 0xFA00;
