// Pixel-level behaviour of the kit on the 640 x 480 x 16 screen, without a
// machine (display memory private to the test).
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "platform/gfx/gfx.h"
#include "platform/gfx/gfx_font.h"

namespace {

// Draws through the kit's current port and checks the result pixel by pixel. The kit's state is
// global: SetUp selects the 640 x 480 mode and the screen port again before each test, and tests
// change pen, raster op and text settings without always putting them back. Most follow one path:
// clear the screen or fill it with Noise, take a snapshot with Screen, draw, and compare with a
// second snapshot or with a rule worked out for each pixel. Tests that make their own port switch
// to it for drawing and back to the screen port for clearing.
class GfxDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(GfxInit(-562), 0);
    GfxSetPort(GfxScreenPort());
  }
  // Returns the colour of pixel (x, y) at index y * 640 + x. GfxGetPixel reads through the current
  // port, so the screen port is selected for the scan and the caller's port is put back
  // afterwards.
  static std::vector<int> Screen() {
    GfxPort* keep = GfxGetPort();
    GfxSetPort(GfxScreenPort());
    std::vector<int> px(640 * 480);
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) px[y * 640 + x] = GfxGetPixel(x, y);
    GfxSetPort(keep);
    return px;
  }
  // Writes the planes directly, past any port, clip or raster op. Each plane has 80 bytes a row, 8
  // pixels to a byte, so this fits only the four-plane 640 x 480 mode. The same seed gives the
  // same picture every time.
  static void Noise(unsigned seed) {
    std::mt19937 rng(seed);
    GfxBitmap* bm = GfxScreenBitmap();
    for (int p = 0; p < 4; ++p)
      for (int i = 0; i < 80 * 480; ++i) bm->plane[p][i] = uint8_t(rng());
  }
  // Number of pixels that differ. b must be at least as long as a.
  static int Count(const std::vector<int>& a, const std::vector<int>& b) {
    int n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
  }
};

TEST_F(GfxDraw, FillsAreClippedToPortAndClipRectangle) {
  GfxPort* port = GfxPortAlloc();
  ASSERT_NE(port, nullptr);
  GfxPortOrigin(port, 100, 50);
  GfxPortSize(port, 50, 40);
  GfxSetPort(port);
  GfxSetPen(9);
  struct Case {
    GfxRect clip, fill;
    int x1, y1, x2, y2;  // expected screen rectangle, x1 > x2 for none
  };
  // Rectangles include both corners. The port covers screen columns 100-149 and rows 50-89, so the
  // fill (-20,-20)-(5,5) is cut to (0,0)-(5,5) and lands on (100,50)-(105,55).
  const Case cases[] = {
      {{0, 0, 49, 39}, {10, 10, 19, 14}, 110, 60, 119, 64},
      {{0, 0, 49, 39}, {-20, -20, 5, 5}, 100, 50, 105, 55},
      {{0, 0, 49, 39}, {40, 30, 200, 200}, 140, 80, 149, 89},
      {{0, 0, 49, 39}, {60, 0, 80, 10}, 1, 0, 0, 0},
      {{5, 5, 9, 9}, {0, 0, 49, 39}, 105, 55, 109, 59},
      {{-10, -10, 500, 500}, {-30, -30, 100, 100}, 100, 50, 149, 89},  // clip wider than the port
  };
  for (const Case& c : cases) {
    // The clearing goes through the screen port because the test's port would clip it. Each port
    // has its own pen, so setting 0 here leaves the test port's pen at 9.
    GfxSetPort(GfxScreenPort());
    GfxSetPen(0);
    GfxFillRect({0, 0, 639, 479}, kGfxPatternSolid);
    GfxSetPort(port);
    GfxSetClip(c.clip);
    GfxFillRect(c.fill, kGfxPatternSolid);
    std::vector<int> px = Screen();
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) {
        bool in = x >= c.x1 && x <= c.x2 && y >= c.y1 && y <= c.y2;
        ASSERT_EQ(px[y * 640 + x], in ? 9 : 0) << "fill " << c.fill.x1 << "," << c.fill.y1 << " at " << x << "," << y;
      }
  }
  GfxPortFree(port);
}

TEST_F(GfxDraw, RasterOpsCombinePenWithPixel) {
  struct Case {
    int rop, dst, pen, want;
  };
  // The ops work on the four colour bits. For example, and-not gives 7 & ~3 = 4, not-replace gives
  // ~3 = 0xC, and xor-not gives 6 ^ ~0xA = 6 ^ 5 = 3.
  const Case cases[] = {
      {kGfxReplace, 0x5, 0xA, 0xA}, {kGfxOr, 0x5, 0xA, 0xF},       {kGfxXor, 0x6, 0xA, 0xC},
      {kGfxAndNot, 0x7, 0x3, 0x4},  {kGfxNotReplace, 0x5, 0x3, 0xC}, {kGfxOrNot, 0x1, 0xE, 0x1},
      {kGfxXorNot, 0x6, 0xA, 0x3},  {kGfxAnd, 0x6, 0xA, 0x2},
  };
  for (const Case& c : cases) {
    // The starting colour must be laid down in replace mode; the op of the previous case is still
    // set.
    GfxSetRop(kGfxReplace);
    GfxSetPen(c.dst);
    GfxFillRect({10, 10, 12, 12}, kGfxPatternSolid);
    GfxSetRop(c.rop);
    GfxSetPen(c.pen);
    GfxFillRect({10, 10, 12, 12}, kGfxPatternSolid);
    EXPECT_EQ(GfxGetPixel(11, 11), c.want) << "rop " << c.rop;
  }
}

