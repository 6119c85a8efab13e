// The 8259 pair: master at ports 20h/21h (IRQ 0-7), slave at A0h/A1h
// (IRQ 8-15) cascaded on IRQ 2. Edge-triggered: PicRaise sets the request
// bit; the highest-priority unmasked request above the one in service is
// delivered at the next yield point with the interrupt flag set. The state
// (masks, IRR, ISR, vector bases, modes) lives in the machine and survives
// exec.
#pragma once
#include <cstdint>

void PicRaise(int irq);
// Withdraws a request that was not yet acknowledged.
void PicLower(int irq);
// The vector of the highest-priority deliverable request, acknowledging it
// (IRR to ISR), or -1.
int PicAcknowledge();
// For tests and tools: the registers as a program would read them.
uint8_t PicMask(int chip);
uint8_t PicIrr(int chip);
uint8_t PicIsr(int chip);
// BIOS initialisation: ICW1-4 for vector bases 08h and 70h, all unmasked
// but those the BIOS leaves masked.
void PicBiosInit();
