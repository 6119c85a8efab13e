// The 8253 timer, the BIOS tick count, the time-of-day service, the speaker
// and the watchdog, all in virtual machine time.
#include <chrono>
#include <gtest/gtest.h>

#include "platform/bios/bios.h"
#include "platform/machine/clock.h"
#include "platform/machine/cpu.h"
#include "platform/machine/ini.h"
#include "platform/machine/machine.h"
#include "platform/machine/ports.h"
#include "tests/support/test_machine.h"

namespace {

void RunFor(uint64_t us) {
  uint64_t end = ClockNow() + us;
  while (ClockNow() < end) HostYield();
}

int g_user_ticks;
void CountTick(Regs&, void*) { ++g_user_ticks; }

TEST(Timer, DeliversTheProgrammedRate) {
  TestMachine m;
  g_user_ticks = 0;
  SetVector(0x1C, ThunkLocal(CountTick, nullptr));
  uint32_t t0 = Peek32(kBdaTicks);
  RunFor(10'000'000);
  uint32_t default_ticks = Peek32(kBdaTicks) - t0;
  EXPECT_NEAR(default_ticks, 182, 1) << "18.2 Hz at the BIOS divisor";
  EXPECT_EQ(uint32_t(g_user_ticks), default_ticks) << "INT 1Ch runs on every tick";
  // A program reprograms channel 0 for about 30 Hz.
  Out8(0x43, 0x36);
  Out8(0x40, 0x5C);
  Out8(0x40, 0x9B);
  t0 = Peek32(kBdaTicks);
  RunFor(10'000'000);
  EXPECT_NEAR(Peek32(kBdaTicks) - t0, 300, 1);
}

TEST(Timer, TimeOfDayService) {
  TestMachine m;
  Regs r;
  r.ax = 0x0200;
  Int86(0x1A, r);
  EXPECT_FALSE(r.carry());
  EXPECT_EQ(r.ch(), 0x09);  // BCD hours of the default start, 09:00:00
  EXPECT_EQ(r.cl(), 0x00);
  RunFor(75'000'000);
  r.ax = 0x0200;
  Int86(0x1A, r);
  EXPECT_EQ(r.cl(), 0x01);
  EXPECT_EQ(r.dh(), 0x15);
  // The tick count wraps at midnight; the flag is reported once.
  r.ax = 0x0100;
  r.cx = uint16_t((kTicksPerDay - 1) >> 16);
  r.dx = uint16_t(kTicksPerDay - 1);
  Int86(0x1A, r);
  RunFor(60'000);
  r.ax = 0x0000;
  Int86(0x1A, r);
  EXPECT_EQ(r.al(), 1);
  EXPECT_LT((uint32_t(r.cx) << 16) | r.dx, 3u);
  r.ax = 0x0000;
  Int86(0x1A, r);
  EXPECT_EQ(r.al(), 0);
  r.ax = 0x0700;
  Int86(0x1A, r);
  EXPECT_TRUE(r.carry()) << "functions the machine lacks fail with carry";
}

TEST(Timer, SpeakerTonesAreLogged) {
  TestMachine m;
  Out8(0x43, 0xB6);
  Out8(0x42, uint8_t(1193));
  Out8(0x42, uint8_t(1193 >> 8));
  Out8(0x61, uint8_t(In8(0x61) | 3));
  ClockCharge(250'000);
  Out8(0x61, uint8_t(In8(0x61) & ~3));
  MachineDetach();
  std::string log = m.Read("state/speaker.log");
  unsigned long long from = 0, to = 0;
  size_t at = log.find("tone 1000 Hz from ");
  ASSERT_NE(at, std::string::npos) << log;
  ASSERT_EQ(sscanf(log.c_str() + at, "tone 1000 Hz from %llu us to %llu us", &from, &to), 2) << log;
  EXPECT_NEAR(double(to - from), 250'000, 100);
  ASSERT_EQ(MachineAttach(m.dir(), "TEST"), 0);
}

TEST(Timer, RefreshToggleFlipsAndCostsTime) {
  TestMachine m;
  uint64_t t = ClockNow();
  uint8_t a = In8(0x61), b = In8(0x61), c = In8(0x61);
  EXPECT_NE(a & 0x10, b & 0x10);
  EXPECT_EQ(a & 0x10, c & 0x10);
  EXPECT_EQ(ClockNow() - t, 45u);
}

TEST(Watchdog, EndsAHopelessWaitWithItsMessage) {
  TestMachine m;
  ClockSetWatchdog(2'000'000);
  EXPECT_EXIT(
      {
        for (;;) HostYield();
      },
      testing::ExitedWithCode(kExitWatchdog), "watchdog: TEST waited 2 s of machine time with nothing happening");
  // Progress keeps a long wait alive.
  for (int i = 0; i < 10; ++i) {
    RunFor(1'000'000);
    MachineNoteProgress();
  }
  SUCCEED();
}

}  // namespace

namespace {

TEST(Clock, RealtimeModeDoesNotRunAheadOfTheWallClock) {
  TestMachine m(IniTextSet(TestMachine::DefaultIniText(), "machine", "clock", "realtime"));
  ASSERT_EQ(ClockGetMode(), ClockMode::kRealtime);
  // Machine time is paced from the moment a program attaches (a program
  // that was slow to start catches up at once): measure from just before a
  // fresh attach, so a slow attach on a loaded host counts on the wall's side.
  MachineDetach();
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(MachineAttach(m.dir(), "TEST"), 0);
  uint64_t t0 = ClockNow();
  RunFor(120'000);
  double wall_us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(wall_us, double(ClockNow() - t0) - 5000) << "machine time may lead by a few milliseconds at most";
}

TEST(Clock, EventsRunInOrderAndCanBeCancelled) {
  TestMachine m;
  static std::string order;
  order.clear();
  auto mark = [](void* c) { order += *static_cast<const char*>(c); };
  static const char a = 'a', b = 'b', c = 'c';
  uint64_t t = ClockNow() + 1000;
  ClockSchedule(t, mark, const_cast<char*>(&b), "b");
  EventId gone = ClockSchedule(t - 500, mark, const_cast<char*>(&c), "c");
  ClockSchedule(t - 900, mark, const_cast<char*>(&a), "a");
  ClockSchedule(t, mark, const_cast<char*>(&c), "c2");
  ClockCancel(gone);
  EXPECT_FALSE(ClockPending(gone));
  ClockCharge(2000);
  EXPECT_EQ(order, "abc");
}

}  // namespace