TEST_F(GfxDraw, DrawingTwiceInXorRestoresThePixels) {
  Noise(7);
  std::vector<int> before = Screen();
  GfxSetRop(kGfxXor);
  GfxSetPen(13);
  GfxSetBack(6);
  const GfxRect r{30, 40, 230, 170};
  using Draw = void (*)(const GfxRect&);
  // The lambdas capture nothing, so they convert to plain function pointers. A failure message
  // names the primitive by its position here, counted from 0.
  const Draw draws[] = {
      [](const GfxRect& q) { GfxFrameRect(q); },
      [](const GfxRect& q) { GfxFillRect(q, kGfxPatternStipple); },
      [](const GfxRect& q) { GfxPaintRect(q); },
      [](const GfxRect& q) { GfxInvertRect(q); },
      [](const GfxRect& q) { GfxFrameOval(q); },
      [](const GfxRect& q) { GfxFillOval(q, kGfxPatternSolid); },
      [](const GfxRect& q) { GfxInvertOval(q); },
      [](const GfxRect& q) {
        GfxMoveTo(q.x1, q.y1);
        GfxLineTo(q.x2, q.y2 - 33);
      },
      [](const GfxRect& q) {
        GfxMoveTo(q.x1, q.y1);
        GfxDrawString("Xor text");
      },
      [](const GfxRect&) { GfxFrameRect({5, 5, 5, 60}); },  // a one-pixel-wide frame
      [](const GfxRect& q) {  // thick pens: where the pen's steps overlap, pixels are drawn once
        GfxSetPenSize(5, 3);
        GfxMoveTo(q.x1, q.y2);
        GfxLineTo(q.x2, q.y1 + 20);
        GfxFrameRect(q);
        GfxFrameOval(q);
        GfxSetPenSize(1, 1);
      },
  };
  int k = 0;
  for (Draw d : draws) {
    d(r);
    // Without this check a primitive that draws nothing would pass the erase check below.
    EXPECT_GT(Count(before, Screen()), 0) << "primitive " << k << " drew nothing";
    d(r);
    // The snapshot is taken once, before the loop, so pixels left behind by one primitive also
    // show up as failures of those after it.
    EXPECT_EQ(Count(before, Screen()), 0) << "primitive " << k << " did not erase itself";
    ++k;
  }
}

TEST_F(GfxDraw, PatternsTakePenForOneBitsAndBackForZeroBits) {
  GfxSetPen(12);
  GfxSetBack(1);
  GfxFillRect({0, 0, 15, 15}, kGfxPatternBack);
  EXPECT_EQ(GfxGetPixel(3, 4), 1);
  GfxFillRect({0, 0, 15, 15}, kGfxPatternSolid);
  EXPECT_EQ(GfxGetPixel(3, 4), 12);
  // The stipple is aligned to the bitmap, so two fills meet seamlessly.
  GfxFillRect({0, 0, 7, 15}, kGfxPatternStipple);
  GfxFillRect({8, 0, 15, 15}, kGfxPatternStipple);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(GfxGetPixel(x, y), (x + y) % 2 == 0 ? 12 : 1) << x << "," << y;
}

