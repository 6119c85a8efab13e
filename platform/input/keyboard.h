// The keyboard: the controller (scan codes at port 60h, IRQ 1), the BIOS
// keyboard interrupt (INT 9) that keeps the shift flags and the key buffer
// in the BIOS data area, and the BIOS keyboard service (INT 16h).
//
// Definitions:
//   key word   (scan << 8) | character, as the enhanced service (10h)
//              returns it: grey keys carry character E0h, Ctrl and Alt
//              combinations their extended codes.
//   buffer     the BIOS ring at 41Eh-43Dh (head 41Ah, tail 41Ch), 15 keys.
//
// Invariants:
//   1. Scan bytes reach INT 9 one at a time: a byte is loaded into port 60h
//      and IRQ 1 raised only after the previous one was read.
//   2. The shift flags (417h, 418h, 496h) change only in INT 9, so a key's
//      word and the flags it was typed with agree when INT 9 stores it.
#pragma once
#include <cstdint>
#include <string>

#include "platform/machine/cpu.h"

constexpr uint32_t kBdaShift = 0x417;     // shift flags
constexpr uint32_t kBdaShift2 = 0x418;    // keys held
constexpr uint32_t kBdaKbdHead = 0x41A;
constexpr uint32_t kBdaKbdTail = 0x41C;
constexpr uint32_t kBdaKbdStart = 0x480;  // buffer start offset (word)
constexpr uint32_t kBdaKbdEnd = 0x482;    // buffer end offset (word)
constexpr uint32_t kBdaKbdMode = 0x496;   // bit 1 E0 seen, 2 right Ctrl, 3 right Alt, 4 enhanced

// Shift flag bits (417h).
constexpr uint8_t kShiftRight = 0x01, kShiftLeft = 0x02, kShiftCtrl = 0x04, kShiftAlt = 0x08;
constexpr uint8_t kShiftScroll = 0x10, kShiftNum = 0x20, kShiftCaps = 0x40, kShiftInsert = 0x80;

// The controller: queues scan bytes (E0h prefix included) as the keyboard
// sends them. `make` false sends the break code.
void KbdSendScan(uint8_t scan, bool grey, bool make);
// True while scan bytes wait in the controller.
bool KbdPending();
// Held-key repeat (typematic): 500 ms, then 10 a second, of the last key
// pressed and not released, in the program that saw it pressed.

// The hand-over between programs: no key is held (no repeat; Shift, Ctrl
// and Alt up in the BIOS flags, the lock toggles kept). Scan bytes already
// queued stay queued.
void KbdRelease();

// The translation INT 9 uses: the key word of a make code with the given
// shift flags, 0 when the key gives none.
uint16_t KbdKeyWord(uint8_t scan, bool grey, uint8_t shift);

// The BIOS buffer.
bool KbdBufferPeek(uint16_t* word);
bool KbdBufferTake(uint16_t* word);
bool KbdBufferEmpty();
bool KbdBufferPut(uint16_t word);
uint8_t KbdShiftFlags();

// INT 16h as typed procedures (extended: functions 10h-12h).
uint16_t KbdReadKey(bool extended);             // waits
bool KbdPeekKey(bool extended, uint16_t* word); // no wait
uint16_t KbdExtendedShift();                    // function 12h

// The invariants above and the buffer's shape: "" or what is wrong.
std::string KbdCheck();

void KbdInt09(Regs& r, void* ctx);
void KbdInt16(Regs& r, void* ctx);
void KbdAttach();
void KbdDetach();
void KbdBoot();
