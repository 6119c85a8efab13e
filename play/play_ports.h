// The board's transfer ports as the engine uses them: a 24-bit board
// address is selected with three words on the port's control register
// (data register P, control P + 2), each an address byte in the high half
// and a code in the low half; words then move through the data register
// with string I/O; a write ends with 0083h.
//
// Ports are numbered as the engine numbers them, from the system header:
// port 1 = 04h, port 2 = 02h, port 3 = 2 x port 1 - port 2, port 4 = 06h.
// (The shell numbers the same ports 0-3: its port 0 is port 2 here, its
// port 1 port 1, its port 2 port 3 and its port 3 port 4.)
//
//   routine                  port  select words
//   PlayPortWriteSelect      1     (lo << 8) + 40h, (lo & FF00h) + 01h, (hi << 8) + 82h
//   PlayPortWriteSelect2     2     as above with 50h in place of 40h
//   PlayPortReadSelect       3     (lo << 8) + 40h, (lo & FF00h) + 01h, (hi << 8) + 92h
//   PlayPortReadSelect3      4     (lo << 8) + C0h, (lo & FF00h) + 01h, (hi << 8) + 82h
#pragma once
#include <cstdint>

#include "platform/machine/arena.h"
#include "play/sys_header.h"

// Derives the four port words from a header (once, at the engine's start).
void PlayDerivePorts(const SysHeader& h);
// Port n (1-4); 0 before PlayDerivePorts.
uint16_t PlayPort(int n);

void PlayPortWriteSelect(uint16_t addr_low, uint16_t addr_high);
void PlayPortWriteWords(FarPtr host, uint16_t n);
void PlayPortWriteEnd();
void PlayPortWriteSelect2(uint16_t addr_low, uint16_t addr_high);
void PlayPortWriteWords2(FarPtr host, uint16_t n);
void PlayPortWriteEnd2();
void PlayPortReadSelect(uint16_t addr_low, uint16_t addr_high);
void PlayPortReadWords(FarPtr host, uint16_t n);
void PlayPortReadSelect3(uint16_t addr_low, uint16_t addr_high);
void PlayPortReadWords3(FarPtr host, uint16_t n);
uint16_t PlayPortReadWord3();

// The words a transfer of `bytes` moves: bytes are taken up to whole words.
constexpr uint16_t PlayWordsOf(uint32_t bytes) { return uint16_t((bytes + 1) / 2); }
