// The event ring and key translation: BIOS records to events, the Ctrl and
// Alt banks, the keyboard pointer, double clicks by tick stamps, the full
// ring, blinking across the stamp wrap, and double clicks on the clock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/gfx/gfx.h"
#include "platform/machine/cpu.h"
#include "tests/support/test_machine.h"
#include "ui/mn_input.h"
#include "ui/mn_startup.h"

namespace {

class Input : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(GfxInit(-562), 0);
    MnScreen& s = MnScreenState();
    GfxScreenRect(&s.rect);
    s.width = 640, s.height = 480, s.mouse = 0;
    MnSetKeyTranslation(1);
    MnSetKeyboardPointer(1);
    MnSetDoubleClickTime(6);
    MnInputOn(0);
  }
  void TearDown() override {
    while (MnBlinkCount() > 0) MnBlinkRemove();
    MnInputOff();
  }
  TestMachine m_;
};

void Raw(uint8_t ch, uint8_t scan, uint16_t state, uint16_t stamp = 0, int16_t x = 0, int16_t y = 0) {
  GfxInputRecord r;
  r.ch = ch, r.scan = scan, r.state = state, r.stamp = stamp, r.x = x, r.y = y;
  MnHandleRaw(r);
}

MnEvent Take() {
  EXPECT_GT(MnQueuedCount(), 0);
  return *MnQueueGetSlot();
}

TEST_F(Input, KeyRecordsBecomeClassesAndValues) {
  struct Case {
    const char* key;
    uint8_t ch, scan;
    uint16_t state;
    uint16_t code, value, state_out;
  } cases[] = {
      {"F3", 0, 0x3D, 0, 2, 3, 0},
      {"Shift+F3", 0, 0x56, 0x02, 2, 3, 0x02},
      {"Ctrl+F3", 0, 0x60, 0x04, 2, 3, 0x04},
      {"Alt+F3", 0, 0x6A, 0x08, 2, 3, 0x08},
      {"Shift+F10", 0, 0x5D, 0x01, 2, 10, 0x01},
      {"Ctrl+A", 0x01, 0x1E, 0x04, 1, 'A', 0x04},
      {"Ctrl+Z", 0x1A, 0x2C, 0x04, 1, 'Z', 0x04},
      {"Alt+Q", 0, 0x10, 0x08, 1, 'Q', 0x08},
      {"Alt+1", 0, 0x78, 0x08, 1, 0x78, 0x08},
      {"a", 'a', 0x1E, 0, 1, 'a', 0},
      {"A", 'A', 0x1E, 0x02, 1, 'A', 0x02},
      {"Tab", 9, 0x0F, 0, 8, 10, 0},
      {"Shift+Tab", 0, 0x0F, 0x02, 8, 9, 0x02},
      {"Insert", 0xE0, 0x52, 0, 8, 130, 0},
      {"Delete", 0xE0, 0x53, 0, 8, 131, 0},
      {"Ctrl+Home", 0xE0, 0x77, 0x04, 4, 71, 0x04},
      {"Ctrl+PgUp", 0xE0, 0x84, 0x04, 4, 73, 0x04},
      {"Ctrl+Right", 0xE0, 0x74, 0x04, 16, 77, 0x04},
      {"Home", 0xE0, 0x47, 0, 4, 71, 0},
      {"End", 0, 0x4F, 0, 4, 79, 0},
      {"PgDn", 0, 0x51, 0, 4, 81, 0},
      {"Up", 0xE0, 0x48, 0, 16, 72, 0},
      {"Left", 0, 0x4B, 0, 16, 75, 0},
      {"Enter", 13, 0x1C, 0, 8, 13, 0},
      {"keypad Enter", 13, 0xE0, 0, 8, 13, 0},
      {"Esc", 27, 0x01, 0, 8, 27, 0},
      {"Backspace", 8, 0x0E, 0, 8, 8, 0},
      {"Alt+Backspace", 0, 0x0E, 0x08, 8, 8, 0x08},
      {"keypad +", '+', 0x4E, 0, 1, '+', 0x02},
      {"keypad + with Num Lock", '+', 0x4E, 0x20, 1, '+', 0x22},
      {"keypad *", '*', 0x37, 0, 1, '*', 0x02},
      {"keypad 5 without Num Lock", 0, 0x4C, 0, 1, 0, 0},
      {"keypad 7 with Num Lock", '7', 0x47, 0x20, 1, '7', 0x20},
  };
  for (const Case& c : cases) {
    Raw(c.ch, c.scan, c.state);
    MnEvent e = Take();
    EXPECT_EQ(e.type, kMnEventKey) << c.key;
    EXPECT_EQ(e.code, c.code) << c.key;
    EXPECT_EQ(e.value, c.value) << c.key;
    EXPECT_EQ(e.state, c.state_out) << c.key;
  }
  MnSetKeyTranslation(0);
  Raw('a', 0x1E, 0);
  MnEvent e = Take();
  EXPECT_EQ(e.code, 'a');
  EXPECT_EQ(e.value, 0x1E);
  EXPECT_EQ(MnTranslateKeyCode(0x2C), 'Z');

  struct Match {
    uint16_t key_a, state_a, key_b, state_b;
    int16_t want;
  } matches[] = {
      {'a', 0, 'A', 0, 1},                               // letters match in either case, no shift on both
      {'a', 0x04, 'A', 0x04, 1},                         // Ctrl on both
      {'a', 0x04, 'A', 0, 0},                            // Ctrl on one only
      {'a', 0x22, 'A', 0x20, 1},                         // Num Lock shared: any common bit will do
      {'b', 0, 'A', 0, 0},       {3, 0x08, 3, 0x08, 1},  // Alt+F3 against Alt+F3
      {3, 0x02, 3, 0x01, 0},                             // left Shift against right Shift
  };
  for (const Match& k : matches)
    EXPECT_EQ(MnKeysMatch(k.key_a, k.state_a, k.key_b, k.state_b), k.want) << k.key_a << " " << k.state_a;
  EXPECT_EQ(MnTranslateKeyCode(0x02), 0x02);
}

