// The VGA device on a machine (ports, the CPU window, the DAC) and the
// kit's pointer overlay.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gfx/gfx.h"
#include "platform/gfx/vga.h"
#include "platform/input/mouse.h"
#include "platform/machine/clock.h"
#include "platform/machine/arena.h"
#include "platform/machine/cpu.h"
#include "platform/machine/ini.h"
#include "platform/machine/machine.h"
#include "platform/machine/ports.h"
#include "tests/support/test_machine.h"

namespace {

TEST(Vga, WindowWritesLandInTheEnabledPlanes) {
  TestMachine m;
  ASSERT_EQ(GfxInit(-562), 0);
  const uint16_t row = 100 * 80 + 10;  // pixels 80-87 of row 100
  Out8(0x3C4, 2);
  Out8(0x3C5, 0x0F);
  VgaWindowWrite8(row, 0xFF);
  for (int x = 80; x < 88; ++x) ASSERT_EQ(GfxGetPixel(x, 100), 15);
  Out8(0x3C5, 0x02);  // plane 1 only
  VgaWindowWrite8(row, 0x0F);
  EXPECT_EQ(GfxGetPixel(80, 100), 13);
  EXPECT_EQ(GfxGetPixel(87, 100), 15);
  // Read map select picks the plane a read returns.
  Out8(0x3CE, 4);
  Out8(0x3CF, 1);
  EXPECT_EQ(VgaWindowRead8(row), 0x0F);
  Out8(0x3CF, 0);
  EXPECT_EQ(VgaWindowRead8(row), 0xFF);  // also loads the latches
  // The bit mask keeps the latched bits: only the left four pixels change.
  Out8(0x3C5, 0x0F);
  Out8(0x3CE, 8);
  Out8(0x3CF, 0xF0);
  VgaWindowWrite8(row, 0x00);
  EXPECT_EQ(GfxGetPixel(80, 100), 0);
  EXPECT_EQ(GfxGetPixel(83, 100), 0);
  EXPECT_EQ(GfxGetPixel(84, 100), 15);
  Out8(0x3CF, 0xFF);
  // The DAC through its ports, as the kit reads it back.
  Out8(0x3C8, 7);
  Out8(0x3C9, 63);
  Out8(0x3C9, 0);
  Out8(0x3C9, 32);
  uint16_t rgb[3];
  GfxReadPalette(7, 1, rgb);
  EXPECT_EQ(rgb[0] >> 10, 63);
  EXPECT_EQ(rgb[1], 0);
  EXPECT_EQ(rgb[2] >> 10, 32);
  Out8(0x3C7, 7);
  EXPECT_EQ(In8(0x3C9), 63);
}

TEST(Vga, VideoBiosModesAndTextPage) {
  TestMachine m;
  Regs r;
  r.ax = 0x0F00;
  Int86(0x10, r);
  EXPECT_EQ(r.al(), 0x03);  // the machine boots in text mode
  EXPECT_FALSE(VgaGraphics());
  for (char c : std::string("Hi\r\nthere")) {
    r.ax = uint16_t(0x0E00 | uint8_t(c));
    Int86(0x10, r);
  }
  EXPECT_EQ(Peek8(0xB8000), 'H');
  EXPECT_EQ(Peek8(0xB8001), 0x07);
  EXPECT_EQ(Peek8(0xB8000 + 160), 't');
  r.ax = 0x0300;
  Int86(0x10, r);
  EXPECT_EQ(r.dx, 0x0105);  // row 1, column 5
  // The text display shows the page: the 'H' cell has ink.
  std::vector<uint32_t> rgb(640 * 400);
  int w, h;
  GfxRenderScreen(rgb.data(), &w, &h, false);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 400);
  int ink = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 8; ++x) ink += rgb[size_t(y) * 640 + x] != 0;
  EXPECT_GT(ink, 5);
  // Clear the window, then switch to 640 x 480 x 16 graphics.
  r.ax = 0x0600;
  r.bx = 0x0700;
  r.cx = 0;
  r.dx = 0x184F;
  Int86(0x10, r);
  EXPECT_EQ(Peek8(0xB8000), ' ');
  r.ax = 0x0012;
  Int86(0x10, r);
  EXPECT_TRUE(VgaGraphics());
  EXPECT_EQ(VgaCurrentMode().device, 562);
}

TEST(Vga, TheScreenIsSharedWithASpawnedProgram) {
  TestMachine m;
  ASSERT_EQ(GfxInit(-562), 0);
  GfxSetPen(3);
  GfxFillRect({0, 0, 639, 479}, kGfxPatternSolid);
  // The gallery draws on the same display memory; the kit here sees its
  // picture once the devices have attached again.
  ASSERT_EQ(MachineSpawn(MachineHostBinDir() + "/nkgallery", {"nkgallery"}), 0);
  EXPECT_EQ(GfxGetPixel(639, 300), 1);
  GfxSetPen(9);
  GfxFillRect({0, 0, 9, 9}, kGfxPatternSolid);
  EXPECT_EQ(GfxGetPixel(5, 5), 9);
}

TEST(Vga, AdaptorAndInputDevicesAreReported) {
  {
    TestMachine m;
    EXPECT_EQ(GfxQueryGraphics(), 0x0300);
    EXPECT_EQ(GfxQueryInput() & 0x20, 0x20);
    EXPECT_EQ(GfxMouseStart(32), 0);
    GfxMouseStop();
  }
  {
    std::string ini = IniTextSet(TestMachine::DefaultIniText(), "input", "mouse", "none");
    TestMachine m(IniTextSet(ini, "gfx", "adaptor", "0x0204"));
    EXPECT_EQ(GfxQueryGraphics(), 0x0204);
    EXPECT_EQ(GfxQueryInput() & 0x20, 0);
    EXPECT_EQ(GfxMouseStart(32), -1);
  }
}

