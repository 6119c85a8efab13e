// The 8250 through its registers: the divisor and the character time on the
// line, the line status bits, the interrupt identification in its priority,
// OUT2 gating the IRQ line, overrun, and the modem status a device gives.
#include <gtest/gtest.h>

#include <string>

#include "platform/machine/clock.h"
#include "platform/machine/cpu.h"
#include "platform/machine/ini.h"
#include "platform/machine/ports.h"
#include "tests/support/test_machine.h"

namespace {

constexpr uint16_t kBase = 0x3F8, kLsr = kBase + 5, kIir = kBase + 2;

std::string Ini(bool device) {
  std::string ini = TestMachine::DefaultIniText();
  return IniTextSet(ini, "timecode", "enabled", device ? "yes" : "no");
}

// Runs the machine for `us` of machine time, a microsecond at a time, so
// that every event runs at its own time.
void RunFor(uint64_t us) {
  for (uint64_t i = 0; i < us; ++i) ClockCharge(1);
}

void Send(uint8_t b) {
  while (!(In8(kLsr) & 0x20)) HostYield();
  Out8(kBase, b);
}

TEST(Uart, TransmitterTimesAndLineStatus) {
  TestMachine m(Ini(false));
  // 9600 baud, 8N1 at boot: the divisor latch holds 12.
  Out8(kBase + 3, 0x83);
  EXPECT_EQ(In8(kBase), 12);
  EXPECT_EQ(In8(kBase + 1), 0);
  Out8(kBase + 3, 0x03);
  EXPECT_EQ(In8(kLsr), 0x60);  // holding register and transmitter empty
  Out8(kBase, 'A');            // straight into the shift register
  EXPECT_EQ(In8(kLsr) & 0x60, 0x20);
  Out8(kBase, 'B');            // waits in the holding register
  EXPECT_EQ(In8(kLsr) & 0x60, 0x00);
  // One character is 10 bits x 12 x 16 / 1843200 s = 1041 us.
  RunFor(1000);
  EXPECT_EQ(In8(kLsr) & 0x60, 0x00);
  RunFor(100);
  EXPECT_EQ(In8(kLsr) & 0x60, 0x20);  // A went, B is on the line
  RunFor(1100);
  EXPECT_EQ(In8(kLsr) & 0x60, 0x60);
  std::string log = m.Read("state/com1.log");
  EXPECT_NE(log.find("sent 41h 'A'"), std::string::npos) << log;
  EXPECT_NE(log.find("sent 42h 'B'"), std::string::npos) << log;
  // At 19200 (divisor 6) a character takes half as long.
  Out8(kBase + 3, 0x80);
  Out8(kBase, 6);
  Out8(kBase + 3, 0x03);
  Out8(kBase, 'C');
  RunFor(530);
  EXPECT_EQ(In8(kLsr) & 0x40, 0x40);
}

TEST(Uart, InterruptsInPriorityAndGatedByOut2) {
  TestMachine m(Ini(true));
  static int irqs;
  irqs = 0;
  ThunkLocalHook(
      0x0C, [](Regs&, void*) { ++irqs, Out8(0x20, 0x20); }, nullptr, nullptr);
  Out8(0x21, uint8_t(In8(0x21) & ~0x10));
  EXPECT_EQ(In8(kIir), 0x01);  // nothing enabled, nothing pending
  Out8(kBase + 1, 0x03);       // received data and transmit holding empty
  EXPECT_EQ(In8(kIir), 0x02);  // the holding register is empty at once
  EXPECT_EQ(In8(kIir), 0x01);  // reading the IIR took it
  RunFor(100);
  EXPECT_EQ(irqs, 0) << "OUT2 is clear: the line stays down";
  Out8(kBase + 4, 0x08);
  // A line to the device: it answers ACK, which is data ready, above the
  // transmit cause in priority.
  for (char c : std::string("KT\r")) Send(uint8_t(c));
  RunFor(5000);
  EXPECT_GT(irqs, 0);
  EXPECT_EQ(In8(kIir), 0x04);
  EXPECT_EQ(In8(kBase), 0x06);
  EXPECT_EQ(In8(kIir), 0x02);
  // Two lines answered while nobody reads: the second answer overruns.
  for (char c : std::string("KU\rZZ\r")) Send(uint8_t(c));
  RunFor(5000);
  uint8_t lsr = In8(kLsr);
  EXPECT_EQ(lsr & 0x03, 0x03) << "data ready and overrun";
  EXPECT_EQ(In8(kBase), 0x15) << "the unread ACK was lost to the NAK";
  EXPECT_EQ(In8(kLsr) & 0x03, 0x00) << "reading the status cleared the overrun";
}

TEST(Uart, ModemStatusShowsTheDevice) {
  struct Case {
    bool device;
    uint8_t mcr;
    uint8_t msr;
  } cases[] = {
      {false, 0x03, 0x00},
      {true, 0x01, 0xA0},  // DSR and DCD; no RTS, no CTS
      {true, 0x03, 0xB0},
  };
  for (const Case& c : cases) {
    TestMachine m(Ini(c.device));
    Out8(kBase + 4, c.mcr);
    EXPECT_EQ(In8(kBase + 6) & 0xF0, c.msr) << c.device << " " << int(c.mcr);
  }
}

}  // namespace