TEST_F(Input, ShiftedKeysDriveThePointer) {
  GfxMoveCursor(100, 100);
  Raw(0, 0, 0, 0, 100, 100);  // a mouse record that changes nothing
  EXPECT_EQ(Take().type, 0);
  Raw(0xE0, 0x4D, 0x01, 0, 100, 100);  // right Shift + Right
  EXPECT_EQ(MnQueuedCount(), 0);
  int x, y;
  GfxCursorPos(&x, &y);
  EXPECT_EQ(x, 101);
  Raw(0xE0, 0x50, 0x02, 0, 101, 100);  // left Shift + Down: 8 pixels
  GfxCursorPos(&x, &y);
  EXPECT_EQ(y, 108);
  Raw(0xE0, 0x4B, 0x02, 0, 0, 0);  // at the edge: clamped
  GfxCursorPos(&x, &y);
  EXPECT_EQ(x, 0);

  // Left Shift + Enter: a click of the left button.
  Raw(13, 0x1C, 0x02, 50);
  MnEvent press = Take(), release = Take();
  EXPECT_EQ(press.type, kMnEventMouse);
  EXPECT_EQ(press.code, kMnPress);
  EXPECT_EQ(press.value, kMnButtonLeft);
  EXPECT_EQ(release.code, kMnRelease);
  EXPECT_EQ(release.value, kMnButtonLeft);
  // Right Shift + PgDn presses the right button, + PgUp releases it.
  Raw(0, 0x51, 0x01, 60);
  MnEvent down = Take();
  EXPECT_EQ(down.code, kMnPress);
  EXPECT_EQ(down.value, kMnButtonRight);
  Raw(0, 0x49, 0x01 | kMnButtonRight, 61);
  MnEvent up = Take();
  EXPECT_EQ(up.code, kMnRelease);
  EXPECT_EQ(up.value, kMnButtonRight);
  // With the keyboard pointer off the arrow is a key.
  MnSetKeyboardPointer(0);
  Raw(0xE0, 0x4D, 0x01);
  EXPECT_EQ(Take().value, 77);
}

