// The BIOS of the machine: the interrupt vector table it sets up at boot,
// the BIOS data area, the timer interrupt (INT 8 keeping the tick count and
// the midnight flag, calling INT 1Ch), the time-of-day service INT 1Ah with
// the real-time clock, and the printer service INT 17h.
#pragma once
#include <cstdint>
#include <string>

#include "platform/machine/cpu.h"
#include "platform/machine/ini.h"

// Handler ids of the BIOS (0x0100-0x01FF).
constexpr ThunkId kThunkBiosIret = 0x0100;     // a handler that only returns
constexpr ThunkId kThunkBiosIrqEoi = 0x0101;   // default for device lines: EOI only
constexpr ThunkId kThunkBiosInt08 = 0x0108;
constexpr ThunkId kThunkBiosInt17 = 0x0117;
constexpr ThunkId kThunkBiosInt1A = 0x011A;

// BIOS data area fields (linear).
constexpr uint32_t kBdaTicks = 0x46C;     // dword: timer ticks since midnight
constexpr uint32_t kBdaMidnight = 0x470;  // byte: set when the count wrapped
constexpr uint32_t kBdaBreak = 0x471;     // byte: bit 7 set by Ctrl-Break
constexpr uint32_t kTicksPerDay = 0x1800B0;

void BiosRegister();

// Typed procedures behind INT 1Ah.
uint32_t BiosGetTicks(uint8_t* midnight);  // clears the midnight flag
void BiosSetTicks(uint32_t ticks);

// The machine's date and time. They start from [machine] start (a date and
// a time of day, "1995-03-06 09:00:00"; a time alone keeps the default
// date) when the machine is created and run with machine time, so they are
// the same in every run of a virtual machine and follow the wall clock on a
// realtime one. Setting the date or the time (DOS 2Bh/2Dh, INT 1Ah 03h/05h)
// moves the machine's calendar for every later program.
struct BiosDateTime {
  uint16_t year = 0;   // 1980-2099
  uint8_t month = 0, day = 0;
  uint8_t weekday = 0;  // 0 Sunday
  uint8_t hour = 0, minute = 0, second = 0, hundredths = 0;
};
BiosDateTime BiosNow();
// Seconds since 1980-01-01 00:00:00 of the machine's calendar.
int64_t BiosCalendarSeconds();
// 0, or -1 for a date or time that does not exist (nothing changes).
int BiosSetDate(uint16_t year, uint8_t month, uint8_t day);
int BiosSetTime(uint8_t hour, uint8_t minute, uint8_t second, uint8_t hundredths);
// The real-time clock: seconds since midnight of the machine's day.
uint32_t BiosClockSeconds();
// Parses "YYYY-MM-DD hh:mm:ss" or "hh:mm:ss" into days since 1980-01-01
// and seconds of the day; false when malformed or out of range.
bool BiosParseStart(const std::string& text, int32_t* day, uint32_t* seconds);
// Days since 1980-01-01 of a date, and back.
int32_t BiosDayNumber(int year, int month, int day);
void BiosDateOfDay(int32_t days, int* year, int* month, int* day);

// Printers (INT 17h). [printers] lpt1, lpt2 and lpt3 say what each port has:
// ready, busy, paper (out of paper), offline, or absent (defaults: lpt1
// ready, the others absent). Status bytes as the BIOS gives them in AH:
//   ready 90h   busy 10h   paper 38h   offline 08h   absent 01h
// and printing adds time-out (01h) when the byte cannot go. What a ready
// printer prints is appended to state/lptN.out.
enum BiosPrinterState { kPrinterReady, kPrinterBusy, kPrinterPaper, kPrinterOffline, kPrinterAbsent };
BiosPrinterState BiosPrinterStateOf(int port /*0-2*/);
uint8_t BiosPrinterStatus(int port);
// Prints `count` bytes on a ready printer: 0 and all of them, or the status
// byte of the failure (nothing printed).
int BiosPrinterWrite(int port, const void* buf, uint32_t count);
bool BiosSettingsCheck(const IniFile& ini, std::string* error);
