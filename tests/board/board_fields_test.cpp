// Display fields on the machine clock: the board interrupt at 60 Hz (50 Hz
// at 25 frames a second) into a hooked vector, with the status word, and no
// interrupt at all without a board.
#include <gtest/gtest.h>

#include <vector>

#include "platform/board/board.h"
#include "platform/machine/clock.h"
#include "platform/machine/cpu.h"
#include "platform/machine/ports.h"
#include "tests/board/board_test_util.h"

namespace {

struct Seen {
  uint8_t vector = 0;
  std::vector<uint64_t> times;
  std::vector<uint16_t> status;
};

// The board interrupt handler a program installs: reads the board status
// word through the VRAM window (saving and restoring the mapping) and sends
// the end of interrupt to both controllers.
void BoardIrq(Regs&, void* ctx) {
  auto* seen = static_cast<Seen*>(ctx);
  seen->times.push_back(ClockNow());
  Regs save{.bx = 0x0100, .dx = 0x0700};
  VramTestCall(0x0200, save);
  Regs r = VramMapCall(kBoardStatusWord);
  seen->status.push_back(r.carry() ? 0xFFFF : Peek16(Linear(MakeFar(r.dx, r.bx))));
  VramTestCall(0x0300, save);
  Out8(0xA0, uint8_t(0x60 + (seen->vector & 7)));
  Out8(0x20, 0x62);
}

void HookAndWait(uint8_t vector, Seen* seen, uint64_t us) {
  seen->vector = vector;
  SetVector(vector, ThunkLocal(BoardIrq, seen));
  Out8(0xA1, uint8_t(In8(0xA1) & ~(1 << (vector & 7))));
  Out8(0x21, uint8_t(In8(0x21) & ~4));
  Sti();
  uint64_t start = ClockNow();
  bool done = false;
  ClockSchedule(
      start + us, [](void* d) { *static_cast<bool*>(d) = true; }, &done, "test end");
  while (!done) HostYield();
}

TEST(BoardFields, FieldInterruptsArriveAtTheFieldRateWithTheStatusWord) {
  struct Case {
    const char* fps;
    const char* irq;
    uint8_t vector;
    size_t per_second;
  } cases[] = {{"30", "10", 0x72, 60}, {"25", "10", 0x72, 50}, {"30", "11", 0x73, 60}};
  for (const Case& c : cases) {
    auto m = BoardMachine({{"fps", c.fps}, {"irq", c.irq}});
    Seen seen;
    HookAndWait(c.vector, &seen, 1000000);
    ASSERT_GE(seen.times.size(), c.per_second - 1) << c.fps << " IRQ " << c.irq;
    EXPECT_LE(seen.times.size(), c.per_second + 1) << c.fps;
    for (size_t i = 1; i < seen.times.size(); ++i) {
      uint64_t gap = seen.times[i] - seen.times[i - 1];
      EXPECT_NEAR(double(gap), 1e6 / double(c.per_second), 2.0) << c.fps << " field " << i;
    }
    for (uint16_t s : seen.status) EXPECT_EQ(s, kBoardStatusFrame);
    EXPECT_GE(BoardFieldCount(0), c.per_second - 1);
  }
}

TEST(BoardFields, NoBoardInterruptWithoutABoard) {
  auto m = BoardMachine({{"enabled", "no"}});
  Seen seen;
  HookAndWait(0x72, &seen, 1000000);
  EXPECT_TRUE(seen.times.empty());
  EXPECT_EQ(BoardFieldCount(0), 0u);
}

TEST(BoardFields, MaskedLineHoldsTheRequestUntilUnmasked) {
  auto m = BoardMachine();
  uint64_t end = ClockNow() + 100000;
  while (ClockNow() < end) HostYield();
  EXPECT_GE(BoardFieldCount(0), 5u) << "fields run with the line masked";
  Seen seen;
  HookAndWait(0x72, &seen, 1);
  EXPECT_EQ(seen.times.size(), 1u) << "one pending request is delivered when the line opens";
}

}  // namespace
