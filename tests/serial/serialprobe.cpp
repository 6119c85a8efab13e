// serialprobe: a program of the test machine that talks to the device on
// COM1 as a DOS program would, through the UART's registers, and reads the
// device's answers with the UART's receive interrupt.
//   serialprobe BAUD ITEM...
// An ITEM is text to send (C escapes \r and \xNN) or "wait:MS" (machine
// time). At the end it waits for the answers (at most a second) and prints
// "answers XX XX ...".
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/hosted/hosted.h"
#include "platform/machine/clock.h"
#include "platform/machine/cpu.h"
#include "platform/machine/ports.h"

namespace {

constexpr uint16_t kBase = 0x3F8;
std::vector<uint8_t> g_answers;

void Irq4(Regs&, void*) {
  // Every cause the IIR names: received bytes are taken.
  for (uint8_t iir = In8(kBase + 2); !(iir & 1); iir = In8(kBase + 2))
    if ((iir & 6) == 4) g_answers.push_back(In8(kBase));
  Out8(0x20, 0x20);
}

std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == 'r') {
      out += '\r';
      ++i;
    } else if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x') {
      out += char(std::strtoul(s.substr(i + 2, 2).c_str(), nullptr, 16));
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

void WaitUs(uint64_t us) {
  uint64_t end = ClockNow() + us;
  while (ClockNow() < end) HostYield();
}

int ProbeMain(int argc, char** argv) {
  if (argc < 2) return 2;
  uint16_t divisor = uint16_t(115200 / std::atoi(argv[1]));
  Out8(kBase + 3, 0x80);
  Out8(kBase + 0, uint8_t(divisor));
  Out8(kBase + 1, uint8_t(divisor >> 8));
  Out8(kBase + 3, 0x03);
  ThunkLocalHook(0x0C, Irq4, nullptr, nullptr);
  Out8(kBase + 4, 0x0B);  // DTR, RTS, OUT2
  Out8(kBase + 1, 0x01);  // received data interrupts
  Out8(0x21, uint8_t(In8(0x21) & ~0x10));
  size_t lines = 0;
  for (int i = 2; i < argc; ++i) {
    std::string item = argv[i];
    if (item.rfind("wait:", 0) == 0) {
      WaitUs(uint64_t(std::atoi(item.c_str() + 5)) * 1000);
      continue;
    }
    for (char c : Unescape(item)) {
      while (!(In8(kBase + 5) & 0x20)) HostYield();
      Out8(kBase, uint8_t(c));
      if (c == '\r') ++lines;
    }
  }
  uint64_t until = ClockNow() + 1000000;
  while (g_answers.size() < lines && ClockNow() < until) HostYield();
  std::printf("answers");
  for (uint8_t a : g_answers) std::printf(" %02X", a);
  std::printf("\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return HostedMain(argc, argv, "SERPROBE", ProbeMain); }
