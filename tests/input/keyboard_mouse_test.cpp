// The BIOS keyboard (INT 9, INT 16h) and the mouse driver (INT 33h) on a
// fresh machine, driven through their devices.
#include <gtest/gtest.h>

#include <vector>

#include "platform/input/keyboard.h"
#include "platform/input/mouse.h"
#include "platform/machine/clock.h"
#include "platform/machine/cpu.h"
#include "platform/machine/ini.h"
#include "tests/support/test_machine.h"

namespace {

// Lets machine time pass until the devices have delivered everything.
void Settle() {
  Sti();
  for (int i = 0; i < 200 && (KbdPending() || MousePending()); ++i) ClockCharge(200);
  ClockCharge(1000);
}

uint16_t Int16(uint8_t ah, bool* zero = nullptr) {
  Regs r;
  r.set_ah(ah);
  Int86(0x16, r);
  if (zero) *zero = r.zero();
  return r.ax;
}

void Tap(uint8_t scan, bool grey = false) {
  KbdSendScan(scan, grey, true);
  KbdSendScan(scan, grey, false);
}

TEST(Keyboard, EnhancedAndClassicServicesDeliverBiosRecords) {
  TestMachine m;
  struct Case {
    std::vector<uint8_t> held;  // modifiers held around the key
    uint8_t scan;
    bool grey;
    uint16_t enhanced;  // function 10h
    uint16_t classic;   // function 00h (0: not delivered)
  };
  const Case cases[] = {
      {{}, 0x1E, false, 0x1E61, 0x1E61},          // a
      {{0x2A}, 0x1E, false, 0x1E41, 0x1E41},      // Shift+A
      {{0x1D}, 0x1E, false, 0x1E01, 0x1E01},      // Ctrl+A
      {{0x38}, 0x2D, false, 0x2D00, 0x2D00},      // Alt+X
      {{0x38}, 0x02, false, 0x7800, 0x7800},      // Alt+1
      {{}, 0x3D, false, 0x3D00, 0x3D00},          // F3
      {{0x2A}, 0x3D, false, 0x5600, 0x5600},      // Shift+F3
      {{0x1D}, 0x3D, false, 0x6000, 0x6000},      // Ctrl+F3
      {{0x38}, 0x3D, false, 0x6A00, 0x6A00},      // Alt+F3
      {{}, 0x48, true, 0x48E0, 0x4800},           // grey Up
      {{}, 0x48, false, 0x4800, 0x4800},          // keypad Up
      {{0x1D}, 0x47, true, 0x77E0, 0x7700},       // Ctrl+grey Home
      {{}, 0x1C, true, 0xE00D, 0x1C0D},           // keypad Enter
      {{}, 0x35, true, 0xE02F, 0x352F},           // keypad /
      {{}, 0x4E, false, 0x4E2B, 0x4E2B},          // keypad +
      {{}, 0x57, false, 0x8500, 0},               // F11: enhanced only
      {{0x1D}, 0x48, true, 0x8DE0, 0},            // Ctrl+Up: enhanced only
      {{0x38}, 0x0F, false, 0xA500, 0},           // Alt+Tab
      {{0x2A}, 0x0F, false, 0x0F00, 0x0F00},      // Shift+Tab
  };
  for (const Case& c : cases) {
    for (int pass = 0; pass < 2; ++pass) {
      for (uint8_t h : c.held) KbdSendScan(h, false, true);
      Tap(c.scan, c.grey);
      for (uint8_t h : c.held) KbdSendScan(h, false, false);
      Settle();
      bool zero = false;
      if (pass == 0) {
        uint16_t peek = Int16(0x11, &zero);
        EXPECT_FALSE(zero);
        EXPECT_EQ(peek, c.enhanced);
        EXPECT_EQ(Int16(0x10), c.enhanced) << std::hex << int(c.scan);
      } else if (c.classic) {
        EXPECT_EQ(Int16(0x00), c.classic) << std::hex << int(c.scan);
      } else {
        Int16(0x01, &zero);
        EXPECT_TRUE(zero) << "function 01h must drop " << std::hex << c.enhanced;
      }
      EXPECT_TRUE(KbdBufferEmpty());
      EXPECT_EQ(KbdCheck(), "");
    }
  }
}

TEST(Keyboard, ShiftFlagsAndLockToggles) {
  TestMachine m;
  KbdSendScan(0x2A, false, true);  // left Shift down
  KbdSendScan(0x1D, true, true);   // right Ctrl down
  Settle();
  EXPECT_EQ(Int16(0x02) & 0xFF, kShiftLeft | kShiftCtrl);
  EXPECT_EQ(Int16(0x12) & 0x0400, 0x0400);  // right Ctrl in the extended flags
  KbdSendScan(0x2A, false, false);
  KbdSendScan(0x1D, true, false);
  Settle();
  EXPECT_EQ(Int16(0x02) & 0xFF, 0);
  struct Case {
    uint8_t scan;
    bool grey;
    uint8_t flag;
  };
  const Case locks[] = {{0x3A, false, kShiftCaps}, {0x45, false, kShiftNum}, {0x46, false, kShiftScroll},
                        {0x52, true, kShiftInsert}};
  for (const Case& c : locks) {
    KbdSendScan(c.scan, c.grey, true);
    KbdSendScan(c.scan, c.grey, true);  // a repeat of the held key does not toggle again
    KbdSendScan(c.scan, c.grey, false);
    Settle();
    EXPECT_EQ(KbdShiftFlags() & c.flag, c.flag) << std::hex << int(c.scan);
    Tap(c.scan, c.grey);
    Settle();
    EXPECT_EQ(KbdShiftFlags() & c.flag, 0) << std::hex << int(c.scan);
    uint16_t w;
    while (KbdBufferTake(&w)) {
    }
  }
  // Caps Lock turns letters to upper case, Shift turns them back.
  Tap(0x3A);
  Tap(0x30);
  KbdSendScan(0x2A, false, true);
  Tap(0x30);
  KbdSendScan(0x2A, false, false);
  Settle();
  EXPECT_EQ(Int16(0x10), 0x3042);
  EXPECT_EQ(Int16(0x10), 0x3062);
  EXPECT_EQ(KbdCheck(), "");
}

TEST(Keyboard, AFullBufferKeepsItsFifteenKeys) {
  TestMachine m;
  for (int i = 0; i < 20; ++i) {
    Tap(0x1E);
    Settle();
  }
  EXPECT_EQ(KbdCheck(), "");
  int n = 0;
  uint16_t w;
  while (KbdBufferTake(&w)) ++n;
  EXPECT_EQ(n, 15);
  EXPECT_EQ(KbdCheck(), "");
}

// Typematic: the last key pressed repeats 500 ms after its press, then every
// 100 ms, until it is released; Shift, Ctrl, Alt and the locks never repeat;
// a grey key repeats with its prefix.
TEST(Keyboard, HeldKeyRepeats) {
  struct Step {
    int ms;  // machine time after the start
    uint8_t scan;
    bool grey, make;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::vector<uint16_t> words;
  };
  const Case cases[] = {
      {"a held 750 ms", {{0, 0x1E, false, true}, {750, 0x1E, false, false}},
       {0x1E61, 0x1E61, 0x1E61, 0x1E61}},
      {"a tapped", {{0, 0x1E, false, true}, {480, 0x1E, false, false}}, {0x1E61}},
      {"grey Right held 650 ms", {{0, 0x4D, true, true}, {650, 0x4D, true, false}}, {0x4DE0, 0x4DE0, 0x4DE0}},
      {"Shift alone, then a under it",
       {{0, 0x2A, false, true}, {1000, 0x1E, false, true}, {1550, 0x1E, false, false}, {2000, 0x2A, false, false}},
       {0x1E41, 0x1E41}},
      {"b pressed while a is held; a does not take over",
       {{0, 0x1E, false, true}, {300, 0x30, false, true}, {850, 0x30, false, false}, {2000, 0x1E, false, false}},
       {0x1E61, 0x3062, 0x3062}},
  };
  for (const Case& c : cases) {
    TestMachine m;
    Sti();
    uint64_t t0 = ClockNow();
    for (const Step& s : c.steps) {
      while (ClockNow() < t0 + uint64_t(s.ms) * 1000) ClockCharge(1000);
      KbdSendScan(s.scan, s.grey, s.make);
    }
    for (int i = 0; i < 1500; ++i) ClockCharge(1000);  // nothing more after the release
    std::vector<uint16_t> got;
    uint16_t w;
    while (KbdBufferTake(&w)) got.push_back(w);
    EXPECT_EQ(got, c.words) << c.what;
  }
}

TEST(Mouse, DriverFunctionsAndEventHandler) {
  TestMachine m;
  Regs r;
  r.ax = 0;
  Int86(0x33, r);
  EXPECT_EQ(r.ax, 0xFFFF);
  EXPECT_EQ(r.bx, 3);
  r = Regs{};
  r.ax = 7;
  r.cx = 10;
  r.dx = 300;
  Int86(0x33, r);
  r = Regs{};
  r.ax = 8;
  r.cx = 20;
  r.dx = 200;
  Int86(0x33, r);
  r = Regs{};
  r.ax = 4;
  r.cx = 500;
  r.dx = 5;
  Int86(0x33, r);
  r = Regs{};
  r.ax = 3;
  Int86(0x33, r);
  EXPECT_EQ(r.cx, 300);  // clamped to the limits
  EXPECT_EQ(r.dx, 20);

  static std::vector<Regs> calls;
  calls.clear();
  FarPtr handler = ThunkLocal([](Regs& h, void*) { calls.push_back(h); }, nullptr);
  r = Regs{};
  r.ax = 0x0C;
  r.cx = 0x1F;  // motion, left and right buttons
  r.es = handler.seg;
  r.dx = handler.off;
  Int86(0x33, r);
  MouseSendPacket(100, 150, 0);
  MouseSendPacket(100, 150, kMouseLeft);
  MouseSendPacket(100, 150, kMouseLeft | kMouseMiddle);  // middle: not in the mask
  MouseSendPacket(100, 150, 0);
  Settle();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].ax, 1);
  EXPECT_EQ(calls[0].cx, 100);
  EXPECT_EQ(calls[0].dx, 150);
  EXPECT_EQ(calls[1].ax, 2);
  EXPECT_EQ(calls[1].bx, kMouseLeft);
  EXPECT_EQ(calls[2].ax, 4);
  r = Regs{};
  r.ax = 3;
  Int86(0x33, r);
  EXPECT_EQ(r.bx, 0);
  // Show and hide nest.
  EXPECT_FALSE(MouseCursorShown());
  MouseShow();
  EXPECT_TRUE(MouseCursorShown());
  MouseHide();
  MouseHide();
  MouseShow();
  EXPECT_FALSE(MouseCursorShown());
  EXPECT_EQ(MouseCheck(), "");
}

// A program finds the mouse's hardware vector by the driver's segment (the
// segment of the INT 33h handler): only 74h may share it.
TEST(Mouse, TheDriverHasASegmentOfItsOwn) {
  TestMachine m;
  uint16_t seg = GetVector(0x33).seg;
  EXPECT_EQ(GetVector(0x74).seg, seg);
  for (int v = 0; v < 256; ++v) {
    if (v == 0x33 || v == 0x74) continue;
    EXPECT_NE(GetVector(uint8_t(v)).seg, seg) << "vector " << v;
  }
}

TEST(Mouse, NoMouseConfigured) {
  TestMachine m(IniTextSet(TestMachine::DefaultIniText(), "input", "mouse", "none"));
  Regs r;
  r.ax = 0;
  Int86(0x33, r);
  EXPECT_EQ(r.ax, 0);
  MouseSendPacket(5, 5, kMouseLeft);
  EXPECT_FALSE(MousePending());
}

}  // namespace
