// The drawing layer: its arithmetic and geometry, and the pixels of the
// borders, scales, text, marks and icons on a 16-colour and a two-colour
// screen.
#include <gtest/gtest.h>

#include <string>

#include "platform/gfx/gfx.h"
#include "tests/support/test_machine.h"
#include "tests/ui/ui_test_util.h"
#include "ui/mn_startup.h"
#include "ui/tk_draw.h"
#include "ui/tk_iconset.h"
#include "ui/tk_item.h"
#include "ui/tk_scheme.h"

namespace {

GfxRect R(int x1, int y1, int x2, int y2) { return GfxRect{int16_t(x1), int16_t(y1), int16_t(x2), int16_t(y2)}; }

TEST(DrawArithmetic, MulDivRoundAndGeometry) {
  struct Case {
    int16_t a, b, c, want;
  } cases[] = {
      {5, 1, 2, 3},
      {4, 1, 2, 2},
      {7, 2, 4, 4},
      {-7, 1, 2, -2},
      {50, 100, 200, 25},
      {1, 100, 3, 33},
      {2, 100, 3, 67},
      {30000, 30000, 1, 32767},
      {-30000, 30000, 1, -32768},
      {5, 100, 0, 0},  // a level bar whose maximum equals its minimum
  };
  for (const Case& c : cases) EXPECT_EQ(SysMulDivRound(c.a, c.b, c.c), c.want) << c.a << "*" << c.b << "/" << c.c;
  EXPECT_EQ(TkPercentOf(1, 4), 25);
  EXPECT_EQ(TkArrowStem(R(0, 0, 9, 22)), 2);
  EXPECT_EQ(TkAlignCoord(100, 31, -1), 100);
  EXPECT_EQ(TkAlignCoord(100, 31, 1), 69);
  EXPECT_EQ(TkAlignCoord(100, 31, 0), 85);
  EXPECT_EQ(TkAlignCoord(-100, 31, 0), -115);
  EXPECT_EQ(TkRectsIntersect(R(0, 0, 10, 10), R(10, 10, 20, 20)), 1);
  EXPECT_EQ(TkRectsIntersect(R(0, 0, 10, 10), R(11, 0, 20, 20)), 0);
  EXPECT_EQ(TkSpansOverlapX(R(0, 0, 10, 10), R(5, 50, 6, 60)), 1);
  EXPECT_EQ(TkSpansOverlapY(R(0, 0, 10, 10), R(5, 50, 6, 60)), 0);
  GfxRect s = R(8, 13, 16, 26);
  TkScaleRect(&s, 3, 2, 1, 2);
  EXPECT_EQ(s.x1, 12);
  EXPECT_EQ(s.x2, 24);
  EXPECT_EQ(s.y1, 7);
  EXPECT_EQ(s.y2, 13);
  EXPECT_EQ(TkCountFields("one\n\ntwo\n", '\n'), 2);
  EXPECT_EQ(TkCountFields("\nx", '\n'), 1);
  EXPECT_EQ(TkCountFields("", '\n'), 0);
  EXPECT_EQ(TkCountFields(nullptr, '\n'), 0);

  struct Frame {
    int scheme;
    GfxRect want;                            // of the content rectangle (100, 100)-(200, 150)
  } frames[] = {{5, R(100, 100, 200, 150)},  // no border
                {3, R(99, 99, 201, 151)},    // solid 1
                {9, R(97, 97, 203, 153)},    // triple 1
                {0, R(96, 96, 204, 154)},    // raised 3
                {23, R(96, 96, 204, 154)},   // bevel 1, margin 2
                {12, R(99, 99, 205, 155)}};  // stacked 2
  for (const Frame& f : frames) {
    GfxRect out;
    TkFrameRect(R(100, 100, 200, 150), &out, f.scheme);
    EXPECT_EQ(out.x1, f.want.x1) << f.scheme;
    EXPECT_EQ(out.y2, f.want.y2) << f.scheme;
  }
}

TEST(DrawSettings, LimitsOfTheSettings) {
  TkSetMarkStyle(-1);
  EXPECT_EQ(TkGetMarkStyle(), 0);
  TkSetMarkStyle(7);
  EXPECT_EQ(TkGetMarkStyle(), 0);
  TkSetMarkStyle(2);
  TkSetTabWidth(0);
  EXPECT_EQ(TkGetTabWidth(), 5);
  TkSetTabWidth(3);
  EXPECT_EQ(TkGetTabWidth(), 3);
  TkSetTabWidth(5);
}

class Drawing : public ::testing::Test {
 protected:
  void Start(int adaptor) {
    ASSERT_EQ(GfxInit(-adaptor), 0);
    MnScreen& s = MnScreenState();
    GfxScreenRect(&s.rect);
    s.width = int16_t(s.rect.x2 + 1), s.height = int16_t(s.rect.y2 + 1);
    int highest = GfxMaxColour();
    s.colours = int16_t(highest + 1);
    for (int i = 0; i < 16; ++i) s.map[i] = int16_t(i < highest ? i : highest);
    s.cw = 8, s.ch = 16;
    TkResetSchemes();
    GfxSetTextAlign(0, 1);
    GfxSetPen(3);
    GfxFillRect(R(0, 0, s.width - 1, s.height - 1), kGfxPatternSolid);
  }
  TestMachine m_;
};

TEST_F(Drawing, RaisedBorderOnSixteenAndTwoColours) {
  Start(562);
  TkDrawRaisedBorder(R(100, 100, 140, 120), 2, 0);
  EXPECT_EQ(GfxGetPixel(120, 99), 15);  // first ring, top edge: light
  EXPECT_EQ(GfxGetPixel(120, 121), 0);  // first ring, bottom edge: dark
  EXPECT_EQ(GfxGetPixel(120, 97), 0);   // outer ring top: dark
  EXPECT_EQ(GfxGetPixel(120, 123), 8);  // outer ring bottom: dark grey
  Start(563);
  TkDrawRaisedBorder(R(100, 100, 140, 120), 2, 0);
  EXPECT_EQ(GfxGetPixel(120, 99), 0);  // the innermost ring all dark
  EXPECT_EQ(GfxGetPixel(99, 110), 0);
  EXPECT_EQ(GfxGetPixel(120, 100), 1);  // the screen inside stays
  EXPECT_EQ(GfxGetPixel(120, 97), 0);   // the outer ring is a plain frame
  EXPECT_EQ(GfxGetPixel(120, 123), 0);
  EXPECT_EQ(GfxGetPixel(120, 98), 1);  // the second ring's top edge: light
}

TEST_F(Drawing, BorderStylesDrawOutsideTheirMargin) {
  Start(562);
  struct Case {
    int code, w, m;
    int x, y, colour;  // a pixel of the border on the left edge
  } cases[] = {{1, 1, 0, 99, 110, 0}, {1, 2, 3, 95, 110, 0},  {2, 1, 0, 98, 110, 15}, {4, 1, 0, 99, 110, 0},
               {4, 1, 0, 98, 110, 0}, {64, 1, 0, 99, 110, 0}, {32, 1, 0, 98, 110, 0}};
  for (const Case& c : cases) {
    GfxSetPen(3);
    GfxFillRect(R(50, 50, 200, 200), kGfxPatternSolid);
    uint8_t scheme[10] = {0, 7, uint8_t(c.code), uint8_t(c.w), uint8_t(c.m), 0, 1, 0, 0, 0};
    TkSetScheme(2, scheme);
    TkDrawBorder(R(100, 100, 140, 120), 2);
    EXPECT_EQ(GfxGetPixel(c.x, c.y), c.colour) << c.code;
    EXPECT_EQ(GfxGetPixel(110, 110), 3) << c.code;  // content untouched
  }
}

TEST_F(Drawing, BoxTextAndHotKeys) {
  Start(562);
  TkDrawBox(R(100, 100, 220, 140), "Open", 19, 'p');
  EXPECT_EQ(GfxGetPixel(101, 101), 7);  // scheme 19 fills grey
  // The hot key 'p' is underlined one row below the text's pen row.
  int underline = 0;
  for (int y = 100; y <= 140; ++y)
    for (int x = 100; x <= 220; ++x)
      underline += GfxGetPixel(x, y) == 0 && GfxGetPixel(x + 1, y) == 0 && GfxGetPixel(x + 7, y) == 0 &&
                   GfxGetPixel(x - 1, y) == 7 && GfxGetPixel(x + 8, y) == 7;
  EXPECT_GE(underline, 1);
  GfxSetPen(5);
  EXPECT_EQ(TkMarkHotKey("Save", 'x', 10, 10), 0);
  EXPECT_EQ(GfxGetPen(), 5);
  EXPECT_EQ(TkMarkHotKey("Save\nxy", 'x', 10, 10), 0);  // only the first line
  EXPECT_EQ(TkMarkHotKey("Save", 'v', 10, 10), 1);

  // Turned text marks its hot key beside the letter: 8 more dark pixels.
  uint8_t turned[10] = {0, 7, 0, 0, 0, 0x10, 2, 0, 0x01, 0};
  TkSetScheme(59, turned);
  auto dark = [](int x1) {
    int n = 0;
    for (int y = 300; y <= 380; ++y)
      for (int x = x1; x <= x1 + 40; ++x) n += GfxGetPixel(x, y) == 0;
    return n;
  };
  TkDrawText("Jog", R(300, 300, 340, 380), 59, 0);
  TkDrawText("Jog", R(400, 300, 440, 380), 59, 'J');
  EXPECT_EQ(dark(400) - dark(300), 8);
}

TEST_F(Drawing, ScalesTicksAndLevelBar) {
  Start(562);
  uint8_t top[10] = {0, 7, 0, 0, 0, 0, 1, 0x01, 0, 0};
  TkSetScheme(40, top);
  // Divisions 0: labels only, no tick band.
  TkDrawScaleH(R(100, 200, 300, 220), "mid:lo:hi", 40, 0);
  for (int x = 100; x <= 300; ++x) ASSERT_EQ(GfxGetPixel(x, 199), 3) << x;
  // 50 divisions of 4 pixels: major ticks only, 5 pixels apart.
  TkDrawScaleH(R(100, 300, 299, 320), "", 40, 50);
  EXPECT_EQ(GfxGetPixel(99, 299), 0);   // base row
  EXPECT_EQ(GfxGetPixel(99, 293), 0);   // major tick at x1 - 1, band height cw
  EXPECT_EQ(GfxGetPixel(101, 295), 3);  // nothing between the majors
  GfxSetPen(3);
  GfxFillRect(R(0, 0, 639, 479), kGfxPatternSolid);
  uint8_t bar[10] = {0, 10, 1, 1, 0, 0, 1, 0x01, 0, 0};
  TkSetScheme(41, bar);
  TkLevelBarData d{1, 4, 0, 100, 50, R(10, 400, 110, 410)};
  TkItem item;
  item.type = kTkItemLevelBar;
  item.scheme = 41;
  item.side = &d;
  item.rect = R(10, 400, 110, 410);
  item.text = "";
  TkDrawLevelBar(&item);
  EXPECT_EQ(GfxGetPixel(30, 405), 10);  // filled to 50 percent: 10-60
  EXPECT_EQ(GfxGetPixel(60, 405), 10);
  bool stippled = GfxGetPixel(80, 405) != GfxGetPixel(81, 405);
  EXPECT_TRUE(stippled);
  d.maximum = d.minimum;  // no range: 0 percent, no fault
  TkDrawLevelBar(&item);
  EXPECT_NE(GfxGetPixel(30, 405), GfxGetPixel(31, 405));
}

TEST_F(Drawing, MarksArrowsAndRoundButtons) {
  Start(562);
  GfxSetPen(12);
  for (int style = 0; style < 4; ++style) {
    TkSetMarkStyle(style);
    GfxRect r = R(100 + style * 30, 100, 119 + style * 30, 119);
    TkDrawMark(r);
    int lit = 0;
    for (int y = 100; y <= 119; ++y)
      for (int x = r.x1; x <= r.x2; ++x) lit += GfxGetPixel(x, y) == 12;
    EXPECT_GT(lit, 4) << style;
    EXPECT_EQ(GfxGetPixel(r.x1, r.y1), 3) << style;  // inside the rectangle shrunk by 2
  }
  TkSetMarkStyle(2);
  TkDrawArrow(R(200, 200, 231, 231), 1, 0, 15, 0, 0, 1);
  EXPECT_EQ(GfxGetPixel(215, 216), 15);  // inside the head
  TkDrawArrow(R(300, 200, 331, 231), 8, 0, 15, 0, 1, TkArrowStem(R(300, 200, 331, 231)));
  EXPECT_EQ(GfxGetPixel(305, 215), 15);  // the stem
  TkItem b;
  b.scheme = 19;
  b.rect = R(400, 200, 430, 230);
  b.text = "";
  TkDrawRoundButton(&b, 0);
  EXPECT_EQ(GfxGetPixel(415, 215), 7);
  TkDrawRadioDot(&b);
  EXPECT_EQ(GfxGetPixel(415, 215), 0);
  TkEraseRadioDot(&b);
  EXPECT_EQ(GfxGetPixel(415, 215), 7);
}

TEST_F(Drawing, StateStackAndCursorSteps) {
  Start(562);
  GfxSetPen(4);
  for (int i = 0; i < 8; ++i) EXPECT_NE(TkPushGraphicsState(), 0);
  EXPECT_EQ(TkPushGraphicsState(), 0);
  GfxSetPen(9);
  for (int i = 0; i < 9; ++i) TkPopGraphicsState();
  EXPECT_EQ(GfxGetPen(), 4);
  EXPECT_EQ(TkGraphicsStateDepth(), 0);

  GfxRect area = R(10, 10, 100, 100);
  struct Step {
    int c, x, y, want_x, want_y;
  } steps[] = {{' ', 20, 40, 28, 40}, {' ', 98, 40, 10, 56}, {8, 10, 40, 2 + 0 * 8 + 100, 24},
               {8, 30, 40, 22, 40},   {9, 12, 40, 50, 40},   {9, 95, 40, 10, 56},
               {10, 50, 40, 10, 56},  {11, 50, 40, 50, 56},  {13, 50, 40, 10, 40},
               {'a', 50, 40, 50, 40}};
  for (const Step& s : steps) {
    int x = s.x, y = s.y;
    TkTextCursorStep(s.c, &x, &y, area);
    EXPECT_EQ(x, s.c == 8 && s.x == 10 ? 100 : s.want_x) << s.c << " at " << s.x;
    EXPECT_EQ(y, s.want_y) << s.c << " at " << s.x;
  }
}

TEST_F(Drawing, IconsWithAndWithoutBorder) {
  Start(562);
  for (int slot = 0; slot < kTkIconSlots; ++slot) TkFreeIconSet(slot);
  TkSetIconAnchor(-1, -1);
  // No current set: only the border.
  TkDrawIcon(1, 100, 100, 3);
  EXPECT_EQ(GfxGetPixel(99, 104), 0);
  EXPECT_EQ(GfxGetPixel(103, 103), 3);
  // One 8 x 8 icon of one plane: a filled square, drawn in white.
  std::string file = std::string("IS\x01\x00\x08\x00\x08\x00\x01\x00\x01\x00\x01\x01", 14) + std::string(10, '\0') +
                     std::string(8, '\xFF');
  PutCFile(m_, "SQ.ICN", file);
  ASSERT_EQ(TkLoadIconSet("C:\\SQ.ICN"), 0);
  TkDrawIcon(1, 200, 200, -1);
  EXPECT_EQ(GfxGetPixel(200, 200), 15);
  EXPECT_EQ(GfxGetPixel(207, 207), 15);
  EXPECT_EQ(GfxGetPixel(199, 204), 3);  // no border
  TkDrawIcon(9, 300, 200, -1);          // no such icon: nothing
  EXPECT_EQ(GfxGetPixel(300, 200), 3);
  TkSetIconAnchor(0, 0);
  TkFillIconCell(400, 400, 12);
  EXPECT_EQ(GfxGetPixel(396, 396), 12);
  EXPECT_EQ(GfxGetPixel(395, 396), 3);
  TkInvertIconCell(400, 400);
  EXPECT_EQ(GfxGetPixel(396, 396), 12 ^ 15);
  TkFreeIconSet(0);
}

}  // namespace