// What each pattern is said to be: the pixel rule of the named ones, the
// share of 1-bits of the others, and for 16-255 rows made of the number's
// bits (each row holds as many 1-bits as the number).
TEST_F(GfxDraw, PatternsAreWhatTheyAreNamed) {
  // The top bit of a pattern row is the leftmost pixel: x = 0 shifts by 7, x = 7 by 0.
  auto bit = [](int n, int x, int y) { return (GfxPatternRow(n, y) >> (7 - x)) & 1; };
  struct Named {
    int n;
    bool (*rule)(int x, int y);
  };
  const Named named[] = {
      {0, [](int, int) { return false; }},
      {1, [](int, int) { return true; }},
      {3, [](int x, int y) { return (x + y) % 2 == 0; }},
      {5, [](int, int y) { return y % 4 == 0; }},
      {6, [](int x, int) { return x % 4 == 0; }},
      {7, [](int x, int y) { return x % 4 == 0 || y % 4 == 0; }},
      {8, [](int x, int y) { return x == y; }},
      {9, [](int x, int y) { return x == 7 - y; }},
      {14, [](int, int y) { return y % 4 < 2; }},
  };
  for (const Named& c : named)
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) ASSERT_EQ(bit(c.n, x, y), c.rule(x, y) ? 1 : 0) << "pattern " << c.n;
  struct Share {
    int n, ones;
  };
  // Counts are out of the 64 bits of an 8 x 8 pattern: 16 is a quarter, 32 a half, 48 three
  // quarters and 4 a sixteenth.
  const Share shares[] = {{2, 16}, {4, 48}, {11, 4}, {12, 32}, {13, 32}, {15, 16}};
  for (const Share& c : shares) {
    int ones = 0;
    for (int y = 0; y < 8; ++y) ones += __builtin_popcount(GfxPatternRow(c.n, y));
    EXPECT_EQ(ones, c.ones) << "pattern " << c.n;
  }
  // Only the count is fixed, not where the bits sit: 37 is 100101 in binary, so each of its rows
  // must have three 1-bits.
  for (int n = 16; n < 256; ++n)
    for (int y = 0; y < 8; ++y) ASSERT_EQ(__builtin_popcount(GfxPatternRow(n, y)), __builtin_popcount(n)) << n;
  // Drawn through a port whose origin is not on the 8 x 8 grid, every pixel
  // still takes the bit of its bitmap position.
  GfxPort* port = GfxPortAlloc();
  GfxPortOrigin(port, 3, 5);
  GfxSetPort(port);
  GfxSetPen(10);
  GfxSetBack(0);
  // Port pixel (0, 0) is bitmap pixel (3, 5), so it takes column 3 of pattern row 5. The & 7
  // repeats the pattern every 8 pixels.
  for (int n : {2, 9, 37, 200}) {
    GfxFillRect({0, 0, 23, 23}, n);
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 24; ++x) ASSERT_EQ(GfxGetPixel(x, y), bit(n, (x + 3) & 7, (y + 5) & 7) ? 10 : 0) << n;
  }
  // The port must not be current when it is freed.
  GfxSetPort(GfxScreenPort());
  GfxPortFree(port);
}

// The pen's top-left corner follows the line: what a w x h pen covers is the
// union of the pen placed on every pixel of the 1 x 1 line.
TEST_F(GfxDraw, ThickPensCoverThePenAlongTheLine) {
  struct Case {
    int x0, y0, x1, y1, w, h;
  };
  const Case cases[] = {
      {62, 115, 62, 68, 4, 4},   // the mixer's fader mark
      {2, 50, 100, 50, 2, 2},    // a timeline unity line
      {10, 10, 40, 25, 3, 2},    // shallow
      {300, 20, 290, 90, 2, 5},  // steep, right to left
      {600, 400, 660, 420, 6, 6}, // clipped at the screen's edge
  };
  for (const Case& c : cases) {
    GfxSetPen(0);
    GfxFillRect({0, 0, 639, 479}, kGfxPatternSolid);
    GfxSetPen(9);
    // The previous case left its thick pen set, and the reference line needs a 1 x 1 pen.
    GfxSetPenSize(1, 1);
    GfxMoveTo(c.x0, c.y0);
    GfxLineTo(c.x1, c.y1);
    std::vector<int> thin = Screen();
    // The expected picture stamps a w x h block, growing right and down, on every pixel of the
    // thin line. For the case that runs off the right edge, thin pixels past column 639 are
    // missing from the snapshot, but their blocks would lie off the screen as well.
    std::vector<int> want(640 * 480, 0);
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x)
        if (thin[y * 640 + x] == 9)
          for (int j = 0; j < c.h; ++j)
            for (int i = 0; i < c.w; ++i)
              if (x + i < 640 && y + j < 480) want[(y + j) * 640 + x + i] = 9;
    GfxSetPen(0);
    GfxFillRect({0, 0, 639, 479}, kGfxPatternSolid);
    GfxSetPen(9);
    GfxSetPenSize(c.w, c.h);
    GfxMoveTo(c.x0, c.y0);
    GfxLineTo(c.x1, c.y1);
    std::vector<int> got = Screen();
    EXPECT_EQ(Count(got, want), 0) << "line " << c.x0 << "," << c.y0 << " pen " << c.w << "x" << c.h;
    int px, py;
    // The pen ends on the line's end point without regard to its size, even where that point is
    // off the screen, as with x = 660.
    GfxGetPenPos(&px, &py);
    EXPECT_EQ(px, c.x1);
    EXPECT_EQ(py, c.y1);
  }
  // The mixer's mark in its own terms: columns 62-65, rows 68-118.
  GfxSetPen(0);
  GfxFillRect({0, 0, 639, 479}, kGfxPatternSolid);
  GfxSetPen(4);
  GfxSetPenSize(4, 4);
  GfxMoveTo(62, 115);
  GfxLineTo(62, 68);
  // The line covers rows 68-115 in column 62; a 4 x 4 pen adds three columns to the right and
  // three rows below, hence 65 and 118.
  for (int y = 60; y < 125; ++y)
    for (int x = 55; x < 72; ++x)
      ASSERT_EQ(GfxGetPixel(x, y), x >= 62 && x <= 65 && y >= 68 && y <= 118 ? 4 : 0) << x << "," << y;
}

