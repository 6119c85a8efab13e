// The console (CON) as the programs use it.
//
// Input. Keys come from the machine's keyboard (INT 16h: the input script,
// or the display window). A chain started at the host (nkmachine run, which
// sets NK_CONSOLE=host) that has no script and no window takes them from
// the host's standard input instead, as a person at the host terminal
// types (a line at a time; LF is Enter). Reading the host's standard input waits
// at most what the wall-clock watchdog allows when nobody is there: a pipe
// that stays open without data ends the wait with the watchdog, a terminal
// counts as a person waiting (progress). The key functions (01h, 06h, 07h,
// 08h, 0Bh) take single keys; a handle read of CON takes a line with echo
// and Backspace, ended by Enter and returned with CR LF. A read with no
// input left returns at once (no key; a handle read gives 0 bytes).
//
// Output of CON goes to the host's standard output (CON's error stream to
// standard error) and, while the video mode is a text mode, to the text
// page through the video BIOS's teletype, so the screen and its snapshots
// show what a program prints. Echo of what a terminal already echoed goes
// only to the screen.
//
// Ctrl-C and Ctrl-Break. Ctrl-Break (INT 1Bh from the BIOS keyboard) and a
// Ctrl-C in the keyboard buffer are taken at console calls, and at every
// DOS call while Ctrl-Break checking is on (3301h): DOS prints "^C" and
// calls INT 23h. A handler that returns lets the call go on; the boot
// handler ends the program (exit type 1, 4Dh AH = 1). Ctrl-C in the host
// terminal (SIGINT) raises INT 23h at the next yield point.
#pragma once
#include <cstdint>
#include <string>

#include "platform/machine/cpu.h"

constexpr int kDosNoInput = -1;  // no key left (end of input), returned at once
constexpr const char* kDosConsoleVar = "NK_CONSOLE";

// Reads one key: 0 with *ch, or kDosNoInput. `wait` false: only a key
// already waiting (06h). Extended keys come as 0 then the scan code.
// `check_break` (01h, 08h): Ctrl-C is taken as a break, not as a key.
int DosReadKey(bool echo, bool wait, uint8_t* ch, bool check_break = false);
// True when a key is waiting (0Bh).
bool DosKeyWaiting();
void DosPutChar(uint8_t c);
void DosPutString(const std::string& s);

// The CON device: a handle read (a line), a handle write.
int DosConsoleRead(void* buf, uint16_t count, uint16_t* done);
int DosConsoleWrite(const void* buf, uint16_t count, uint16_t* done, bool error_stream);

// Ctrl-C: takes a pending Ctrl-Break, or a Ctrl-C waiting in the keyboard
// buffer, when `console` or Ctrl-Break checking is on; then DosBreak.
void DosCheckBreak(bool console);
// "^C" and INT 23h now; ends the program when the handler says so.
void DosBreak();
// INT 1Bh (the DOS's handler): Ctrl-Break was pressed.
void DosInt1B(Regs& r, void* ctx);
// INT 23h of the boot table: ends the running program (Ctrl-C).
void DosInt23(Regs& r, void* ctx);
