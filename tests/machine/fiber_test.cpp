// Fibers: switching, the machine state each keeps, interrupt and event
// delivery when a handler switches fibers inside it, the stack measure and
// the guard area.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "platform/machine/clock.h"
#include "platform/machine/cpu.h"
#include "platform/machine/fiber.h"
#include "platform/machine/machine.h"
#include "platform/machine/pic.h"
#include "platform/machine/ports.h"
#include "tests/support/test_machine.h"

namespace {

std::string g_log;
Fiber* g_a = nullptr;
Fiber* g_b = nullptr;

void PingPong(void* arg) {
  char name = *static_cast<char*>(arg);
  for (int i = 0; i < 2; ++i) {
    g_log += name;
    FiberSwitch(name == 'a' ? g_b : FiberMain());
  }
  FiberExitTo(FiberMain());
}

TEST(Fiber, SwitchesRunEachFiberWhereItLeftOff) {
  char a = 'a', b = 'b';
  g_log.clear();
  g_a = FiberCreate(4096, PingPong, &a);
  g_b = FiberCreate(4096, PingPong, &b);
  ASSERT_TRUE(g_a && g_b);
  EXPECT_GE(FiberStackHigh(g_a) - FiberStackLow(g_a), 4096u) << "at least the size asked for";
  FiberSwitch(g_a);
  g_log += 'm';
  FiberSwitch(g_a);
  g_log += 'm';
  EXPECT_EQ(g_log, "abmabm");
  EXPECT_EQ(FiberCurrent(), FiberMain());
  FiberDelete(g_a);
  FiberDelete(g_b);
}

int g_mark = 0;
std::string g_marks;

void Marker(void*) {
  g_marks += std::to_string(g_mark);  // a new fiber starts with it zeroed
  g_mark = 2;
  FiberSwitch(FiberMain());
  g_marks += std::to_string(g_mark);
  FiberExitTo(FiberMain());
}

TEST(Fiber, AVariableKeptPerFiberHasAValueInEachFiber) {
  FiberKeepPerFiber(&g_mark, sizeof g_mark);
  g_marks.clear();
  g_mark = 1;
  Fiber* f = FiberCreate(0, Marker, nullptr);
  FiberSwitch(f);
  g_marks += std::to_string(g_mark);
  g_mark = 3;
  FiberSwitch(f);
  g_marks += std::to_string(g_mark);
  EXPECT_EQ(g_marks, "0123");
  FiberDelete(f);
}

struct Seen {
  bool interrupts;
  int depth;
};
Seen g_seen;

void Observe(void*) {
  g_seen = Seen{InterruptsEnabled(), InterruptDepth()};
  Cli();  // a fiber's own flag: the main fiber does not see this
  FiberSwitch(FiberMain());
  g_seen = Seen{InterruptsEnabled(), InterruptDepth()};
  FiberExitTo(FiberMain());
}

TEST(Fiber, EachFiberKeepsItsInterruptFlag) {
  TestMachine m;
  Fiber* f = FiberCreate(0, Observe, nullptr);
  Cli();
  FiberSwitch(f);
  EXPECT_TRUE(g_seen.interrupts) << "a new fiber starts with interrupts enabled";
  EXPECT_EQ(g_seen.depth, 0);
  EXPECT_FALSE(InterruptsEnabled()) << "the main fiber's flag came back";
  Sti();
  FiberSwitch(f);
  EXPECT_FALSE(g_seen.interrupts) << "the fiber's own flag came back";
  EXPECT_TRUE(InterruptsEnabled());
  FiberDelete(f);
}

// A handler of a toy line that hands the processor to another fiber while
// it serves the interrupt; the other fiber takes more interrupts and events
// of its own and then switches back into the handler.
struct Switcher {
  PortRange port;
  Fiber* other = nullptr;
  std::string log;
  int calls = 0;
};
Switcher* g_sw;

void RaiseOn(void* line) { PicRaise(int(reinterpret_cast<intptr_t>(line))); }
void Note(void* text) { g_sw->log += static_cast<const char*>(text); }

void SwitchingHandler(Regs&, void*) {
  ++g_sw->calls;
  Out8(0x20, 0x20);
  g_sw->log += "[h" + std::to_string(InterruptDepth()) + ":" + std::to_string(InterruptServing(0)) + "]";
  if (g_sw->calls == 1) FiberSwitch(g_sw->other);
  g_sw->log += "[back" + std::to_string(InterruptDepth()) + "]";
}

void OtherFiber(void*) {
  g_sw->log += "[other" + std::to_string(InterruptDepth()) + (InterruptsEnabled() ? "+" : "-") + "]";
  // An event and an interrupt while the main fiber is inside both.
  ClockSchedule(ClockNow() + 10, Note, const_cast<char*>("[e2]"), "note");
  ClockSchedule(ClockNow() + 10, RaiseOn, reinterpret_cast<void*>(intptr_t(3)), "raise");
  ClockCharge(20);
  FiberSwitch(FiberMain());
  FiberExitTo(FiberMain());
}

TEST(Fiber, DeliveryGoesOnWhenAHandlerSwitchesFibersInsideIt) {
  TestMachine m;
  Switcher sw;
  g_sw = &sw;
  sw.other = FiberCreate(0, OtherFiber, nullptr);
  FarPtr saved = GetVector(0x0B);
  SetVector(0x0B, ThunkLocal(SwitchingHandler, nullptr));
  Out8(0x21, uint8_t(In8(0x21) & ~0x08));
  // An event that raises IRQ 3, then one more event due at the same time:
  // the handler switches away inside the first event's delivery.
  uint64_t t = ClockNow() + 5;
  ClockSchedule(t, RaiseOn, reinterpret_cast<void*>(intptr_t(3)), "raise");
  ClockSchedule(t, Note, const_cast<char*>("[e1]"), "note");
  ClockCharge(10);
  // The handler's EOI (port I/O) delivers e1 on the main fiber; the other
  // fiber then takes its own event and interrupt at its own nesting level,
  // and back in the first handler nothing is delivered twice.
  EXPECT_EQ(sw.log, "[e1][h1:11][other0+][e2][h1:11][back1][back1]");
  EXPECT_EQ(InterruptDepth(), 0);
  EXPECT_TRUE(InterruptsEnabled());
  SetVector(0x0B, saved);
  FiberDelete(sw.other);
}

void UseSomeStack(void*) {
  volatile uint8_t buf[3000];
  for (auto& b : buf) b = 1;
  FiberExitTo(FiberMain());
}

TEST(Fiber, TheFillShowsHowMuchStackWasUsed) {
  Fiber* f = FiberCreate(0, UseSomeStack, nullptr);
  size_t size = FiberStackHigh(f) - FiberStackLow(f);
  // A new stack is fill but for the few bytes of its first frame.
  EXPECT_GE(FiberUnusedFrom(f, FiberStackLow(f)), size - 256);
  FiberSwitch(f);
  size_t used = size - FiberUnusedFrom(f, FiberStackLow(f));
  EXPECT_GE(used, 3000u);
  EXPECT_LT(used, 64u * 1024);
  FiberDelete(f);
}

// Deeper and deeper until the stack runs out (the limit is never met).
int Recurse(int depth, int limit) {
  volatile char pad[512];
  pad[0] = char(depth);
  if (depth == limit) return pad[0];
  return Recurse(depth + 1, limit) + pad[0];
}

void Overflow(void*) {
  volatile int limit = -1;
  Recurse(0, limit);
  FiberExitTo(FiberMain());
}

Fiber* g_overflowing = nullptr;
void GuardHit(Fiber* f, uintptr_t, uintptr_t) { _exit(f == g_overflowing ? 42 : 43); }

TEST(FiberDeathTest, AnOverflowIntoTheGuardReachesTheHandler) {
  EXPECT_EXIT(
      {
        FiberSetGuardHandler(GuardHit);
        g_overflowing = FiberCreate(0, Overflow, nullptr);
        FiberSwitch(g_overflowing);
      },
      testing::ExitedWithCode(42), "");
}

}  // namespace