TEST_F(GfxDraw, ThickPensFrameInsideTheRectangle) {
  const GfxRect r{100, 100, 160, 140};
  GfxSetPenSize(3, 2);
  GfxSetPen(0);
  GfxFillRect({0, 0, 639, 479}, kGfxPatternSolid);
  GfxSetPen(6);
  GfxFrameRect(r);
  for (int y = 90; y < 150; ++y)
    for (int x = 90; x < 170; ++x) {
      bool inside = GfxPointInRect(x, y, r);
      // Columns 100-102 and 158-160 form the sides, rows 100-101 and 139-140 the top and bottom.
      // The band lies wholly within the rectangle's corners, unlike a thick line, which grows
      // right and down from its path.
      bool band = x < r.x1 + 3 || x > r.x2 - 3 || y < r.y1 + 2 || y > r.y2 - 2;
      ASSERT_EQ(GfxGetPixel(x, y), inside && band ? 6 : 0) << x << "," << y;
    }
  // A rectangle thinner than two pens is filled.
  GfxSetPenSize(4, 4);
  // Columns 300-306 are 7 wide, less than two pens of 4, so the left and right bands overlap and
  // row 310 has no gap.
  GfxFrameRect({300, 300, 306, 320});
  for (int x = 300; x <= 306; ++x) ASSERT_EQ(GfxGetPixel(x, 310), 6) << x;
  // An oval's frame is the ring between the oval and the oval inset by the
  // pen: the filled oval, less the filled inner oval.
  const GfxRect o{200, 200, 290, 260};
  GfxSetPen(0);
  GfxFillRect({0, 0, 639, 479}, kGfxPatternSolid);
  GfxSetPen(1);
  GfxFillOval(o, kGfxPatternSolid);
  GfxRect in = o;
  // The inset must equal the size of the pen used for the framed oval below.
  GfxInsetRect(&in, 5, 3);
  GfxSetPen(2);
  GfxFillOval(in, kGfxPatternSolid);
  std::vector<int> ring = Screen();
  // Colour 2 covered the inner oval, so the pixels still at 1 are the expected ring.
  for (int& p : ring) p = p == 1 ? 1 : 0;
  GfxSetPen(0);
  GfxFillRect({0, 0, 639, 479}, kGfxPatternSolid);
  GfxSetPen(1);
  GfxSetPenSize(5, 3);
  GfxFrameOval(o);
  EXPECT_EQ(Count(Screen(), ring), 0);
  // The size is part of the state; a new port starts at 1 x 1, and sizes
  // below 1 are 1.
  GfxState st;
  GfxGetState(&st);
  // Changes the size after saving, so the 5 x 3 read back can only come from GfxSetState.
  GfxSetPenSize(1, 1);
  GfxSetState(&st);
  int w, h;
  GfxGetPenSize(&w, &h);
  EXPECT_EQ(w, 5);
  EXPECT_EQ(h, 3);
  GfxPort* port = GfxPortAlloc();
  GfxSetPort(port);
  GfxGetPenSize(&w, &h);
  // Packs both sizes into one number: 1 x 1 gives 11.
  EXPECT_EQ(w * 10 + h, 11);
  GfxSetPenSize(0, -4);
  GfxGetPenSize(&w, &h);
  EXPECT_EQ(w * 10 + h, 11);
  GfxSetPort(GfxScreenPort());
  GfxPortFree(port);
}

TEST_F(GfxDraw, CopyWithinOneBitmapDoesNotSmear) {
  struct Case {
    int dx, dy;
  };
  // The offsets point in different directions because a copy within one bitmap must choose its
  // order by direction: going the wrong way, it would read pixels it has already overwritten.
  const Case cases[] = {{3, 2}, {-4, -1}, {5, -3}, {-2, 6}, {0, 1}, {1, 0}};
  const GfxRect src{20, 30, 119, 79};
  for (const Case& c : cases) {
    Noise(5);
    std::vector<int> before = Screen();
    GfxCopyBits(GfxScreenBitmap(), src, GfxScreenBitmap(), src.x1 + c.dx, src.y1 + c.dy, kGfxReplace);
    std::vector<int> after = Screen();
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) {
        // Looks back from the target: with an offset of (3, 2), pixel (23, 32) must hold what (20,
        // 30) held before. A pixel whose source lies outside src must be unchanged, even if it is
        // inside src itself.
        int sx = x - c.dx, sy = y - c.dy;
        bool to = GfxPointInRect(sx, sy, src);
        ASSERT_EQ(after[y * 640 + x], to ? before[sy * 640 + sx] : before[y * 640 + x])
            << c.dx << "," << c.dy << " at " << x << "," << y;
      }
  }
}

