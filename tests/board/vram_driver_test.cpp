// The VRAM driver on INT B+1: windows with real aliasing, register pages
// behind shadows, mapping state save and restore, block transfers, the
// information block and its errors.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/board/board.h"
#include "platform/board/vram.h"
#include "platform/machine/arena.h"
#include "platform/machine/clock.h"
#include "platform/machine/machine.h"
#include "tests/board/board_test_util.h"

namespace {

uint32_t MapLinear(uint32_t addr, int window = 0) {
  Regs r = VramMapCall(addr, window);
  EXPECT_FALSE(r.carry()) << std::hex << addr;
  return Linear(MakeFar(r.dx, r.bx));
}

TEST(VramDriver, WindowReaches16KAndTheEightBytesBefore) {
  auto m = BoardMachine();
  // Page starts, page ends and board address 0 (whose bytes before are the
  // last DRAM page).
  const uint32_t addrs[] = {0x0, 0x7, 0x2000, 0x1FFF, 0x123457, 0x3FC000};
  for (uint32_t a : addrs) {
    uint32_t lin = MapLinear(a);
    std::vector<uint8_t> pattern(16384 + 8);
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = uint8_t(i * 7 + a);
    ArenaWrite(lin - 8, pattern.data(), uint32_t(pattern.size()));
    std::vector<uint8_t> back(16384);
    ASSERT_TRUE(BoardReadBlock(0, a, back.data(), uint32_t(back.size()))) << std::hex << a;
    EXPECT_EQ(0, std::memcmp(back.data(), pattern.data() + 8, back.size())) << std::hex << a;
    uint8_t before[8];
    uint32_t b = a >= 8 ? a - 8 : BoardTotal(0) - 8 + a;
    ASSERT_TRUE(BoardReadBlock(0, b, before, a >= 8 ? 8 : 8 - a));
    EXPECT_EQ(0, std::memcmp(before, pattern.data(), a >= 8 ? 8 : 8 - a)) << std::hex << a;
    // The returned pointer and the 8 bytes before it share one segment.
    Regs r = VramMapCall(a);
    EXPECT_GE(r.bx, 8) << std::hex << a;
    EXPECT_LE(uint32_t(r.bx) + 16384, 0x10000u) << std::hex << a;
  }
}

TEST(VramDriver, TheTwoWindowsAreIndependentAndReMappingAliases) {
  auto m = BoardMachine();
  uint32_t w0 = MapLinear(0x10000, 0);
  uint32_t w1 = MapLinear(0x10000, 1);
  ASSERT_NE(w0, w1);
  Poke16(w0, 0xBEEF);
  EXPECT_EQ(Peek16(w1), 0xBEEF) << "both windows show the same board bytes";
  uint8_t* host = ArenaPtr(w1, 2);
  BoardWrite16(0, 0x20000, 0x1234);
  EXPECT_EQ(MapLinear(0x20000, 1), w1);
  EXPECT_EQ(Get16(host), 0x1234) << "an old pointer sees the new mapping";
  EXPECT_EQ(Peek16(w0), 0xBEEF) << "window 0 kept its mapping";
}

TEST(VramDriver, SaveAndRestoreNest) {
  auto m = BoardMachine();
  const uint32_t area_inner = 0x7008;  // the areas are 0700:0000 and 0700:0008
  BoardWrite16(0, 0x4000, 0x1111);
  BoardWrite16(0, 0x8000, 0x2222);
  BoardWrite16(0, 0xC000, 0x3333);
  uint32_t lin = MapLinear(0x4000);
  Regs r;
  r.dx = 0x0700;
  r.bx = 0;
  ASSERT_FALSE(VramCall(0x0200, r).carry());  // save: 0x4000 shown
  EXPECT_EQ(MapLinear(0x8000), lin);
  r.bx = 8;
  ASSERT_FALSE(VramCall(0x0200, r).carry());  // nested save: 0x8000 shown
  EXPECT_EQ(MapLinear(0xC000), lin);
  EXPECT_EQ(Peek16(lin), 0x3333);
  ASSERT_FALSE(VramCall(0x0300, r).carry());
  EXPECT_EQ(Peek16(lin), 0x2222);
  r.bx = 0;
  ASSERT_FALSE(VramCall(0x0300, r).carry());
  EXPECT_EQ(Peek16(lin), 0x1111);
  EXPECT_EQ(Peek16(Linear(VramInfo(0)) + 18), 0x4000 >> 13) << "the info block's page follows the restore";

  ArenaFill(area_inner, 0, 8);
  Regs bad = VramCall(0x0300, Regs{.bx = 8, .dx = 0x0700});
  EXPECT_TRUE(bad.carry());
  EXPECT_EQ(bad.ax, 0x8B04) << "an area function 2 never wrote";
  EXPECT_EQ(Peek16(lin), 0x1111);
}

TEST(VramDriver, RegisterPagesShowAShadowThatWritesDoNotChange) {
  auto m = BoardMachine();
  uint32_t lin = MapLinear(kBoardStatusWord);
  EXPECT_EQ(Peek16(lin), 0) << "no field yet";
  uint64_t end = ClockNow() + 20000;
  while (ClockNow() < end) HostYield();
  EXPECT_EQ(Peek16(lin), kBoardStatusFrame) << "the shadow follows the board";
  Poke16(lin, 0x0123);
  EXPECT_EQ(BoardRead16(0, kBoardStatusWord), kBoardStatusFrame) << "a write through the window has no effect";

  uint32_t param = MapLinear(kBoardParamPage + 2 * 40);
  Poke16(param, 0x5555);
  EXPECT_EQ(BoardRead16(0, kBoardParamPage + 2 * 40), 0);
  BoardWrite16(0, kBoardParamPage + 2 * 40, 0x7777);
  EXPECT_EQ(Peek16(param), 0x7777) << "a bus write refreshes the shadow";
}

TEST(VramDriver, BlockTransferInBothRegisterForms) {
  auto m = BoardMachine();
  const uint32_t host = 0x30000;  // 3000:0000
  const char text[] = "board block transfer";
  ArenaWrite(host, text, sizeof text);
  // Form 1: DX:BX board, ES:DI host, SI bit 15 host to board.
  Regs r{.bx = 0x5678, .cx = sizeof text, .dx = 0x0012, .si = 0x8000, .di = 0, .es = 0x3000};
  r = VramCall(0x0600, r);
  ASSERT_FALSE(r.carry()) << std::hex << r.ax;
  char back[sizeof text] = {};
  ASSERT_TRUE(BoardReadBlock(0, 0x125678, back, sizeof back));
  EXPECT_STREQ(back, text);
  // Form 1 with SI = 0: board to host.
  ArenaFill(host + 0x100, 0, 32);
  r = VramCall(0x0600, Regs{.bx = 0x5678, .cx = sizeof text, .dx = 0x0012, .si = 0, .di = 0x100, .es = 0x3000});
  ASSERT_FALSE(r.carry());
  EXPECT_STREQ(reinterpret_cast<const char*>(ArenaPtr(host + 0x100, sizeof text)), text);
  // Form 2: ES:DI board, DX:BX host, CX:SI count.
  r = VramCall(0x0600, Regs{.bx = 0, .cx = 4, .dx = 0x3000, .si = 0, .di = 0x0000, .es = 0x0002});
  ASSERT_FALSE(r.carry());
  ASSERT_TRUE(BoardReadBlock(0, 0x20000, back, 4));
  EXPECT_EQ(std::string(back, 4), "boar");

  struct Bad {
    Regs in;
    uint16_t error;
  } bad[] = {
      {Regs{.bx = 0xFFF0, .cx = 0x20, .dx = 0x003F, .si = 0x8000, .di = 0, .es = 0x3000}, 0x8B02},  // leaves DRAM
      {Regs{.bx = 0, .cx = 0x20, .dx = 0x3000, .si = 0, .di = 0, .es = 0x3000}, 0x8B02},            // no board address
  };
  for (const Bad& b : bad) {
    Regs out = VramCall(0x0600, b.in);
    EXPECT_TRUE(out.carry());
    EXPECT_EQ(out.ax, b.error);
  }
}

TEST(VramDriver, InformationBlockAndUnknownFunctions) {
  auto m = BoardMachine({{"irq", "11"}, {"fps", "25"}});
  Regs r = VramCall(0x0800);
  ASSERT_FALSE(r.carry());
  uint32_t b = Linear(MakeFar(r.dx, r.bx));
  EXPECT_EQ(Peek16(b + 6), 0x2A0);
  EXPECT_EQ(Peek8(b + 10), 11);
  EXPECT_EQ(Peek8(b + 12), 11);
  EXPECT_EQ(Peek8(b + 13), 2);
  EXPECT_EQ(Peek16(b + 14), 0xC800);
  EXPECT_EQ(Peek32(b + 24), 4u << 20);
  EXPECT_EQ(Peek32(b + 28), 4u << 20);
  EXPECT_EQ(Peek16(b + 36), 16384);
  EXPECT_EQ(Peek8(b + 11), 50);
  for (uint16_t ax : {0x0400, 0x0500, 0x0900, 0x0B04, 0x0601, 0xFF00}) {
    Regs e = VramCall(ax);
    EXPECT_TRUE(e.carry()) << std::hex << ax;
    EXPECT_EQ(e.ax, 0x8B01) << std::hex << ax;
  }
  EXPECT_FALSE(VramCall(0x0700).carry());
}

}  // namespace
