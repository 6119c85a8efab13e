// The 8253/8254 timer and the speaker gate at port 61h. State record "PIT".
//
// Channel 0 drives IRQ 0 at 1193182 / divisor Hz (divisor 0 means 65536).
// Ticks are counted from a base time so that the rate has no drift:
//   tick k is due at base + k * divisor * 1000000 / 1193182.
// Channel 2 with port 61h bits 0 (gate) and 1 (speaker data) is the speaker;
// every tone is logged in state/speaker.log when it ends. Bit 4 of port 61h
// toggles on every read (the refresh toggle used for timed waits); a read
// costs 15 microseconds of machine time.
#include <cstdio>

#include "platform/machine/arena.h"
#include "platform/machine/clock.h"
#include "platform/machine/internal.h"
#include "platform/machine/le.h"
#include "platform/machine/machine.h"
#include "platform/machine/pic.h"
#include "platform/machine/ports.h"

namespace {

constexpr uint64_t kPitHz = 1193182;

struct Channel {
  Le16 divisor;     // as programmed; 0 = 65536
  uint8_t mode;
  uint8_t access;   // 1 low byte, 2 high byte, 3 low then high
  uint8_t write_hi; // the next write of an access-3 channel is the high byte
  uint8_t read_hi;
  Le16 latch;
  uint8_t latched;
  uint8_t pad[3];
};
static_assert(sizeof(Channel) == 12);

struct PitState {
  Channel ch[3];
  Le32 base_lo, base_hi;   // channel 0 tick base (machine time)
  Le32 ticks;              // ticks since base
  uint8_t port61;
  uint8_t refresh;
  uint8_t tone_on;
  uint8_t pad;
  Le32 tone_start_lo, tone_start_hi;
  Le32 tone_hz;
};
static_assert(sizeof(PitState) == 36 + 8 + 4 + 4 + 12);

PitState* g_st = nullptr;
EventId g_tick = 0;
PortRange g_ports, g_port61;

uint64_t U64(const Le32& lo, const Le32& hi) { return uint64_t(uint32_t(lo)) | (uint64_t(uint32_t(hi)) << 32); }
void SetU64(Le32& lo, Le32& hi, uint64_t v) {
  lo = uint32_t(v);
  hi = uint32_t(v >> 32);
}

uint64_t Divisor(const Channel& c) {
  uint16_t d = c.divisor;
  return d ? d : 65536;
}

uint64_t TickTime(uint32_t k) {
  return U64(g_st->base_lo, g_st->base_hi) + uint64_t(k) * Divisor(g_st->ch[0]) * 1000000 / kPitHz;
}

void OnTick(void*);

void ScheduleNextTick() {
  if (g_tick) ClockCancel(g_tick);
  g_tick = ClockSchedule(TickTime(uint32_t(g_st->ticks) + 1), OnTick, nullptr, "timer tick");
}

void OnTick(void*) {
  g_tick = 0;
  g_st->ticks = uint32_t(g_st->ticks) + 1;
  // Keep the counts small: move the base forward every 2^20 ticks.
  if (uint32_t(g_st->ticks) >= (1u << 20)) {
    SetU64(g_st->base_lo, g_st->base_hi, TickTime(uint32_t(g_st->ticks)));
    g_st->ticks = 0u;
  }
  PicRaise(0);
  ScheduleNextTick();
}

void Rebase0() {
  SetU64(g_st->base_lo, g_st->base_hi, ClockNow());
  g_st->ticks = 0u;
  ScheduleNextTick();
}

uint32_t ToneHz() { return uint32_t(kPitHz / Divisor(g_st->ch[2])); }

void ToneEnd() {
  if (!g_st->tone_on) return;
  g_st->tone_on = 0;
  char buf[96];
  uint64_t start = U64(g_st->tone_start_lo, g_st->tone_start_hi);
  snprintf(buf, sizeof buf, "tone %u Hz from %llu us to %llu us", uint32_t(g_st->tone_hz),
           (unsigned long long)start, (unsigned long long)ClockNow());
  MachineTrace("speaker.log", buf);
}

void ToneCheck() {
  bool on = (g_st->port61 & 3) == 3;
  if (on && g_st->tone_on && uint32_t(g_st->tone_hz) != ToneHz()) ToneEnd();
  if (on && !g_st->tone_on) {
    g_st->tone_on = 1;
    SetU64(g_st->tone_start_lo, g_st->tone_start_hi, ClockNow());
    g_st->tone_hz = ToneHz();
  } else if (!on) {
    ToneEnd();
  }
}

// The current count of a channel, counting down from its divisor.
uint16_t Count(int n) {
  const Channel& c = g_st->ch[n];
  uint64_t elapsed = ClockNow() * kPitHz / 1000000;
  return uint16_t(Divisor(c) - elapsed % Divisor(c));
}

uint8_t PitIn(void*, uint16_t port) {
  if (port == 0x43) return 0xFF;
  Channel& c = g_st->ch[port - 0x40];
  uint16_t v = c.latched ? uint16_t(c.latch) : Count(port - 0x40);
  uint8_t r;
  if (c.access == 1) {
    r = uint8_t(v);
    c.latched = 0;
  } else if (c.access == 2) {
    r = uint8_t(v >> 8);
    c.latched = 0;
  } else {
    r = c.read_hi ? uint8_t(v >> 8) : uint8_t(v);
    if (c.read_hi) c.latched = 0;
    c.read_hi = uint8_t(!c.read_hi);
  }
  return r;
}

void Loaded(int n) {
  if (n == 0) Rebase0();
  if (n == 2) ToneCheck();
}

void PitOut(void*, uint16_t port, uint8_t v) {
  if (port == 0x43) {
    int n = v >> 6;
    if (n == 3) return;  // read-back command: not modelled
    Channel& c = g_st->ch[n];
    uint8_t access = (v >> 4) & 3;
    if (access == 0) {
      c.latch = Count(n);
      c.latched = 1;
      c.read_hi = 0;
      return;
    }
    c.access = access;
    c.mode = (v >> 1) & 7;
    c.write_hi = 0;
    c.read_hi = 0;
    return;
  }
  int n = port - 0x40;
  Channel& c = g_st->ch[n];
  uint16_t d = c.divisor;
  if (c.access == 1) {
    c.divisor = uint16_t((d & 0xFF00) | v);
  } else if (c.access == 2) {
    c.divisor = uint16_t((d & 0x00FF) | (v << 8));
  } else {
    if (!c.write_hi) {
      c.divisor = uint16_t((d & 0xFF00) | v);
      c.write_hi = 1;
      return;
    }
    c.divisor = uint16_t((d & 0x00FF) | (v << 8));
    c.write_hi = 0;
  }
  Loaded(n);
}

uint8_t In61(void*, uint16_t) {
  g_st->refresh ^= 0x10;
  ClockCharge(14);  // with the bus's own microsecond: 15 a read
  return uint8_t((g_st->port61 & 0x0F) | g_st->refresh);
}

void Out61(void*, uint16_t, uint8_t v) {
  g_st->port61 = v;
  ToneCheck();
}

}  // namespace