TEST_F(GfxDraw, TextStaysInsideItsString) {
  int cw = GfxFontCellWidth(GfxGetFont());
  struct Case {
    int start, count, chars;
  };
  // "ab" then a NUL, then bytes that are not part of the string.
  static const char kText[] = "ab\0XYZ";
  // A count reaching past the NUL is cut there, so start 1 with count 5 gives only "b". A start at
  // or beyond the NUL, or below 0, gives nothing.
  const Case cases[] = {{0, 2, 2}, {0, 9, 2}, {1, 5, 1}, {2, 3, 0}, {3, 2, 0}, {4, 2, 0}, {-1, 3, 0}, {0, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(GfxTextWidth(kText, c.start, c.count), c.chars * cw) << c.start << "," << c.count;
    GfxSetPen(0);
    GfxFillRect({0, 0, 639, 479}, kGfxPatternSolid);
    GfxSetPen(15);
    GfxSetBack(3);
    GfxMoveTo(50, 50);
    GfxDrawText(kText, c.start, c.count);
    int px, py, cells = 0;
    GfxGetPenPos(&px, &py);
    EXPECT_EQ(px, 50 + c.chars * cw) << c.start << "," << c.count;
    // Samples one pixel in each of eight cell positions. Pen 15 and back 3 are both non-zero, so a
    // drawn cell counts whether or not the glyph has ink at that point.
    for (int x = 50; x < 50 + 8 * cw; x += cw) cells += GfxGetPixel(x, 50) != 0;
    EXPECT_EQ(cells, c.chars) << c.start << "," << c.count;
  }
  // One character that is not a string: nothing past it is read.
  char one = 'Q';
  EXPECT_EQ(GfxTextWidth(&one, 0, 1), cw);
  GfxMoveTo(50, 50);
  GfxDrawText(&one, 0, 1);
  int px, py;
  GfxGetPenPos(&px, &py);
  EXPECT_EQ(px, 50 + cw);
}

TEST_F(GfxDraw, GreyedTextIsStippled) {
  GfxSetPen(0);
  GfxSetBack(7);
  GfxSetTextAlign(0, 1);
  GfxMoveTo(100, 115);
  GfxDrawString("Record");
  std::vector<int> text = Screen();
  int cw = GfxFontCellWidth(GfxGetFont()), ch = GfxFontCellHeight(GfxGetFont());
  // Vertical alignment 1 puts the bottom row of the text on the pen's row, so the cells run up
  // from row 115 and cover six characters to the right of column 100.
  GfxRect cell{100, int16_t(115 - ch + 1), int16_t(100 + 6 * cw - 1), 115};
  // Dimming as the menu bars do it: OR with the 50 % pen pattern in white.
  GfxSetPen(15);
  GfxSetBack(0);
  GfxSetRop(kGfxOr);
  GfxSetPenPattern(kGfxPatternStipple);
  GfxPaintRect(cell);
  int ink = 0;
  for (int y = cell.y1; y <= cell.y2; ++y)
    for (int x = cell.x1; x <= cell.x2; ++x) {
      int was = text[y * 640 + x];
      ink += was == 0;
      // OR with 15 turns any colour into 15, so half the pixels go white in a checkerboard; the
      // others must keep the text or its background.
      ASSERT_EQ(GfxGetPixel(x, y), (x + y) % 2 == 0 ? 15 : was) << x << "," << y;
    }
  EXPECT_GT(ink, 20);
}

TEST_F(GfxDraw, ImagesRoundTripAndCarryTheirHead) {
  Noise(11);
  const GfxRect r{13, 7, 61, 40};  // 49 x 34: rows not a whole number of bytes
  uint32_t size = GfxImageSize(r);
  // 49 pixels give (47 + 16) / 8 = 7 bytes a row, so the size is 10 + 7 * 34 * 4 = 962 bytes with
  // the 10-byte head.
  int rb = ((49 - 2) * 1 + 16) / 8;
  EXPECT_EQ(size, 10u + uint32_t(rb) * 34 * 4);
  std::vector<uint8_t> img(size);
  EXPECT_EQ(GfxImageRead(r, img.data()), size);
  // The head holds 16-bit words, low byte first: width, height and, at byte 6, the bytes in a row.
  // Bytes 8 and 9 are the bits per pixel and the number of planes.
  EXPECT_EQ(img[0] | img[1] << 8, 49);
  EXPECT_EQ(img[2] | img[3] << 8, 34);
  EXPECT_EQ(img[6] | img[7] << 8, rb);
  EXPECT_EQ(img[8], 1);
  EXPECT_EQ(img[9], 4);
  std::vector<int> before = Screen();
  ASSERT_EQ(GfxImageWrite(img.data(), 300, 200), 0);
  for (int y = 0; y < 34; ++y)
    for (int x = 0; x < 49; ++x) ASSERT_EQ(GfxGetPixel(300 + x, 200 + y), before[(7 + y) * 640 + 13 + x]);
  // A write clipped at the screen edge, and a read reaching past it.
  ASSERT_EQ(GfxImageWrite(img.data(), 620, 470), 0);
  // With the image's corner at (620, 470), the last screen pixel shows image pixel (19, 9), which
  // was read from (13 + 19, 7 + 9).
  EXPECT_EQ(GfxGetPixel(639, 479), before[(7 + 9) * 640 + 13 + 19]);
  // Only 10 x 10 of these 20 x 20 pixels are on the screen, yet the buffer is sized for the whole
  // rectangle.
  std::vector<uint8_t> edge(GfxImageSize({630, 470, 649, 489}));
  GfxImageRead({630, 470, 649, 489}, edge.data());
  int erb = ((20 - 2) + 16) / 8;
  EXPECT_EQ(edge[10 + 15 * erb + 2] & 0x0F, 0);  // row 15, pixels 16-19: outside
  // A one-plane image on the four-plane screen: the planes it lacks are 0.
  GfxSetPen(15);
  GfxFillRect({0, 0, 639, 479}, kGfxPatternSolid);
  // The image is 8 x 1 with 2 bytes a row; 0xF0 sets its first four pixels.
  const uint8_t mono[12] = {8, 0, 1, 0, 0, 0, 2, 0, 1, 1, 0xF0, 0x00};
  ASSERT_EQ(GfxImageWrite(mono, 101, 50), 0);
  for (int x = 0; x < 8; ++x) EXPECT_EQ(GfxGetPixel(101 + x, 50), x < 4 ? 1 : 0) << x;
  EXPECT_EQ(GfxGetPixel(100, 50), 15);
  // The second byte of the row is padding beyond the width of 8, so column 109 must keep its
  // colour, as must column 100 to the left.
  EXPECT_EQ(GfxGetPixel(109, 50), 15);
  // The head claims 5 x 5 pixels in rows of 0 bytes, with 3 bits per pixel; such an image must be
  // refused.
  uint8_t bad[10] = {5, 0, 5, 0, 0, 0, 0, 0, 3, 4};
  EXPECT_EQ(GfxImageWrite(bad, 0, 0), -1);
}

TEST_F(GfxDraw, ScrollMovesContentsAndFillsTheUncoveredPart) {
  struct Case {
    int dx, dy;
  };
  // The rectangle is 40 wide, so the last case, a shift of 100, moves everything out and leaves
  // only fill.
  const Case cases[] = {{-8, 0}, {8, 0}, {0, 5}, {3, -4}, {100, 0}};
  const GfxRect r{40, 40, 79, 59};
  for (const Case& c : cases) {
    Noise(3);
    std::vector<int> before = Screen();
    GfxSetPen(14);
    GfxSetBack(2);
    // The uncovered part is drawn with the fill pattern, here the back colour, 2.
    GfxSetFillPattern(kGfxPatternBack);
    GfxScrollRect(r, c.dx, c.dy);
    std::vector<int> after = Screen();
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) {
        bool in = x >= r.x1 && x <= r.x2 && y >= r.y1 && y <= r.y2;
        int sx = x - c.dx, sy = y - c.dy;
        bool from = sx >= r.x1 && sx <= r.x2 && sy >= r.y1 && sy <= r.y2;
        // Pixels outside r never change. Inside, a pixel takes its source only if that also lies
        // in r: for dx = -8, column 71 takes column 79, while columns 72-79 are filled rather than
        // pulled in from outside.
        int want = !in ? before[y * 640 + x] : from ? before[sy * 640 + sx] : 2;
        ASSERT_EQ(after[y * 640 + x], want) << c.dx << "," << c.dy << " at " << x << "," << y;
      }
  }
}

