// The VRAM driver on INT B+1: windows with real aliasing, register pages
// behind shadows, mapping state save and restore, block transfers, the
// information block and its errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/board/board.h"
#include "platform/board/vram.h"
#include "platform/machine/arena.h"
#include "platform/machine/clock.h"
#include "platform/machine/machine.h"
#include "platform/machine/ports.h"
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

// Only the start of a mapping is checked; what lies past the end of DRAM is
// a hole in the window that faults on use, as the arena does past its end.
TEST(VramDriver, TheWindowStopsAtTheEndOfDram) {
  auto m = BoardMachine({{"dram", "2M"}});
  const uint32_t end = 2u << 20;
  struct Case {
    uint32_t addr;
    uint32_t usable;  // bytes from the returned pointer that are board memory
  } cases[] = {{end - 256, 256}, {end - 1, 1}, {end - 0x2100, 0x2100}, {kBoardParamPage, kBoardPageSize}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.addr);
    uint32_t lin = MapLinear(c.addr);
    ArenaFill(lin, 0x5A, c.usable);
    EXPECT_EXIT(Peek8(lin + c.usable), testing::ExitedWithCode(kExitFault), "nothing is mapped");
    EXPECT_EXIT(ArenaFill(lin, 0, c.usable + 1), testing::ExitedWithCode(kExitFault), "nothing is mapped");
    if (c.addr < end) {
      std::vector<uint8_t> back(c.usable);
      ASSERT_TRUE(BoardReadBlock(0, c.addr, back.data(), c.usable));
      EXPECT_EQ(back, std::vector<uint8_t>(c.usable, 0x5A));
    }
  }
  // Mapped onto DRAM again, the same slots are memory again.
  uint32_t lin = MapLinear(0x1000);
  ArenaFill(lin, 0x11, 16384);
  EXPECT_EQ(BoardRead8(0, 0x1000 + 16383), 0x11);
  // A page register set past DRAM leaves a hole as well.
  Out16(BoardGetConfig(0).port + 2, uint16_t(end >> 8));
  EXPECT_EXIT(Peek8(0xC8000 + 0x2000), testing::ExitedWithCode(kExitFault), "nothing is mapped");
}