void PitAttach() {
  g_st = ArenaAt<PitState>(MachineStateSlot("PIT", sizeof(PitState)));
  PortHandlers h;
  h.in8 = PitIn;
  h.out8 = PitOut;
  g_ports = PortRange(0x40, 0x43, h, "timer");
  PortHandlers s;
  s.in8 = In61;
  s.out8 = Out61;
  g_port61 = PortRange(0x61, 0x61, s, "speaker and refresh");
  g_tick = 0;
  // Resume the tick train where the last program left it; ticks that fell
  // between programs are not made up.
  if (TickTime(uint32_t(g_st->ticks) + 1) < ClockNow()) {
    SetU64(g_st->base_lo, g_st->base_hi, ClockNow());
    g_st->ticks = 0u;
  }
  ScheduleNextTick();
}

void PitDetach() {
  if (g_st) ToneEnd();
  g_tick = 0;
  g_ports = PortRange();
  g_port61 = PortRange();
  g_st = nullptr;
}

void PitRestoreBiosRate() {
  if (!g_st) return;
  Channel& c = g_st->ch[0];
  if (uint16_t(c.divisor) == 0 && c.mode == 3) return;
  c.divisor = uint16_t(0);
  c.mode = 3;
  c.access = 3;
  c.write_hi = 0;
  Rebase0();
}