TEST_F(GfxDraw, TextSitsOnThePenByAlignmentAndAngle) {
  const uint8_t* f = GfxGetFont();
  int cw = GfxFontCellWidth(f), ch = GfxFontCellHeight(f);
  EXPECT_EQ(GfxStringWidth("abcd"), 4 * cw);
  EXPECT_EQ(GfxTextWidth("abcdef", 2, 3), 3 * cw);
  struct Case {
    int angle, v;
    int x1, y1, x2, y2;  // the cells of "ab" drawn at (200, 200), opaque back colour 5
    int pen_x, pen_y;    // pen afterwards
  };
  // Vertical alignment 0 hangs the cells below the pen's row and 1 stands them on it. At angle
  // 2700 the text runs up the screen: the pen ends 2 * cw higher, and the cell height extends
  // sideways, left of the pen for 1 and right for 0.
  const Case cases[] = {
      {0, 0, 200, 200, 200 + 2 * cw - 1, 200 + ch - 1, 200 + 2 * cw, 200},
      {0, 1, 200, 200 - ch + 1, 200 + 2 * cw - 1, 200, 200 + 2 * cw, 200},
      {2700, 1, 200 - ch + 1, 200 - 2 * cw + 1, 200, 200, 200, 200 - 2 * cw},
      {2700, 0, 200, 200 - 2 * cw + 1, 200 + ch - 1, 200, 200, 200 - 2 * cw},
  };
  for (const Case& c : cases) {
    GfxSetPen(0);
    GfxFillRect({0, 0, 639, 479}, kGfxPatternSolid);
    GfxSetPen(15);
    GfxSetBack(5);
    GfxSetTextAngle(c.angle);
    GfxSetTextAlign(0, c.v);
    GfxMoveTo(200, 200);
    GfxDrawText("xaby", 1, 2);
    int px, py;
    GfxGetPenPos(&px, &py);
    EXPECT_EQ(px, c.pen_x);
    EXPECT_EQ(py, c.pen_y);
    // The box starts inside out, so if nothing is drawn it stays at 640 and -1 and the comparisons
    // fail. The non-zero back colour makes it enclose whole cells rather than just the ink.
    int x1 = 640, y1 = 480, x2 = -1, y2 = -1;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x)
        if (GfxGetPixel(x, y) != 0) {
          x1 = std::min(x1, x);
          y1 = std::min(y1, y);
          x2 = std::max(x2, x);
          y2 = std::max(y2, y);
        }
    EXPECT_EQ(x1, c.x1) << "angle " << c.angle << " v " << c.v;
    EXPECT_EQ(y1, c.y1) << "angle " << c.angle << " v " << c.v;
    EXPECT_EQ(x2, c.x2) << "angle " << c.angle << " v " << c.v;
    EXPECT_EQ(y2, c.y2) << "angle " << c.angle << " v " << c.v;
  }
  // In a raster op other than replace the 0-bits leave the pixels alone.
  GfxSetTextAngle(0);
  GfxSetPen(0);
  GfxFillRect({0, 0, 639, 479}, kGfxPatternSolid);
  GfxSetPen(15);
  GfxSetRop(kGfxOr);
  GfxMoveTo(10, 10);
  // Spaces are all 0-bits, so any colour showing up would come from the back colour, still 5.
  GfxDrawString("   ");
  for (int x = 10; x < 10 + 3 * cw; ++x) ASSERT_EQ(GfxGetPixel(x, 12), 0);
}

