// Start-up and shut-down: the vectors the executive takes and gives back,
// RTXD, the refusals, the tick rates and the key event.
#include <map>
#include <string>

#include "board/rtx/rtx.h"
#include "board/rtx/rtx_internal.h"
#include "platform/bios/bios.h"
#include "platform/input/keyboard.h"
#include "platform/machine/clock.h"
#include "platform/machine/cpu.h"
#include "platform/machine/pic.h"
#include "tests/rtx/rtx_test_util.h"

namespace {

const uint8_t kVectors[] = {0x00, 0x01, 0x08, 0x09, 0x21, 0x23, 0x24};

std::map<uint8_t, FarPtr> Vectors() {
  std::map<uint8_t, FarPtr> v;
  for (uint8_t n : kVectors) v[n] = GetVector(n);
  return v;
}

// Machine time of `ticks` executive ticks, in milliseconds.
uint64_t SleepMs(int ticks) {
  uint64_t t0 = ClockNow();
  RtxYield(1, kRtxEventTimeout, ticks, 0);
  // The clock counts microseconds.
  return (ClockNow() - t0) / 1000;
}

TEST_F(RtxTest, RtxdChoosesTheVectorsTakenAndExitGivesThemBack) {
  struct Case {
    const char* rtxd;
    std::string hooked;  // of 0, 1, 8, 9, 21h, 23h, 24h
  } cases[] = {
      {nullptr, "0 8 9 21 23 24"}, {"2", "0 9 21 23 24"}, {"100", "0 1 8 9 21 23 24"},
      {"3f", ""},                  {"2000", "0 8 9 21 23 24"},
  };
  // The default case is the measure for the rest: "2" leaves the timer vector 8 alone, "100" also
  // takes vector 1, and "3f" takes none of those listed. Each pass starts and stops the executive,
  // so the vectors are read afresh.
  for (const Case& c : cases) {
    StdEnvSetForTest("RTXD", c.rtxd);
    auto before = Vectors();
    uint8_t mask = PicMask(0);
    ASSERT_EQ(RtxInit(), 0) << (c.rtxd ? c.rtxd : "-");
    std::string hooked;
    for (uint8_t n : kVectors) {
      if (GetVector(n) == before[n]) continue;
      if (!hooked.empty()) hooked += " ";
      char buf[4];
      snprintf(buf, sizeof buf, "%x", n);
      hooked += buf;
    }
    EXPECT_EQ(hooked, c.hooked) << (c.rtxd ? c.rtxd : "-");
    ASSERT_EQ(RtxExit(), 0);
    EXPECT_TRUE(Vectors() == before) << (c.rtxd ? c.rtxd : "-");
    // The interrupt mask comes back as it was, except that bit 2, the line of the second interrupt
    // controller, stays enabled.
    EXPECT_EQ(PicMask(0), uint8_t(mask & ~0x04));
  }
}

TEST_F(RtxTest, TheTimerTicksThirtyTimesASecondAndTheBiosStaysAt18) {
  ASSERT_EQ(RtxInit(), 0);
  uint32_t bios0 = Peek32(kBdaTicks);
  uint64_t ms = SleepMs(90);
  uint32_t bios = Peek32(kBdaTicks) - bios0;
  // 90 ticks at 30 a second are 3000 ms, give or take one tick of about 33 ms. In that time the
  // BIOS, at 18.2 a second, counts 54.6, so 54 or 55.
  EXPECT_NEAR(double(ms), 3000.0, 34.0);
  EXPECT_TRUE(bios == 54 || bios == 55) << bios;
  ASSERT_EQ(RtxExit(), 0);
  StdEnvSetForTest("RTXD", "2000");
  ASSERT_EQ(RtxInit(), 0);
  EXPECT_NEAR(double(SleepMs(18)), 18 * 54.9, 55.0) << "the standard rate, the timer hooked";
}

FarPtr g_dos;
int g_versions = 0;
void CountVersions(Regs& r, void*) {
  // Function 30h asks for the DOS version. Each call is passed on to DOS, so counting changes
  // nothing for the caller.
  if (r.ah() == 0x30) ++g_versions;
  CallFar(g_dos, r);
}

TEST_F(RtxTest, DosGetsACallOnceASecondWhileNoTaskCallsIt) {
  for (const char* rtxd : {static_cast<const char*>(nullptr), "400"}) {
    StdEnvSetForTest("RTXD", rtxd);
    ASSERT_EQ(RtxInit(), 0);
    // What the gate calls: DOS itself, counted here.
    g_dos = g_rtx.hooks[kHook21].old;
    g_rtx.hooks[kHook21].old = ThunkLocal(CountVersions, nullptr);
    g_versions = 0;
    // 95 ticks are a little over three seconds, which makes three calls. With RTXD at 400 there
    // are none.
    RtxYield(1, kRtxEventTimeout, 95, 0);
    EXPECT_EQ(g_versions, rtxd ? 0 : 3) << (rtxd ? rtxd : "-");
    // DOS must be back in the hook before RtxExit, or the shut-down would find the counter where
    // the old vector belongs.
    g_rtx.hooks[kHook21].old = g_dos;
    RtxExit();
  }
}

TEST_F(RtxTest, RefusalsOfStartAndStop) {
  EXPECT_EQ(RtxExit(), kRtxNotThere);
  ASSERT_EQ(RtxInit(), 0);
  EXPECT_EQ(RtxInit(), kRtxBusy);
  ASSERT_EQ(RtxExit(), 0);
  EXPECT_EQ(RtxInit("2.20.13"), kRtxVersion);
  EXPECT_TRUE(RtxRunning) << "a version mismatch still starts";
  RtxExit();
  StdEnvSetForTest("RTXD", "80");
  EXPECT_EQ(RtxInit("2.20.13"), 0) << "no version check";
  RtxExit();
  // The log holds the two refusals and the version mismatch. The start with RTXD at 80 adds
  // nothing, as it skips the check.
  EXPECT_EQ(Logged(), (std::vector<int16_t>{kRtxNotThere, kRtxBusy, kRtxVersion}));
}

TEST_F(RtxTest, WithoutABoardNothingIsHooked) {
  Boot(IniTextSet(TestMachine::DefaultIniText(), "board0", "enabled", "no"));
  auto before = Vectors();
  EXPECT_EQ(RtxInit(), kRtxNotThere);
  EXPECT_FALSE(RtxRunning);
  EXPECT_TRUE(Vectors() == before);
}

TEST_F(RtxTest, KeyPressesSignalEventThreeButShiftsAndLocksDoNot) {
  ASSERT_EQ(RtxInit(), 0);
  struct Case {
    uint8_t scan;
    bool event;
  } cases[] = {{0x2A, false}, {0x36, false}, {0x1D, false}, {0x38, false}, {0x3A, false},
               {0x45, false}, {0x46, false}, {0x1E, true},  {0x39, true}};
  for (const Case& c : cases) {
    // The key is pressed and released, so a release that signalled the event would be caught as
    // well. The codes without an event are both Shifts, Ctrl, Alt, Caps Lock, Num Lock and Scroll
    // Lock; 0x1E is A and 0x39 the space bar.
    KbdSendScan(c.scan, false, true);
    KbdSendScan(c.scan, false, false);
    // The wait ends with the key event or after 10 ticks, so the keys that signal nothing cannot
    // hang the test.
    RtxYield(2, kRtxEventKey, kRtxEventTimeout, 10, 0);
    EXPECT_EQ(RtxEventTest(kRtxEventKey), c.event ? 1 : 0) << std::hex << int(c.scan);
    uint16_t w;
    // The key buffer is emptied so that no key is carried into the next case.
    while (KbdBufferTake(&w)) {
    }
  }
}

}  // namespace
