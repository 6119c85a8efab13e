// Display modes and key modes: what each set-up writes to the board's
// output stage, the refusals that change nothing, and key changes that
// take effect at the next frame.
#include <gtest/gtest.h>

#include "drivers/vidres/vd_state.h"
#include "platform/board/board_state.h"
#include "platform/machine/pic.h"
#include "tests/drivers/drivers_test_util.h"

namespace {

constexpr uint16_t kAny = 0xFFFF;

// Reads one word of board 0's control page; off is a byte offset, so neighbouring registers are 2
// apart.
uint16_t Ctl(uint16_t off) { return BoardRead16(0, kBoardControlPage + off); }

// The members are filled by position, both in Now() and in the expected values of the table below,
// so their order must stay 14h, 0Ah, 08h, 10h, 12h.
struct Output {
  uint16_t word, a, v, lo, hi;
};

Output Now() { return Output{Ctl(0x14), Ctl(0x0A), Ctl(0x08), Ctl(0x10), Ctl(0x12)}; }

// Service 2 fills the block at mem + 200h and the current mode is its word at byte 38. The block
// lies clear of the descriptors that other tests build at 100h and 180h.
uint16_t ModeWord(uint32_t mem) {
  uint32_t block = mem + 0x200;
  VidCallAt(mem, 2, {Off(block), Seg(block)});
  return Peek16(block + 38);
}

// Every case loads the driver on a fresh machine, so no option carries over from the case before.
TEST(VidresMode, InstallationSetsTheOutputOfItsMonitor) {
  struct Case {
    std::vector<std::string> opts;
    uint16_t mode;
    Output out;
  } cases[] = {
      {{}, 2, {0x04FF, 0x47E, 0x11C, 0x680C, 0x10}},
      {{"-N"}, 1, {0x04FF, 0x7C, 0x2A, 0x780C, 0x10}},  // + bit 4 of FA0011h: video monitor
      {{"-K2"}, 2, {0x00FF, 0x47E, 0x11C, 0x000C, 0x10}},
      {{"-Y"}, 0x11, {0x00FF, 0x7C, 0x2A, 0x100C, 0x10}},
      {{"-P"}, 0x21, {0x00FF, 0x1C4, 0x7E, 0x1009, 0x10}},
      {{"-S"}, 2, {0x06FF, 0x4FE, 0x0A, 0x060C, 0x12}},
  };
  for (const Case& c : cases) {
    auto m = DriverMachine();
    std::string name = c.opts.empty() ? "(none)" : c.opts[0];
    ASSERT_EQ(RunProgram(*m, "VIDRES", c.opts).rc, 0) << name;
    uint32_t mem = Scratch();
    EXPECT_EQ(ModeWord(mem), c.mode) << name;
    Output o = Now();
    EXPECT_EQ(o.word, c.out.word) << name;
    EXPECT_EQ(o.a, c.out.a) << name;
    EXPECT_EQ(o.v, c.out.v) << name;
    EXPECT_EQ(o.lo, c.out.lo) << name;
    EXPECT_EQ(o.hi, c.out.hi) << name;
    // The output is on; the display processor was started with 803Dh.
    EXPECT_EQ(BoardControlPort(0) & 0x81, 0x80) << name;
    // Bit 20h of the control port is checked for -P alone; the table has no column for it.
    if (name == "-P") {
      EXPECT_EQ(BoardControlPort(0) & 0x20, 0x20);
    }
  }
}

// The steps of a case run in order on one machine, each starting from the mode the last one left.
// In the -K2 case request 36 sets mode 4, the next request for mode 2 is refused and the mode
// stays 4, service 3 brings back 2, and only then is mode 2 accepted.
TEST(VidresMode, ServiceRequestsAndRefusalsThatChangeNothing) {
  struct Step {
    uint16_t code, arg, result, mode;
  };
  struct Case {
    std::vector<std::string> opts;
    std::vector<Step> steps;
  } cases[] = {
      {{}, {{36, 0, 0, 2}, {36, 1, kVdNoMode, 2}, {36, 3, kVdBadArg, 2}, {47, 4, kVdNotAllowed, 2}}},
      {{"-N"}, {{36, 0, 0, 1}, {36, 2, kVdNoMode, 1}}},
      {{}, {{36, 0x11, 0, 0x11}, {36, 0, 0, 2}}},
      {{}, {{36, 0x21, 0, 0x21}}},
      // Mode 4 needs -K: refused without touching the key mode, so a later
      // request for mode 2 still works.
      {{}, {{36, 4, kVdNoMode, 2}, {36, 2, 0, 2}}},
      // With -K mode 4 holds the display until the set-up runs again.
      {{"-K2"}, {{36, 4, 0, 4}, {36, 2, kVdNotAllowed, 4}, {47, 4, 0, 4}, {3, 0, 0, 2}, {36, 2, 0, 2}}},
  };
  for (const Case& c : cases) {
    auto m = DriverMachine();
    ASSERT_EQ(RunProgram(*m, "VIDRES", c.opts).rc, 0);
    uint32_t mem = Scratch();
    for (const Step& s : c.steps) {
      uint16_t before = Ctl(0x14);
      uint32_t r = VidCallAt(mem, s.code, {s.arg});
      EXPECT_EQ(uint16_t(r), s.result) << s.code << " " << s.arg;
      EXPECT_EQ(ModeWord(mem), s.mode) << s.code << " " << s.arg;
      // The mode word alone would not show a refusal that had already written to the board, so the
      // output word must also be as it was before the call. An accepted request may change it and
      // is not compared.
      if (VdFailed(s.result)) {
        EXPECT_EQ(Ctl(0x14), before) << s.code << " " << s.arg;
      }
    }
  }
}

// Mode 4 is accepted only when the driver was loaded with -K. Parameters are words, so number 217
// lies at byte 434 of the parameter page; FFF7h is -9 as a signed word.
TEST(VidresMode, KeyedModeFourOutput) {
  auto m = DriverMachine();
  ASSERT_EQ(RunProgram(*m, "VIDRES", {"-K2"}).rc, 0);
  uint32_t mem = Scratch();
  ASSERT_EQ(VidCallAt(mem, 36, {4}), 0u);
  Output o = Now();
  EXPECT_EQ(o.word, 0x0202);
  EXPECT_EQ(o.a, 0x4FE);
  EXPECT_EQ(o.v, 0x64);
  EXPECT_EQ(o.lo, 0x870C);
  EXPECT_EQ(BoardRead16(0, kBoardParamPage + 2 * 217), 0xFFF7);
}

TEST(VidresMode, KeyModeTakesEffectAtTheNextFrame) {
  auto m = DriverMachine();
  ASSERT_EQ(RunProgram(*m, "VIDRES", {"-K2"}).rc, 0);
  uint32_t mem = Scratch();
  // The starting value has to differ from the 04FFh expected later, or the check for a pending
  // change would prove nothing.
  ASSERT_EQ(Ctl(0x14), 0x00FF);
  ASSERT_EQ(VidCallAt(mem, 47, {1}), 0u);
  EXPECT_EQ(Ctl(0x14), 0x00FF);  // pending
  WaitFields(1);
  EXPECT_EQ(Ctl(0x14), 0x04FF);
  EXPECT_EQ(VidCallAt(mem, 47, {9}), kVdBadArg);
}

// Bit 2 of the second interrupt controller's mask is IRQ 10: clear while the driver serves frames,
// set once service 30 has stopped it.
TEST(VidresMode, StopMasksTheBoardInterrupt) {
  auto m = DriverMachine();
  ASSERT_EQ(RunProgram(*m, "VIDRES", {}).rc, 0);
  uint32_t mem = Scratch();
  EXPECT_EQ(PicMask(1) & 0x04, 0);
  WaitFields(2);
  // Taken just before the stop, with no wait in between, so that the three fields passing later
  // must leave the count exactly here.
  uint16_t frames = uint16_t(VidCallAt(mem, 39, {}));
  EXPECT_EQ(VidCallAt(mem, 30, {}), 0u);
  EXPECT_EQ(PicMask(1) & 0x04, 0x04);
  EXPECT_EQ(BoardRecOf(0)->start_word, 0);
  WaitFields(3);
  EXPECT_EQ(uint16_t(VidCallAt(mem, 39, {})), frames);
  // Without frame interrupts a wait for the release slots gives up.
  uint32_t d = mem + 0x100;
  // The descriptor is cleared first, so that only the three words set below differ from zero.
  ArenaFill(d, 0, 64);
  Poke16(d + 30, 256);
  Poke16(d + 32, 240);
  Poke16(d + 34, 8);
  uint16_t screen = uint16_t(VidCallAt(mem, 4, {Off(d), Seg(d)}));
  uint32_t pd = mem + 0x180;
  ArenaFill(pd, 0xFF, 22);
  uint16_t port = uint16_t(VidCallAt(mem, 8, {Off(pd), Seg(pd), screen}));
  // Showing a new port puts the default screen and port into the release slots, which gives
  // service 37 something to wait for.
  ASSERT_FALSE(VdFailed(VidCallAt(mem, 9, {port})));
  uint64_t t0 = ClockNow();
  EXPECT_EQ(VidCallAt(mem, 37, {}), kVdUnsupported);
  // The frame count stands still here, so the wait has to end by itself; the bound on the clock
  // catches one that gives up far too late.
  EXPECT_LT(ClockNow() - t0, 2000000u);
}

}  // namespace
