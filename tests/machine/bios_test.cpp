// The BIOS's calendar and printers as programs call them: date and time
// from [machine] start and machine time through DOS and INT 1Ah, setting
// them, and the printer states of [printers] through INT 17h and DOS.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/bios/bios.h"
#include "platform/dos/dos_files.h"
#include "platform/machine/clock.h"
#include "platform/machine/cpu.h"
#include "platform/machine/ini.h"
#include "tests/support/test_machine.h"

namespace {

Regs Call(uint8_t n, uint16_t ax, uint16_t cx = 0, uint16_t dx = 0) {
  Regs r;
  r.ax = ax;
  r.cx = cx;
  r.dx = dx;
  Int86(n, r);
  return r;
}

void RunFor(uint64_t us) {
  uint64_t end = ClockNow() + us;
  while (ClockNow() < end) HostYield();
}

TEST(Calendar, DateAndTimeFromTheStartAndMachineTime) {
  struct Case {
    const char* start;
    uint64_t after_s;
    uint16_t year;
    uint8_t month, day, weekday, hour, minute, second;
  } cases[] = {
      {"1995-03-06 09:00:00", 0, 1995, 3, 6, 1, 9, 0, 0},
      {"1995-03-06 09:00:00", 90, 1995, 3, 6, 1, 9, 1, 30},
      {"1999-12-31 23:59:59", 2, 2000, 1, 1, 6, 0, 0, 1},  // over midnight and the century
      {"2000-02-28 23:59:30", 60, 2000, 2, 29, 2, 0, 0, 30},
      {"14:15:16", 0, 1995, 3, 6, 1, 14, 15, 16},  // a time alone: the default date
  };
  for (const Case& c : cases) {
    TestMachine m(IniTextSet(TestMachine::DefaultIniText(), "machine", "start", c.start));
    RunFor(c.after_s * 1000000);
    Regs d = Call(0x21, 0x2A00), t = Call(0x21, 0x2C00);
    EXPECT_EQ(d.cx, c.year) << c.start;
    EXPECT_EQ(d.dh(), c.month) << c.start;
    EXPECT_EQ(d.dl(), c.day) << c.start;
    EXPECT_EQ(d.al(), c.weekday) << c.start;
    EXPECT_EQ(t.ch(), c.hour) << c.start;
    EXPECT_EQ(t.cl(), c.minute) << c.start;
    EXPECT_EQ(t.dh(), c.second) << c.start;
    // The real-time clock in BCD says the same.
    auto bcd = [](int v) { return uint8_t((v / 10) << 4 | v % 10); };
    Regs rt = Call(0x1A, 0x0200), rd = Call(0x1A, 0x0400);
    EXPECT_EQ(rt.ch(), bcd(c.hour));
    EXPECT_EQ(rt.cl(), bcd(c.minute));
    EXPECT_EQ(rt.dh(), bcd(c.second));
    EXPECT_EQ(rd.ch(), bcd(c.year / 100));
    EXPECT_EQ(rd.cl(), bcd(c.year % 100));
    EXPECT_EQ(rd.dh(), bcd(c.month));
    EXPECT_EQ(rd.dl(), bcd(c.day));
  }
}

TEST(Calendar, SettingTheDateAndTimeMovesTheMachinesCalendar) {
  TestMachine m;
  EXPECT_EQ(Call(0x21, 0x2B00, 2001, 0x021E).al(), 0xFF) << "30 February";
  EXPECT_EQ(Call(0x21, 0x2B00, 1979, 0x0101).al(), 0xFF) << "before 1980";
  EXPECT_EQ(Call(0x21, 0x2D00, 0x0E60, 0).al(), 0xFF) << "minute 96";
  EXPECT_EQ(Call(0x21, 0x2B00, 2001, 0x090A).al(), 0x00);
  EXPECT_EQ(Call(0x21, 0x2D00, 0x0E1E, 0x0500).al(), 0x00);  // 14:30:05.00
  Regs d = Call(0x21, 0x2A00), t = Call(0x21, 0x2C00);
  EXPECT_EQ(d.cx, 2001);
  EXPECT_EQ(d.dx, 0x090A);
  EXPECT_EQ(t.cx, 0x0E1E);
  EXPECT_EQ(t.dh(), 5);
  // The BIOS ticks follow the time set: 14:30:05 is 52205 s into the day.
  EXPECT_NEAR(double(Peek32(kBdaTicks)), 52205.0 * kTicksPerDay / 86400, 200.0);
  // INT 1Ah sets them too, in BCD; a bad digit is refused.
  EXPECT_FALSE(Call(0x1A, 0x0500, 0x2002, 0x1225).carry());
  EXPECT_EQ(Call(0x21, 0x2A00).cx, 2002);
  EXPECT_TRUE(Call(0x1A, 0x0300, 0x2A00, 0).carry());
}

struct Crit {
  std::vector<Regs> calls;
};

TEST(Printers, StatesOfTheSettingsThroughInt17AndDos) {
  std::string ini = IniTextSet(TestMachine::DefaultIniText(), "printers", "lpt2", "paper");
  ini = IniTextSet(ini, "printers", "lpt3", "busy");
  TestMachine m(ini);
  struct Case {
    uint16_t port;
    uint8_t status;  // AH of the status call
    uint8_t print;   // AH after printing a character
  } cases[] = {
      {0, 0x90, 0x90},
      {1, 0x38, 0x39},
      {2, 0x10, 0x11},
      {3, 0x01, 0x01},  // no such port
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Call(0x17, 0x0200, 0, c.port).ah(), c.status) << c.port;
    EXPECT_EQ(Call(0x17, 0x0100, 0, c.port).ah(), c.status) << c.port;
    EXPECT_EQ(Call(0x17, 0x0041, 0, c.port).ah(), c.print) << c.port;
  }
  EXPECT_EQ(m.Read("state/lpt1.out"), "A");
  EXPECT_EQ(m.Read("state/lpt2.out"), "");
  // Through DOS: a printer out of paper asks INT 24h (a character device:
  // AH bit 7, BP:SI its header, error 9), and the write fails.
  static Crit crit;
  crit.calls.clear();
  FarPtr old = GetVector(0x24);
  SetVector(0x24, ThunkLocal(
                      [](Regs& r, void*) {
                        crit.calls.push_back(r);
                        r.set_al(3);
                      },
                      nullptr));
  uint16_t h, done;
  ASSERT_EQ(DosOpen("LPT2", 1, &h), 0);
  EXPECT_EQ(DosWrite(h, "page", 4, &done), 0x15);
  ASSERT_EQ(crit.calls.size(), 1u);
  EXPECT_EQ(crit.calls[0].ah() & 0x81, 0x81);
  EXPECT_EQ(crit.calls[0].di, 9);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ArenaPtr(MakeFar(crit.calls[0].bp, crit.calls[0].si), 18)) + 10, 4),
            "LPT2");
  DosClose(h);
  SetVector(0x24, old);
  ASSERT_EQ(DosOpen("PRN", 1, &h), 0);
  EXPECT_EQ(DosWrite(h, "page", 4, &done), 0);
  DosClose(h);
  EXPECT_EQ(m.Read("state/lpt1.out"), "Apage");
}

}  // namespace
