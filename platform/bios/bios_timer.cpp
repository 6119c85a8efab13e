// INT 8 (IRQ 0), INT 1Ah and the boot of the vector table.
#include <cstdio>
#include <string>

#include "platform/bios/bios.h"
#include "platform/machine/arena.h"
#include "platform/machine/clock.h"
#include "platform/machine/le.h"
#include "platform/machine/machine.h"
#include "platform/machine/pic.h"
#include "platform/machine/ports.h"

void BiosClockRegisterBoot();
void BiosInt17(Regs& r, void*);

namespace {

void Iret(Regs&, void*) {}

void IrqEoi(Regs&, void*) {
  // An unexpected device interrupt: acknowledge the controllers so that the
  // line does not block lower priorities.
  if (PicIsr(1)) Out8(0xA0, 0x20);
  Out8(0x20, 0x20);
}

void Int08(Regs&, void*) {
  uint32_t t = Peek32(kBdaTicks) + 1;
  if (t >= kTicksPerDay) {
    t = 0;
    Poke8(kBdaMidnight, 1);
  }
  Poke32(kBdaTicks, t);
  Regs r;
  Int86(0x1C, r);
  Out8(0x20, 0x20);
}

uint8_t Bcd(uint32_t v) { return uint8_t(((v / 10) << 4) | (v % 10)); }
// A BCD byte's value, or -1 when a nibble is not a digit.
int FromBcd(uint8_t b) { return (b >> 4) > 9 || (b & 15) > 9 ? -1 : (b >> 4) * 10 + (b & 15); }

void Int1A(Regs& r, void*) {
  // Reading the clock takes the bus a moment, like any other access, so a
  // program polling it moves machine time on (what falls due waits for the
  // next yield point: the service itself runs with interrupts off).
  ClockAdvance(1);
  switch (r.ah()) {
    case 0x00: {
      uint8_t midnight;
      uint32_t t = BiosGetTicks(&midnight);
      r.cx = uint16_t(t >> 16);
      r.dx = uint16_t(t);
      r.set_al(midnight);
      r.set_carry(false);
      return;
    }
    case 0x01:
      BiosSetTicks((uint32_t(r.cx) << 16) | r.dx);
      r.set_carry(false);
      return;
    case 0x02: {
      BiosDateTime t = BiosNow();
      r.set_ch(Bcd(t.hour));
      r.set_cl(Bcd(t.minute));
      r.set_dh(Bcd(t.second));
      r.set_dl(0);
      r.set_carry(false);
      return;
    }
    case 0x03: {
      int h = FromBcd(r.ch()), m = FromBcd(r.cl()), s = FromBcd(r.dh());
      bool ok = h >= 0 && m >= 0 && s >= 0 && BiosSetTime(uint8_t(h), uint8_t(m), uint8_t(s), 0) == 0;
      r.set_carry(!ok);
      return;
    }
    case 0x04: {
      BiosDateTime t = BiosNow();
      r.set_ch(Bcd(t.year / 100));
      r.set_cl(Bcd(t.year % 100));
      r.set_dh(Bcd(t.month));
      r.set_dl(Bcd(t.day));
      r.set_carry(false);
      return;
    }
    case 0x05: {
      int c = FromBcd(r.ch()), y = FromBcd(r.cl()), m = FromBcd(r.dh()), d = FromBcd(r.dl());
      bool ok = c >= 0 && y >= 0 && m >= 0 && d >= 0 &&
                BiosSetDate(uint16_t(c * 100 + y), uint8_t(m), uint8_t(d)) == 0;
      r.set_carry(!ok);
      return;
    }
    default:
      r.set_carry(true);
  }
}

void BiosBoot() {
  for (int n = 0; n < 256; ++n) SetVector(uint8_t(n), ThunkPersistent(kThunkBiosIret));
  for (int n = 0; n < 8; ++n) {
    SetVector(uint8_t(0x08 + n), ThunkPersistent(kThunkBiosIrqEoi));
    SetVector(uint8_t(0x70 + n), ThunkPersistent(kThunkBiosIrqEoi));
  }
  SetVector(0x08, ThunkPersistent(kThunkBiosInt08));
  SetVector(0x1A, ThunkPersistent(kThunkBiosInt1A));
  PicBiosInit();
  // Timer channel 0: mode 3, divisor 65536 (18.2 Hz).
  Out8(0x43, 0x36);
  Out8(0x40, 0);
  Out8(0x40, 0);
  SetVector(0x17, ThunkPersistent(kThunkBiosInt17));
  // The tick count starts at the time of day the machine starts at (the
  // calendar's boot step runs before this one).
  Poke32(kBdaTicks, uint32_t(uint64_t(BiosClockSeconds()) * kTicksPerDay / 86400));
  Poke8(kBdaMidnight, 0);
}

}  // namespace

uint32_t BiosGetTicks(uint8_t* midnight) {
  *midnight = Peek8(kBdaMidnight);
  Poke8(kBdaMidnight, 0);
  return Peek32(kBdaTicks);
}

void BiosSetTicks(uint32_t ticks) {
  Poke32(kBdaTicks, ticks % kTicksPerDay);
  Poke8(kBdaMidnight, 0);
}

void BiosRegister() {
  RegisterHandler(kThunkBiosIret, "bios.iret", Iret);
  RegisterHandler(kThunkBiosIrqEoi, "bios.irq-eoi", IrqEoi);
  RegisterHandler(kThunkBiosInt08, "bios.int08-timer", Int08);
  RegisterHandler(kThunkBiosInt1A, "bios.int1a-time", Int1A);
  RegisterHandler(kThunkBiosInt17, "bios.int17-printer", BiosInt17);
  RegisterSettingsCheck("bios", BiosSettingsCheck);
  BiosClockRegisterBoot();
  RegisterBootStep(12, "bios", BiosBoot);
}
