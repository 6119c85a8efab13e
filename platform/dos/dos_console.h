// Console input and output of DOS (01h, 02h, 06h, 07h, 08h, 09h, 0Bh).
//
// Keys come from standard input (handle 0): when it is the console and a
// BIOS keyboard is installed (INT 16h other than the BIOS's bare return),
// through INT 16h; otherwise from the host's standard input, or from the
// file handle 0 was redirected to. Output goes to standard output (handle 1).
#pragma once
#include <cstdint>
#include <string>

constexpr int kDosNoInput = -1;  // no key left (end of input), returned at once

// Reads one key: 0 with *ch, or kDosNoInput. `wait` false: only a key
// already waiting (06h). Extended keys come as 0 then the scan code.
int DosReadKey(bool echo, bool wait, uint8_t* ch);
// True when a key is waiting (0Bh).
bool DosKeyWaiting();
void DosPutChar(uint8_t c);
void DosPutString(const std::string& s);
