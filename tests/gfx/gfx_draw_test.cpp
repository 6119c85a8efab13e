// Pixel-level behaviour of the kit on the 640 x 480 x 16 screen, without a
// machine (display memory private to the test).
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "platform/gfx/gfx.h"
#include "platform/gfx/gfx_font.h"

namespace {

class GfxDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(GfxInit(-562), 0);
    GfxSetPort(GfxScreenPort());
  }
  static std::vector<int> Screen() {
    GfxPort* keep = GfxGetPort();
    GfxSetPort(GfxScreenPort());
    std::vector<int> px(640 * 480);
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) px[y * 640 + x] = GfxGetPixel(x, y);
    GfxSetPort(keep);
    return px;
  }
  static void Noise(unsigned seed) {
    std::mt19937 rng(seed);
    GfxBitmap* bm = GfxScreenBitmap();
    for (int p = 0; p < 4; ++p)
      for (int i = 0; i < 80 * 480; ++i) bm->plane[p][i] = uint8_t(rng());
  }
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
  const Case cases[] = {
      {{0, 0, 49, 39}, {10, 10, 19, 14}, 110, 60, 119, 64},
      {{0, 0, 49, 39}, {-20, -20, 5, 5}, 100, 50, 105, 55},
      {{0, 0, 49, 39}, {40, 30, 200, 200}, 140, 80, 149, 89},
      {{0, 0, 49, 39}, {60, 0, 80, 10}, 1, 0, 0, 0},
      {{5, 5, 9, 9}, {0, 0, 49, 39}, 105, 55, 109, 59},
      {{-10, -10, 500, 500}, {-30, -30, 100, 100}, 100, 50, 149, 89},  // clip wider than the port
  };
  for (const Case& c : cases) {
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
  const Case cases[] = {
      {kGfxReplace, 0x5, 0xA, 0xA}, {kGfxOr, 0x5, 0xA, 0xF},       {kGfxXor, 0x6, 0xA, 0xC},
      {kGfxAndNot, 0x7, 0x3, 0x4},  {kGfxNotReplace, 0x5, 0x3, 0xC}, {kGfxOrNot, 0x1, 0xE, 0x1},
      {kGfxXorNot, 0x6, 0xA, 0x3},  {kGfxAnd, 0x6, 0xA, 0x2},
  };
  for (const Case& c : cases) {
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
  };
  int k = 0;
  for (Draw d : draws) {
    d(r);
    EXPECT_GT(Count(before, Screen()), 0) << "primitive " << k << " drew nothing";
    d(r);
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
  // Every pattern number is defined and stable.
  for (int n = 0; n < 256; ++n)
    for (int row = 0; row < 8; ++row) ASSERT_EQ(GfxPatternRow(n, row), GfxPatternRow(n, row + 8));
}

TEST_F(GfxDraw, GreyedTextIsStippled) {
  GfxSetPen(0);
  GfxSetBack(7);
  GfxSetTextAlign(0, 1);
  GfxMoveTo(100, 115);
  GfxDrawString("Record");
  std::vector<int> text = Screen();
  int cw = GfxFontCellWidth(GfxGetFont()), ch = GfxFontCellHeight(GfxGetFont());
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
      ASSERT_EQ(GfxGetPixel(x, y), (x + y) % 2 == 0 ? 15 : was) << x << "," << y;
    }
  EXPECT_GT(ink, 20);
}

TEST_F(GfxDraw, ImagesRoundTripAndCarryTheirHead) {
  Noise(11);
  const GfxRect r{13, 7, 61, 40};  // 49 x 34: rows not a whole number of bytes
  uint32_t size = GfxImageSize(r);
  int rb = ((49 - 2) * 1 + 16) / 8;
  EXPECT_EQ(size, 10u + uint32_t(rb) * 34 * 4);
  std::vector<uint8_t> img(size);
  EXPECT_EQ(GfxImageRead(r, img.data()), size);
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
  EXPECT_EQ(GfxGetPixel(639, 479), before[(7 + 9) * 640 + 13 + 19]);
  std::vector<uint8_t> edge(GfxImageSize({630, 470, 649, 489}));
  GfxImageRead({630, 470, 649, 489}, edge.data());
  int erb = ((20 - 2) + 16) / 8;
  EXPECT_EQ(edge[10 + 15 * erb + 2] & 0x0F, 0);  // row 15, pixels 16-19: outside
  // A one-plane image on the four-plane screen: the planes it lacks are 0.
  GfxSetPen(15);
  GfxFillRect({0, 0, 639, 479}, kGfxPatternSolid);
  const uint8_t mono[12] = {8, 0, 1, 0, 0, 0, 2, 0, 1, 1, 0xF0, 0x00};
  ASSERT_EQ(GfxImageWrite(mono, 101, 50), 0);
  for (int x = 0; x < 8; ++x) EXPECT_EQ(GfxGetPixel(101 + x, 50), x < 4 ? 1 : 0) << x;
  EXPECT_EQ(GfxGetPixel(100, 50), 15);
  EXPECT_EQ(GfxGetPixel(109, 50), 15);
  uint8_t bad[10] = {5, 0, 5, 0, 0, 0, 0, 0, 3, 4};
  EXPECT_EQ(GfxImageWrite(bad, 0, 0), -1);
}

TEST_F(GfxDraw, ScrollMovesContentsAndFillsTheUncoveredPart) {
  struct Case {
    int dx, dy;
  };
  const Case cases[] = {{-8, 0}, {8, 0}, {0, 5}, {3, -4}, {100, 0}};
  const GfxRect r{40, 40, 79, 59};
  for (const Case& c : cases) {
    Noise(3);
    std::vector<int> before = Screen();
    GfxSetPen(14);
    GfxSetBack(2);
    GfxSetFillPattern(kGfxPatternBack);
    GfxScrollRect(r, c.dx, c.dy);
    std::vector<int> after = Screen();
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) {
        bool in = x >= r.x1 && x <= r.x2 && y >= r.y1 && y <= r.y2;
        int sx = x - c.dx, sy = y - c.dy;
        bool from = sx >= r.x1 && sx <= r.x2 && sy >= r.y1 && sy <= r.y2;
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
  GfxDrawString("   ");
  for (int x = 10; x < 10 + 3 * cw; ++x) ASSERT_EQ(GfxGetPixel(x, 12), 0);
}

TEST_F(GfxDraw, RectangleGeometry) {
  GfxRect r;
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
  for (int y = 0; y <= 100; ++y)
    for (int x = 0; x <= 510; ++x) strip.push_back(GfxGetPixel(x, y));
  GfxSetPort(GfxScreenPort());
  for (int y = 0; y <= 100; ++y)
    for (int x = 0; x <= 510; ++x) ASSERT_EQ(GfxGetPixel(96 + x, 282 + y), strip[size_t(y) * 511 + x]);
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
    GfxImageRead({int16_t(c.w - 10), int16_t(c.h - 10), int16_t(c.w - 1), int16_t(c.h - 1)}, img.data());
    GfxSetPen(0);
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
  EXPECT_EQ(back[0] >> 10, 63);
  EXPECT_EQ(back[1] >> 10, 32);
  EXPECT_EQ(back[2], 0);
  EXPECT_EQ(GfxWritePalette(250, 7, rgb), -1);
}

}  // namespace