TEST_F(GfxDraw, RectangleGeometry) {
  GfxRect r;
  // Offsetting by (5, -5) gives (15,15)-(35,35), and insetting by 2 and 3 gives (17,18)-(33,32).
  // The negative inset below grows it back to (15,15)-(35,35).
  GfxSetRect(&r, 10, 20, 30, 40);
  GfxOffsetRect(&r, 5, -5);
  GfxInsetRect(&r, 2, 3);
  EXPECT_EQ(r.x1, 17);
  EXPECT_EQ(r.y1, 18);
  EXPECT_EQ(r.x2, 33);
  EXPECT_EQ(r.y2, 32);
  GfxInsetRect(&r, -2, -3);
  EXPECT_EQ(r.x1, 15);
  EXPECT_EQ(r.y2, 35);
  struct Case {
    int x, y;
    bool in;
  };
  const Case cases[] = {{15, 15, true}, {35, 35, true}, {14, 20, false}, {20, 36, false}, {25, 25, true}};
  for (const Case& c : cases) EXPECT_EQ(GfxPointInRect(c.x, c.y, r), c.in) << c.x << "," << c.y;
}

TEST_F(GfxDraw, StateSaveAndRestore) {
  GfxState saved;
  GfxSetPen(3);
  GfxSetRop(kGfxXor);
  GfxSetTextAngle(2700);
  GfxMoveTo(17, 19);
  GfxGetState(&saved);
  // Every saved setting gets a different value, so the checks fail if GfxSetState leaves one out.
  GfxSetPen(9);
  GfxSetRop(kGfxAnd);
  GfxSetTextAngle(0);
  GfxMoveTo(1, 1);
  GfxSetState(&saved);
  EXPECT_EQ(GfxGetPen(), 3);
  int x, y;
  GfxGetPenPos(&x, &y);
  EXPECT_EQ(x, 17);
  EXPECT_EQ(y, 19);
  EXPECT_EQ(int(GfxGetPort()->state.rop), kGfxXor);
  EXPECT_EQ(int(GfxGetPort()->state.angle), 2700);
}