// Board 0 has two windows, board 1 one of its own, boards 2 and 3 none:
// two boards mapped at once never show each other's memory.
TEST(VramDriver, EachBoardHasItsOwnWindowsOrNone) {
  BoardRegister();
  std::string text = TestMachine::DefaultIniText();
  for (const char* sec : {"board1", "board2"}) text = IniTextSet(text, sec, "dram", "1M");
  TestMachine m(text);
  auto map = [](int board, int window, uint32_t addr) {
    Regs r;
    r.ax = uint16_t(window << 8);
    r.dx = uint16_t(addr >> 16);
    r.bx = uint16_t(addr);
    Int86(uint8_t(BoardGetConfig(board).base_int + 1), r);
    return r;
  };
  Regs a0 = map(0, 0, 0x100), a1 = map(0, 1, 0x200), b0 = map(1, 0, 0x100);
  for (const Regs& r : {a0, a1, b0}) ASSERT_FALSE(r.carry()) << std::hex << r.ax;
  EXPECT_EQ(a0.dx, 0xC800);
  EXPECT_EQ(a1.dx, 0xD000);
  EXPECT_EQ(b0.dx, 0xD800);
  Poke8(Linear(MakeFar(a0.dx, a0.bx)), 0xA0);
  Poke8(Linear(MakeFar(a1.dx, a1.bx)), 0xA1);
  Poke8(Linear(MakeFar(b0.dx, b0.bx)), 0xB0);
  EXPECT_EQ(BoardRead8(0, 0x100), 0xA0);
  EXPECT_EQ(BoardRead8(0, 0x200), 0xA1);
  EXPECT_EQ(BoardRead8(1, 0x100), 0xB0);
  // Remapping one board's window leaves the other board's pointer alone.
  BoardWrite8(1, 0x80100, 0xB8);
  ASSERT_FALSE(map(1, 0, 0x80100).carry());
  EXPECT_EQ(Peek8(Linear(MakeFar(a0.dx, a0.bx))), 0xA0);
  EXPECT_EQ(Peek8(Linear(MakeFar(b0.dx, b0.bx))), 0xB8);

  struct Missing {
    int board, window;
  } missing[] = {{1, 1}, {2, 0}, {2, 1}};
  for (const Missing& w : missing) {
    Regs r = map(w.board, w.window, 0x100);
    EXPECT_TRUE(r.carry()) << w.board << "/" << w.window;
    EXPECT_EQ(r.ax, 0x8B06) << w.board << "/" << w.window;
  }
  EXPECT_EQ(Peek16(Linear(VramInfo(1)) + 16), 0) << "board 1 has no second window segment";
  EXPECT_EQ(Peek16(Linear(VramInfo(2)) + 14), 0);
  // A board without windows still moves memory by block transfer.
  ArenaWrite(0x30000, "two", 4);
  Regs t{.bx = 0x40, .cx = 4, .dx = 0, .si = 0x8000, .di = 0, .es = 0x3000};
  t.ax = 0x0600;
  Int86(uint8_t(BoardGetConfig(2).base_int + 1), t);
  ASSERT_FALSE(t.carry());
  EXPECT_EQ(BoardRead8(2, 0x41), 'w');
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
  ASSERT_FALSE(VramTestCall(0x0200, r).carry());  // save: 0x4000 shown
  EXPECT_EQ(MapLinear(0x8000), lin);
  r.bx = 8;
  ASSERT_FALSE(VramTestCall(0x0200, r).carry());  // nested save: 0x8000 shown
  EXPECT_EQ(MapLinear(0xC000), lin);
  EXPECT_EQ(Peek16(lin), 0x3333);
  ASSERT_FALSE(VramTestCall(0x0300, r).carry());
  EXPECT_EQ(Peek16(lin), 0x2222);
  r.bx = 0;
  ASSERT_FALSE(VramTestCall(0x0300, r).carry());
  EXPECT_EQ(Peek16(lin), 0x1111);
  EXPECT_EQ(Peek16(Linear(VramInfo(0)) + 18), 0x4000 >> 13) << "the info block's page follows the restore";

  ArenaFill(area_inner, 0, 8);
  Regs bad = VramTestCall(0x0300, Regs{.bx = 8, .dx = 0x0700});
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

// The registers a read computes show their current values through the
// window too, without a read's side effects.
TEST(VramDriver, ComputedRegistersThroughTheWindowAreCurrent) {
  auto m = BoardMachine();
  uint32_t ctl = MapLinear(kBoardControlPage, 1);
  uint32_t par = MapLinear(kBoardParamPage);
  BoardAudioReply(0, 0xBEEF);
  EXPECT_EQ(Peek16(ctl + kCtlAudioReply), 0xBEEF);
  EXPECT_EQ(Peek16(ctl + kCtlAudioStatus), kAudioBootReady | kAudioReplyReady);
  EXPECT_EQ(Peek16(ctl + kCtlAudioStatus), kAudioBootReady | kAudioReplyReady) << "a window read takes nothing";
  EXPECT_EQ(BoardRead16(0, kBoardControlPage + kCtlAudioReply), 0xBEEF);
  EXPECT_EQ(Peek16(ctl + kCtlAudioStatus), kAudioBootReady) << "the bus read took the reply";

  // Parameter 22 follows the index in parameter 28.
  for (uint16_t i : {5, 6}) {
    BoardWrite16(0, kBoardParamPage + 2 * kParamIndex, i);
    BoardWrite16(0, kBoardParamPage + 2 * kParamIndexedData, uint16_t(0x1000 + i));
  }
  BoardWrite16(0, kBoardParamPage + 2 * kParamIndex, 5);
  EXPECT_EQ(Peek16(par + 2 * kParamIndexedData), 0x1005);
  BoardWrite16(0, kBoardParamPage + 2 * kParamIndex, 7);
  EXPECT_EQ(Peek16(par + 2 * kParamIndexedData), 0) << "indexed parameter 7 was never written";

  // Parameter 7, the display line, moves with the machine clock.
  std::vector<uint16_t> seen;
  for (int k = 0; k < 40; ++k) {
    ClockSchedule(ClockNow() + 397, [](void*) {}, nullptr, "test tick");
    HostYield();
    uint16_t shown = Peek16(par + 2 * kParamLine);
    EXPECT_EQ(shown, BoardRead16(0, kBoardParamPage + 2 * kParamLine)) << k;
    seen.push_back(shown);
  }
  std::sort(seen.begin(), seen.end());
  EXPECT_GT(std::unique(seen.begin(), seen.end()) - seen.begin(), 10) << "the line was not stale";
}

TEST(VramDriver, BlockTransferInBothRegisterForms) {
  auto m = BoardMachine();
  const uint32_t host = 0x30000;  // 3000:0000
  const char text[] = "board block transfer";
  ArenaWrite(host, text, sizeof text);
  // Form 1: DX:BX board, ES:DI host, SI bit 15 host to board.
  Regs r{.bx = 0x5678, .cx = sizeof text, .dx = 0x0012, .si = 0x8000, .di = 0, .es = 0x3000};
  r = VramTestCall(0x0600, r);
  ASSERT_FALSE(r.carry()) << std::hex << r.ax;
  char back[sizeof text] = {};
  ASSERT_TRUE(BoardReadBlock(0, 0x125678, back, sizeof back));
  EXPECT_STREQ(back, text);
  // Form 1 with SI = 0: board to host.
  ArenaFill(host + 0x100, 0, 32);
  r = VramTestCall(0x0600, Regs{.bx = 0x5678, .cx = sizeof text, .dx = 0x0012, .si = 0, .di = 0x100, .es = 0x3000});
  ASSERT_FALSE(r.carry());
  EXPECT_STREQ(reinterpret_cast<const char*>(ArenaPtr(host + 0x100, sizeof text)), text);
  // Form 2: ES:DI board, DX:BX host, CX:SI count.
  r = VramTestCall(0x0600, Regs{.bx = 0, .cx = 4, .dx = 0x3000, .si = 0, .di = 0x0000, .es = 0x0002});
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
    Regs out = VramTestCall(0x0600, b.in);
    EXPECT_TRUE(out.carry());
    EXPECT_EQ(out.ax, b.error);
  }
}

TEST(VramDriver, InformationBlockAndUnknownFunctions) {
  auto m = BoardMachine({{"irq", "11"}, {"fps", "25"}});
  Regs r = VramTestCall(0x0800);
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
    Regs e = VramTestCall(ax);
    EXPECT_TRUE(e.carry()) << std::hex << ax;
    EXPECT_EQ(e.ax, 0x8B01) << std::hex << ax;
  }
  EXPECT_FALSE(VramTestCall(0x0700).carry());
}

}  // namespace
