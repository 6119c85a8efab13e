/*
 * Moves words between arena memory and the board. A select routine sends the board address to a
 * port's control register, a word routine then streams data through its data register, and a write
 * is closed by its end routine. They share the port table, which PlayDerivePorts must fill before
 * any transfer.
 */
#include "play/play_ports.h"

#include "platform/machine/ports.h"

namespace {

// Entry 0 stays 0, so the engine's port numbers 1 to 4 index the table directly.
uint16_t g_port[5] = {};

void Select(int port, uint16_t addr_low, uint16_t addr_high, uint8_t first, uint8_t last) {
  uint16_t control = uint16_t(g_port[port] + 2);
  // The cast drops what the shift pushes past 16 bits: 1234h with code 40h is sent as 3440h, then
  // as 1201h.
  Out16(control, uint16_t((addr_low << 8) + first));
  Out16(control, uint16_t((addr_low & 0xFF00) + 0x01));
  Out16(control, uint16_t((addr_high << 8) + last));
}

void Out(int port, FarPtr host, uint16_t n) { OutString16(g_port[port], ArenaPtr(host, 2u * n), n); }
void In(int port, FarPtr host, uint16_t n) { InString16(g_port[port], ArenaPtr(host, 2u * n), n); }
void End(int port) { Out16(uint16_t(g_port[port] + 2), 0x0083); }

}  // namespace

void PlayDerivePorts(const SysHeader& h) {
  g_port[1] = h.Word(kShPort1);
  g_port[2] = h.Word(kShPort2);
  g_port[3] = uint16_t(2 * g_port[1] - g_port[2]);
  g_port[4] = h.Word(kShPort4);
}

uint16_t PlayPort(int n) { return n >= 1 && n <= 4 ? g_port[n] : 0; }

void PlayPortWriteSelect(uint16_t lo, uint16_t hi) { Select(1, lo, hi, 0x40, 0x82); }
void PlayPortWriteWords(FarPtr host, uint16_t n) { Out(1, host, n); }
void PlayPortWriteEnd() { End(1); }
void PlayPortWriteSelect2(uint16_t lo, uint16_t hi) { Select(2, lo, hi, 0x50, 0x82); }
void PlayPortWriteWords2(FarPtr host, uint16_t n) { Out(2, host, n); }
void PlayPortWriteEnd2() { End(2); }
void PlayPortReadSelect(uint16_t lo, uint16_t hi) { Select(3, lo, hi, 0x40, 0x92); }
void PlayPortReadWords(FarPtr host, uint16_t n) { In(3, host, n); }
void PlayPortReadSelect3(uint16_t lo, uint16_t hi) { Select(4, lo, hi, 0xC0, 0x82); }
void PlayPortReadWords3(FarPtr host, uint16_t n) { In(4, host, n); }
uint16_t PlayPortReadWord3() { return In16(g_port[4]); }