TEST_F(Input, DoubleClicksByTickStamps) {
  struct Step {
    uint16_t buttons, stamp;
    uint16_t type, code, value;
  } steps[] = {
      {0x100, 100, 2, kMnPress, 0x100},  // the first press after input on
      {0x000, 101, 2, kMnRelease, 0x100},
      {0x100, 106, 2, kMnDoubleClick, 0x100},  // 6 ticks after the last press
      {0x000, 107, 2, kMnRelease, 0x100},
      {0x100, 113, 2, kMnPress, 0x100},  // 7 ticks after
      {0x000, 113, 2, kMnRelease, 0x100},
      {0x100, 113, 2, kMnPress, 0x100},  // the same stamp: 65535 elapsed
      {0x100, 113, 0, 0, 0},             // nothing changed
      {0x500, 114, 2, kMnPress, 0x400},
      {0x700, 115, 2, kMnPress, 0x200},  // the middle button never doubles
      {0x000, 116, 2, kMnRelease, 0x700},
      {0x500, 117, 2, kMnPress, 0x500},  // two at once: no double click
      {0x000, 118, 2, kMnRelease, 0x500},
      {0x400, 119, 2, kMnDoubleClick, 0x400},  // 5 after the left press at 114
  };
  for (const Step& s : steps) {
    Raw(0, 0, s.buttons, s.stamp);
    MnEvent e = Take();
    EXPECT_EQ(e.type, s.type) << s.stamp;
    EXPECT_EQ(e.code, s.code) << s.stamp;
    EXPECT_EQ(e.value, s.value) << s.stamp;
  }
  EXPECT_EQ(MnTickDiff(5, 5), 65535);
  EXPECT_EQ(MnTickDiff(5, 7), 2);
}

TEST_F(Input, AFullRingKeepsItsEventsAndDropsTheNewest) {
  for (uint16_t i = 0; i < 40; ++i) MnPostEvent(kMnEventKey, kMnKeyChar, i, 0);
  EXPECT_EQ(MnQueuedCount(), 31);
  for (uint16_t i = 0; i < 31; ++i) EXPECT_EQ(Take().value, i);
  EXPECT_EQ(MnQueuedCount(), 0);
  EXPECT_EQ(MnLastEvent()->value, 30);
  // A key that the keyboard pointer swallows on a full ring takes nothing back.
  for (uint16_t i = 0; i < 31; ++i) MnPostEvent(kMnEventKey, kMnKeyChar, i, 0);
  Raw(0xE0, 0x4D, 0x01);
  EXPECT_EQ(MnQueuedCount(), 31);
  MnFlushInput();
  EXPECT_EQ(MnQueuedCount(), 0);
}

void SetTicks(uint32_t t) {
  Regs r;
  r.ax = 0x0100;
  r.cx = uint16_t(t >> 16);
  r.dx = uint16_t(t);
  Int86(0x1A, r);
}

TEST_F(Input, BlinkingGoesOnAcrossTheStampWrap) {
  GfxSetPen(0);
  GfxFillRect(GfxRect{0, 0, 639, 479}, kGfxPatternSolid);
  // now stamp = low word of the ticks + 32767: 0xFFF0.
  SetTicks(0x10000 + 0xFFF0 - 32767);
  MnBlinkAdd(GfxRect{10, 10, 20, 20});
  EXPECT_EQ(GfxGetPixel(15, 15), 15);
  SetTicks(0x10000 + 0xFFF2 - 32767);
  MnPollInput();
  EXPECT_EQ(GfxGetPixel(15, 15), 15);   // not due yet
  SetTicks(0x10000 + 0x10001 - 32767);  // the stamp wrapped to 0001h
  MnPollInput();
  EXPECT_EQ(GfxGetPixel(15, 15), 0);
  MnBlinkRemove();  // shown flag off: nothing to invert back
  EXPECT_EQ(GfxGetPixel(15, 15), 0);
  for (int i = 0; i < 5; ++i) MnBlinkAdd(GfxRect{int16_t(30 + i), 30, int16_t(30 + i), 30});
  EXPECT_EQ(MnBlinkCount(), 4);
}

}  // namespace
