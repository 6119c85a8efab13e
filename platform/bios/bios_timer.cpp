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

namespace {

// "BIOSCLK": the time of day (seconds) the machine was created at, and the
// offset a set of the real-time clock added.
struct BiosClock {
  Le32 start_seconds;
  Le32s offset_seconds;
};

BiosClock* Clk() { return ArenaAt<BiosClock>(MachineStateSlot("BIOSCLK", sizeof(BiosClock))); }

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

void Int1A(Regs& r, void*) {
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
      uint32_t s = BiosClockSeconds();
      r.set_ch(Bcd(s / 3600));
      r.set_cl(Bcd(s / 60 % 60));
      r.set_dh(Bcd(s % 60));
      r.set_dl(0);
      r.set_carry(false);
      return;
    }
    default:
      r.set_carry(true);
  }
}

// Parses "hh:mm:ss"; false when malformed.
bool ParseTime(const std::string& s, uint32_t* seconds) {
  unsigned h, m, sec;
  char tail;
  if (sscanf(s.c_str(), "%u:%u:%u%c", &h, &m, &sec, &tail) != 3 || h > 23 || m > 59 || sec > 59) return false;
  *seconds = h * 3600 + m * 60 + sec;
  return true;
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
  uint32_t start = 9 * 3600;
  std::string t = IniGet(MachineIni(), "machine", "start", "09:00:00");
  if (!ParseTime(t, &start)) {
    fprintf(stderr, "nk: machine.ini: [machine] start = '%s' is not hh:mm:ss; using 09:00:00\n", t.c_str());
    start = 9 * 3600;
  }
  Clk()->start_seconds = start;
  Clk()->offset_seconds = 0;
  Poke32(kBdaTicks, uint32_t(uint64_t(start) * kTicksPerDay / 86400));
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

uint32_t BiosClockSeconds() {
  int64_t s = int64_t(uint32_t(Clk()->start_seconds)) + int32_t(Clk()->offset_seconds) +
              int64_t(ClockNow() / 1000000);
  return uint32_t(((s % 86400) + 86400) % 86400);
}

void BiosRegister() {
  RegisterHandler(kThunkBiosIret, "bios.iret", Iret);
  RegisterHandler(kThunkBiosIrqEoi, "bios.irq-eoi", IrqEoi);
  RegisterHandler(kThunkBiosInt08, "bios.int08-timer", Int08);
  RegisterHandler(kThunkBiosInt1A, "bios.int1a-time", Int1A);
  RegisterBootStep(10, "bios", BiosBoot);
}
