// The two screens: the VGA screen as PNG colours, the board's monitor beside
// it in the window's picture, and the single-monitor screen that keys the
// board's picture in where a VGA pixel has colour 2.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/board/board.h"
#include "platform/board/monitor.h"
#include "platform/gfx/gfx.h"
#include "platform/gfx/screens.h"
#include "platform/machine/clock.h"
#include "platform/machine/cpu.h"
#include "platform/machine/ini.h"
#include "platform/machine/machine.h"
#include "tests/support/png_read.h"
#include "tests/support/test_machine.h"

namespace {

// Board 0 shows a 512 x 480 grey ramp: luma x / 2 + y / 4 at 100000h, grey
// chroma at 1C8000h.
void ShowRamp() {
  constexpr uint32_t kLuma = 0x100000, kChroma = 0x1C8000;
  for (int y = 0; y < kMonitorHeight; ++y)
    for (int x = 0; x < kMonitorWidth; x += 2) {
      uint8_t a = uint8_t(x / 2 + y / 4), b = uint8_t((x + 1) / 2 + y / 4);
      BoardWrite16(0, kLuma + uint32_t(y) * 512 + uint32_t(x), uint16_t(a | b << 8));
    }
  for (uint32_t i = 0; i < 256 * 120; i += 2) BoardWrite16(0, kChroma + i, 0x8080);
  auto param = [](int n, uint16_t v) { BoardWrite16(0, kBoardParamPage + 2 * uint32_t(n), v); };
  param(kMonitorParamLuma, uint16_t(kLuma));
  param(kMonitorParamLuma + 1, uint16_t(kLuma >> 16));
  param(kMonitorParamPitch, 512);
  param(kMonitorParamChroma, uint16_t(kChroma));
  param(kMonitorParamChroma + 1, uint16_t(kChroma >> 16));
}

// The VGA screen in colour 1 with colour 2 in (100, 50)-(299, 149), board 0
// showing the ramp; returns the monitor's picture.
std::vector<uint32_t> KeyedCardAndRamp() {
  EXPECT_EQ(GfxInit(-562), 0);
  GfxSetDisplay(kGfxDisplayGraphics);
  GfxSetPen(1);
  GfxFillRect({0, 0, 639, 479}, kGfxPatternSolid);
  GfxSetPen(kGfxSingleKey);
  GfxFillRect({100, 50, 299, 149}, kGfxPatternSolid);
  ShowRamp();
  std::vector<uint32_t> mon(size_t(kMonitorWidth) * kMonitorHeight);
  EXPECT_TRUE(MonitorRender(0, mon.data(), kMonitorWidth, kMonitorHeight));
  return mon;
}

// A PNG component is the DAC's 6-bit value d widened as (d << 2) | (d >> 4);
// a palette word of the kit keeps its top 6 bits.
TEST(Screens, PaletteValuesBecomePngColours) {
  TestMachine m;
  ASSERT_EQ(GfxInit(-562), 0);
  GfxSetDisplay(kGfxDisplayGraphics);
  const uint16_t rgb[3] = {0x8000, 0xFFFF, 0x0400};  // DAC 32, 63, 1
  ASSERT_EQ(GfxWritePalette(5, 1, rgb), 0);
  struct Case {
    int colour;
    uint32_t png;
  };
  const Case cases[] = {{0, 0x000000}, {4, 0xAA0000}, {6, 0xAA5500}, {9, 0x5555FF}, {15, 0xFFFFFF}, {5, 0x82FF04}};
  for (const Case& c : cases) {
    GfxSetPen(c.colour);
    GfxFillRect({int16_t(c.colour * 20), 0, int16_t(c.colour * 20 + 19), 19}, kGfxPatternSolid);
  }
  ASSERT_EQ(GfxWriteSnapshot(m.Path("state/palette.png")), 0);
  Png png;
  ASSERT_TRUE(ReadPng(m.Path("state/palette.png"), &png));
  for (const Case& c : cases) EXPECT_EQ(png.At(c.colour * 20 + 10, 10), c.png) << "colour " << c.colour;
}

TEST(Screens, TheSingleMonitorScreenKeysTheBoardInOnColourTwo) {
  TestMachine m(IniTextSet(TestMachine::DefaultIniText(), "board0", "monitor", "single"));
  ASSERT_TRUE(GfxSingleMonitor());
  std::vector<uint32_t> mon = KeyedCardAndRamp();
  std::vector<uint32_t> one;
  int w, h;
  GfxRenderSingleScreen(&one, &w, &h, false);
  ASSERT_EQ(w * 1000 + h, 640480);
  uint32_t blue = 0x0000AA;
  for (int y = 40; y < 160; ++y)
    for (int x = 90; x < 310; ++x) {
      bool key = x >= 100 && x <= 299 && y >= 50 && y <= 149;
      // The board's 512 columns spread over 640: column x shows x * 4 / 5.
      uint32_t want = key ? mon[size_t(y) * kMonitorWidth + size_t(x * 4 / 5)] : blue;
      ASSERT_EQ(one[size_t(y) * 640 + size_t(x)], want) << x << "," << y;
    }
  // A snapshot mark writes the VGA screen, the monitor alone and the one
  // screen the user sees (the probe's test card has colour 2 in its third
  // bar, x 80-119).
  std::string script = testing::TempDir() + "/single-script.txt";
  std::ofstream(script) << "snapshot shot\n";
  setenv("NK_SCRIPT", script.c_str(), 1);
  EXPECT_EQ(MachineSpawn(MachineHostBinDir() + "/nk_input_probe", {"nk_input_probe", "poll", "draw"}), kExitScriptEnd);
  unsetenv("NK_SCRIPT");
  Png vga, monitor, single;
  ASSERT_TRUE(ReadPng(m.Path("state/shot.png"), &vga));
  ASSERT_TRUE(ReadPng(m.Path("state/shot-monitor.png"), &monitor));
  ASSERT_TRUE(ReadPng(m.Path("state/shot-single.png"), &single));
  EXPECT_EQ(vga.At(100, 50), 0x00AA00u);  // colour 2 on the VGA screen itself
  EXPECT_EQ(monitor.width * 1000 + monitor.height, 512480);
  EXPECT_EQ(monitor.At(80, 50), mon[50 * 512 + 80]);
  EXPECT_EQ(single.At(100, 50), mon[50 * 512 + 80]);
  EXPECT_EQ(single.At(50, 300), blue);
  EXPECT_NE(m.Read("state/snapshots.log").find("single-monitor snapshot state/shot-single.png"), std::string::npos);
}

// With two monitors the window shows the VGA screen and, 16 pixels to its
// right, the monitor at the board's own picture size.
TEST(Screens, TheWindowShowsBothScreensSideBySide) {
  TestMachine m;
  ASSERT_FALSE(GfxSingleMonitor());
  std::vector<uint32_t> mon = KeyedCardAndRamp();
  std::vector<uint32_t> pic;
  int w, h, pw, ph;
  GfxRenderWindowPicture(&pic, &w, &h, &pw, &ph, 16);
  EXPECT_EQ(w, 640 + 16 + 512);
  EXPECT_EQ(h, 480);
  EXPECT_EQ(pw * 1000 + ph, 640480);
  EXPECT_EQ(pic[100 * size_t(w) + 200], 0x00AA00u);  // no keying with two monitors
  for (int y : {0, 100, 479})
    for (int x : {0, 160, 511}) EXPECT_EQ(pic[size_t(y) * size_t(w) + 656 + size_t(x)], mon[size_t(y) * 512 + size_t(x)]);
}

}  // namespace
