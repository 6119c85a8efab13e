// BIOS time of day and the PC speaker.
//
// Invariant: SysTicks never runs backwards within a program. The BIOS
// reports midnight once (the flag is cleared by the read), so the day is
// kept here as a running offset that every later read includes.
#include "platform/machine/clock.h"
#include "platform/machine/cpu.h"
#include "platform/machine/ports.h"
#include "ui/sys_services.h"

namespace {
uint32_t g_day_offset = 0;
}

uint32_t SysTicks() {
  Regs r;
  r.ax = 0x0000;
  Int86(0x1A, r);
  if (r.al() != 0) g_day_offset += kSysTicksPerDay;
  return ((uint32_t(r.cx) << 16) | r.dx) + g_day_offset;
}

void SysWaitTicks(uint32_t n) {
  uint32_t end = SysTicks() + n;
  while (SysTicks() < end) HostYield();
}

void SysSpeakerTone(uint16_t frequency) {
  if (frequency < 19) frequency = 19;
  uint16_t divisor = uint16_t(1193180u / frequency);
  Out8(0x43, 0xB6);
  Out8(0x42, uint8_t(divisor));
  Out8(0x42, uint8_t(divisor >> 8));
}

void SysSpeakerOn() { Out8(0x61, uint8_t(In8(0x61) | 0x03)); }

void SysSpeakerOff() { Out8(0x61, uint8_t(In8(0x61) & ~0x03)); }

void SysBeep() {
  SysSpeakerTone(4000);
  SysWaitTicks(1);
  SysSpeakerOn();
  SysWaitTicks(2);
  SysSpeakerOff();
}
