// The video BIOS (INT 10h): 00h set mode (03h text 80 x 25, 10h 640 x 350,
// 11h 640 x 480 x 2, 12h 640 x 480 x 16; bit 7 keeps the screen), 02h/03h
// the cursor, 06h/07h scroll or clear a text window, 0Eh teletype, 0Fh the
// mode, 13h write string (AL bit 0 moves the cursor, bit 1 the string holds
// character and attribute pairs, else BL is the attribute; CX characters
// from ES:BP at row DH, column DL; CR, LF, BS and BEL act as in teletype).
// The text page is the arena's B8000h.
#pragma once
#include <cstdint>

#include "platform/machine/cpu.h"

constexpr ThunkId kThunkVideoInt10 = 0x0510;

bool VideoSetMode(uint8_t mode);
// Scrolls rows top..bottom, columns left..right by `lines` (0: clears),
// up or down, filling with blanks in `attr`.
void VideoScroll(int lines, uint8_t attr, int top, int left, int bottom, int right, bool up);
void VideoTeletype(uint8_t ch);
void VideoWriteString(uint8_t mode, uint8_t attr, uint16_t count, uint8_t row, uint8_t col, uint32_t text);
void VideoInt10(Regs& r, void* ctx);