TEST_F(GfxDraw, OffScreenBitmapCopiesToTheScreen) {
  // The timeline's shape: 640 wide, four planes, one buffer of 57856 bytes.
  std::vector<uint8_t> mem(57856);
  GfxBitmap bm;
  // A row takes 80 bytes in each of four planes. 181 rows need 57920 bytes, more than the 57856
  // given, while 180 need 57600 and fit.
  EXPECT_EQ(GfxBitmapInit(&bm, 640, 181, 4, 1, mem.data(), uint32_t(mem.size())), -1);
  ASSERT_EQ(GfxBitmapInit(&bm, 640, 180, 4, 1, mem.data(), uint32_t(mem.size())), 0);
  GfxPort* port = GfxPortAlloc();
  GfxPortBitmap(port, &bm);
  GfxSetPort(port);
  GfxSetPen(11);
  GfxFillRect({0, 0, 639, 179}, kGfxPatternSolid);
  GfxSetPen(4);
  GfxFrameOval({10, 10, 100, 60});
  GfxMoveTo(120, 30);
  GfxDrawString("strip");
  GfxSetPort(GfxScreenPort());
  GfxSetPen(0);
  GfxFillRect({0, 0, 639, 479}, kGfxPatternSolid);
  GfxCopyBits(&bm, {0, 0, 510, 100}, GfxScreenBitmap(), 96, 282, kGfxReplace);
  GfxSetPort(port);
  std::vector<int> strip;
  // The expected pixels are read through the bitmap's own port, 511 to a row, because GfxGetPixel
  // reads whatever the current port draws on.
  for (int y = 0; y <= 100; ++y)
    for (int x = 0; x <= 510; ++x) strip.push_back(GfxGetPixel(x, y));
  GfxSetPort(GfxScreenPort());
  for (int y = 0; y <= 100; ++y)
    for (int x = 0; x <= 510; ++x) ASSERT_EQ(GfxGetPixel(96 + x, 282 + y), strip[size_t(y) * 511 + x]);
  // The copy covers columns 96-606, so 95 and 607 are its neighbours and must still be clear.
  EXPECT_EQ(GfxGetPixel(95, 282), 0);
  EXPECT_EQ(GfxGetPixel(607, 282), 0);
  GfxPortFree(port);
}

TEST_F(GfxDraw, ModesReportTheirShape) {
  struct Case {
    int device, w, h, max_colour, planes, bpp;
  };
  const Case cases[] = {{562, 640, 480, 15, 4, 1}, {512, 640, 350, 15, 4, 1}, {563, 640, 480, 1, 1, 1},
                        {534, 640, 480, 255, 1, 8}, {627, 800, 600, 15, 4, 1}};
  for (const Case& c : cases) {
    ASSERT_EQ(GfxInit(-c.device), 0);
    GfxRect r;
    GfxScreenRect(&r);
    EXPECT_EQ(r.x2 + 1, c.w);
    EXPECT_EQ(r.y2 + 1, c.h);
    EXPECT_EQ(GfxMaxColour(), c.max_colour);
    EXPECT_EQ(GfxPlanes(), c.planes);
    EXPECT_EQ(GfxBitsPerPixel(), c.bpp);
    // Drawing reaches the last pixel in every mode and reads back.
    GfxSetPen(c.max_colour);
    GfxFillRect({int16_t(c.w - 2), int16_t(c.h - 2), 5000, 5000}, kGfxPatternSolid);
    EXPECT_EQ(GfxGetPixel(c.w - 1, c.h - 1), c.max_colour);
    std::vector<uint8_t> img(GfxImageSize({0, 0, 9, 9}));
    // Reads the bottom right 10 x 10 pixels, so the screen's last pixel becomes image pixel (9,
    // 9). The buffer was sized from a rectangle of the same shape.
    GfxImageRead({int16_t(c.w - 10), int16_t(c.h - 10), int16_t(c.w - 1), int16_t(c.h - 1)}, img.data());
    GfxSetPen(0);
    // Clears the target first, so the colour found at (9, 9) must come from the image.
    GfxFillRect({0, 0, 9, 9}, kGfxPatternSolid);
    GfxImageWrite(img.data(), 0, 0);
    EXPECT_EQ(GfxGetPixel(9, 9), c.max_colour);
  }
  EXPECT_EQ(GfxInit(-999), -1);
  // The palette keeps 16-bit words at the DAC's 6 bits.
  ASSERT_EQ(GfxInit(-562), 0);
  const uint16_t rgb[3] = {0xFFFF, 0x8000, 0x0000};
  ASSERT_EQ(GfxWritePalette(5, 1, rgb), 0);
  uint16_t back[3];
  ASSERT_EQ(GfxReadPalette(5, 1, back), 0);
  // Only the top 6 bits are compared: 0xFFFF >> 10 is 63 and 0x8000 >> 10 is 32.
  EXPECT_EQ(back[0] >> 10, 63);
  EXPECT_EQ(back[1] >> 10, 32);
  EXPECT_EQ(back[2], 0);
  // Seven entries from 250 would run to 256, past the last index of 255. rgb holds a single entry,
  // so the range must be refused before the colours are read.
  EXPECT_EQ(GfxWritePalette(250, 7, rgb), -1);
}

}  // namespace
