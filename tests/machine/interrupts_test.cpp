// Hardware interrupts from a toy device through the 8259 pair into handlers
// hooked in the vector table.
#include <gtest/gtest.h>

#include "platform/machine/clock.h"
#include "platform/machine/cpu.h"
#include "platform/machine/machine.h"
#include "platform/machine/pic.h"
#include "platform/machine/ports.h"
#include "tests/support/test_machine.h"

namespace {

// The toy: a write to port 300h asks for an interrupt on the line written,
// 100 microseconds later.
struct Toy {
  PortRange ports;
  int line = -1;
};
Toy* g_toy;

void ToyFire(void*) { PicRaise(g_toy->line); }

void ToyOut(void*, uint16_t, uint8_t v) {
  g_toy->line = v;
  ClockSchedule(ClockNow() + 100, ToyFire, nullptr, "toy");
}

struct Hook {
  int calls = 0;
  bool eoi = true;
  bool slave = false;
  FarPtr chained;
};

void Handler(Regs&, void* ctx) {
  Hook* h = static_cast<Hook*>(ctx);
  ++h->calls;
  EXPECT_FALSE(InterruptsEnabled()) << "a hardware interrupt runs with the flag clear";
  if (h->eoi) {
    if (h->slave) Out8(0xA0, 0x20);
    Out8(0x20, 0x20);
  }
}

class Interrupts : public testing::Test {
 protected:
  void SetUp() override {
    PortHandlers h;
    h.out8 = ToyOut;
    toy_.ports = PortRange(0x300, 0x300, h, "toy");
    g_toy = &toy_;
  }
  void Raise(int line) {
    Out8(0x300, uint8_t(line));
    ClockCharge(200);  // the request is now pending (delivered when allowed)
  }
  TestMachine m_;
  Toy toy_;
};

TEST_F(Interrupts, MaskFlagAndEoiAreHonoured) {
  Hook hook;
  SetVector(0x0D, ThunkLocal(Handler, &hook));  // IRQ 5
  // Masked at boot: the request waits.
  Raise(5);
  HostYield();
  EXPECT_EQ(hook.calls, 0);
  EXPECT_TRUE(PicIrr(0) & 0x20);
  // With the flag clear, unmasking delivers nothing until STI.
  Cli();
  Out8(0x21, uint8_t(In8(0x21) & ~0x20));
  HostYield();
  EXPECT_EQ(hook.calls, 0);
  Sti();
  EXPECT_EQ(hook.calls, 1);
  // Without an EOI the line stays in service and blocks its own next request.
  hook.eoi = false;
  Raise(5);
  EXPECT_EQ(hook.calls, 2);
  Raise(5);
  HostYield();
  EXPECT_EQ(hook.calls, 2);
  EXPECT_TRUE(PicIsr(0) & 0x20);
  Out8(0x20, 0x65);  // specific EOI for line 5
  EXPECT_EQ(hook.calls, 3) << "the waiting request is delivered at the next yield point";
}

// The masks boot leaves: timer, keyboard and cascade open, the mouse's
// IRQ 12, and IRQ 14 of the fixed disk; a request on IRQ 14 reaches its
// handler.
TEST_F(Interrupts, BootMasksLeaveTheFixedDiskLineOpen) {
  EXPECT_EQ(PicMask(0), 0xF8);
  EXPECT_EQ(PicMask(1), 0xAF);
  Hook hook;
  hook.slave = true;
  SetVector(0x76, ThunkLocal(Handler, &hook));
  Raise(14);
  HostYield();
  EXPECT_EQ(hook.calls, 1);
}

TEST_F(Interrupts, DeliveryOnlyAtYieldPoints) {
  Hook hook;
  SetVector(0x0D, ThunkLocal(Handler, &hook));
  Out8(0x21, uint8_t(In8(0x21) & ~0x20));
  PicRaise(5);  // a device raising the line does not call anybody
  EXPECT_EQ(hook.calls, 0);
  ClockPoll();
  EXPECT_EQ(hook.calls, 1);
}

TEST_F(Interrupts, PrioritiesAndCascade) {
  Hook low, high;
  high.slave = true;
  SetVector(0x0F, ThunkLocal(Handler, &low));   // IRQ 7
  SetVector(0x72, ThunkLocal(Handler, &high));  // IRQ 10 through the slave
  Out8(0x21, 0x00);
  Out8(0xA1, 0x00);
  low.eoi = false;
  Cli();
  PicRaise(7);
  PicRaise(10);
  Sti();
  // IRQ 10 (via line 2) outranks line 7; line 7 follows once 10 has ended.
  EXPECT_EQ(high.calls, 1);
  EXPECT_EQ(low.calls, 1);
  EXPECT_EQ(PicIsr(0), 0x80);
  EXPECT_EQ(PicIsr(1), 0x00);
  Out8(0x20, 0x20);
  EXPECT_EQ(PicIsr(0), 0x00);
}

TEST_F(Interrupts, HooksChainToTheVectorTheyReplaced) {
  // A hook that counts and then chains to the BIOS's own handler, which
  // sends the EOI.
  struct Chain {
    FarPtr old;
    int calls = 0;
  } chain;
  chain.old = GetVector(0x0D);
  SetVector(0x0D, ThunkLocal(
                      [](Regs& r, void* ctx) {
                        Chain* c = static_cast<Chain*>(ctx);
                        ++c->calls;
                        CallFar(c->old, r);
                      },
                      &chain));
  Out8(0x21, uint8_t(In8(0x21) & ~0x20));
  Raise(5);
  Raise(5);
  EXPECT_EQ(chain.calls, 2);
  EXPECT_EQ(PicIsr(0), 0);
}

TEST_F(Interrupts, SoftwareInterruptsAndFarCalls) {
  Hook h;
  h.eoi = false;
  SetVector(0x60, ThunkLocal(Handler, &h));
  Regs r;
  Cli();  // software interrupts keep the flag as it is
  Int86(0x60, r);
  EXPECT_EQ(h.calls, 1);
  EXPECT_FALSE(InterruptsEnabled());
  Sti();
  SetVector(0x61, MakeFar(0, 0));
  EXPECT_EXIT(Int86(0x61, r), testing::ExitedWithCode(kExitFault), "INT 61h has no handler");
  Poke32(0x9000, 0x12345678);
  EXPECT_EXIT(CallFar(MakeFar(0x0900, 0), r), testing::ExitedWithCode(kExitFault), "holds no code");
  EXPECT_EQ(PushF() & kFlagInterrupt, kFlagInterrupt);
  PopF(0x0002);
  EXPECT_FALSE(InterruptsEnabled());
  PopF(0x0202);
  EXPECT_TRUE(InterruptsEnabled());
}

TEST_F(Interrupts, FreedLocalThunkIsStaleAndNotCalled) {
  Hook h;
  FarPtr t = ThunkLocal(Handler, &h);
  EXPECT_TRUE(ThunkCallable(t));
  ThunkFreeLocal(t);
  EXPECT_FALSE(ThunkCallable(t));
  Regs r;
  EXPECT_EXIT(CallFar(t, r), testing::ExitedWithCode(kExitFault), "stale callback");
  EXPECT_EQ(h.calls, 0);
}

TEST_F(Interrupts, UnknownPortsReadAllOnesAndAreLogged) {
  EXPECT_EQ(In8(0xE0), 0xFF);
  EXPECT_EQ(In16(0xE2), 0xFFFF);
  Out8(0xE0, 1);
  MachineDetach();
  std::string log = m_.Read("state/ports.log");
  EXPECT_NE(log.find("in port 00E0h: no device"), std::string::npos) << log;
  EXPECT_NE(log.find("out port 00E0h: no device"), std::string::npos);
  EXPECT_EQ(log.find("in port 00E0h", log.find("in port 00E0h") + 1), std::string::npos) << "logged once";
  ASSERT_EQ(MachineAttach(m_.dir(), "TEST"), 0);
}

}  // namespace