TEST(Pointer, IsAnOverlayOutsideThePixels) {
  TestMachine m;
  ASSERT_EQ(GfxInit(-562), 0);
  GfxSetDisplay(kGfxDisplayGraphics);
  GfxSetPen(1);
  GfxFillRect({0, 0, 639, 479}, kGfxPatternSolid);
  ASSERT_EQ(GfxMouseStart(32), 0);
  GfxMoveCursor(100, 100);
  GfxShowCursor();
  std::vector<uint32_t> with(640 * 480), without(640 * 480);
  int w, h;
  GfxRenderScreen(with.data(), &w, &h, true);
  GfxRenderScreen(without.data(), &w, &h, false);
  EXPECT_NE(with[102 * 640 + 101], without[102 * 640 + 101]);
  // Pixel and image reads see only the screen's own pixels.
  EXPECT_EQ(GfxGetPixel(101, 102), 1);
  std::vector<uint8_t> img(GfxImageSize({96, 96, 120, 120}));
  GfxImageRead({96, 96, 120, 120}, img.data());
  GfxSetPen(1);
  std::vector<uint8_t> plain(img.size());
  GfxCursorStyle(0);
  GfxHideCursor();
  GfxImageRead({96, 96, 120, 120}, plain.data());
  EXPECT_EQ(img, plain);
  GfxShowCursor();
  // Shown only at nesting count 0; hidden over a protected rectangle.
  int sx, sy;
  EXPECT_TRUE(GfxCursorDrawn(&sx, &sy));
  GfxHideCursor();
  GfxHideCursor();
  GfxShowCursor();
  EXPECT_FALSE(GfxCursorDrawn(&sx, &sy));
  GfxShowCursor();
  EXPECT_TRUE(GfxCursorDrawn(&sx, &sy));
  GfxProtectRect({95, 110, 101, 120});
  EXPECT_FALSE(GfxCursorDrawn(&sx, &sy));
  GfxProtectEnd();
  GfxProtectRect({300, 300, 310, 310});
  EXPECT_TRUE(GfxCursorDrawn(&sx, &sy));
  GfxProtectEnd();
  // Positions and limits are in the current port's coordinates.
  GfxPort* port = GfxPortAlloc();
  GfxPortOrigin(port, 200, 150);
  GfxSetPort(port);
  GfxLimitCursor({0, 0, 99, 49});
  GfxMoveCursor(500, 10);
  int x, y;
  GfxCursorPos(&x, &y);
  EXPECT_EQ(x, 99);
  EXPECT_EQ(y, 10);
  EXPECT_TRUE(GfxCursorDrawn(&sx, &sy));
  EXPECT_EQ(sx, 299);
  EXPECT_EQ(sy, 160);
  // An empty read tells where the pointer is and what time it is.
  GfxInputOn();
  GfxInputRecord rec;
  EXPECT_EQ(GfxReadInput(&rec), 0);
  EXPECT_EQ(rec.x, 99);
  EXPECT_EQ(rec.y, 10);
  EXPECT_EQ(rec.ch | rec.scan, 0);
  GfxSetPort(GfxScreenPort());
  GfxPortFree(port);
}

// Lets the mouse interrupt deliver the packets sent so far.
void Deliver() {
  Sti();
  for (int i = 0; i < 100 && MousePending(); ++i) ClockCharge(200);
}

TEST(Pointer, ReachesEveryPixelOfTheMode) {
  TestMachine m;
  ASSERT_EQ(GfxInit(-627), 0);
  ASSERT_EQ(GfxMouseStart(32), 0);
  GfxTrackCursor(true);
  struct Case {
    int x, y, want_x, want_y;
  };
  const Case cases[] = {{799, 599, 799, 599}, {700, 550, 700, 550}, {900, 700, 799, 599}, {-5, -5, 0, 0}};
  for (const Case& c : cases) {
    MouseSendPacket(c.x, c.y, 0);
    Deliver();
    int x, y;
    GfxCursorPos(&x, &y);
    EXPECT_EQ(x, c.want_x) << c.x << "," << c.y;
    EXPECT_EQ(y, c.want_y) << c.x << "," << c.y;
  }
  GfxMoveCursor(790, 580);
  int x, y;
  GfxCursorPos(&x, &y);
  EXPECT_EQ(x * 1000 + y, 790580);
  // Back to 640 x 480: the limits follow the mode the kit starts.
  ASSERT_EQ(GfxInit(-562), 0);
  MouseSendPacket(799, 599, 0);
  Deliver();
  GfxCursorPos(&x, &y);
  EXPECT_EQ(x * 1000 + y, 639479);
}

// The kit's queue keeps 64 records: the oldest stay, later ones are dropped
// until the program reads, and then the queue takes records again.
TEST(Pointer, AFullInputQueueDropsTheNewest) {
  TestMachine m;
  ASSERT_EQ(GfxInit(-562), 0);
  GfxInputOn();
  ASSERT_EQ(GfxMouseStart(32), 0);
  for (int i = 1; i <= 80; ++i) {
    MouseSendPacket(i, 2 * i, 0);
    Deliver();
  }
  std::vector<int> xs;
  GfxInputRecord rec;
  while (GfxReadInput(&rec)) xs.push_back(rec.x);
  ASSERT_EQ(xs.size(), 64u);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(xs[size_t(i)], i + 1) << i;
  MouseSendPacket(300, 301, 0);
  Deliver();
  ASSERT_EQ(GfxReadInput(&rec), 1);
  EXPECT_EQ(rec.x * 1000 + rec.y, 300301);
}

}  // namespace
