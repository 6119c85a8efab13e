// The machine's calendar: date and time of day from [machine] start and the
// machine clock (see bios.h).
//
// Machine record "RTC":
//   OFFSET SIZE DESCRIPTION
//    0      4   day the machine was created (days since 1980-01-01)
//    4      4   seconds of that day at creation
//    8      8   seconds added by setting the date or the time (signed)
#include <cstdio>
#include <string>

#include "platform/bios/bios.h"
#include "platform/machine/arena.h"
#include "platform/machine/clock.h"
#include "platform/machine/le.h"
#include "platform/machine/machine.h"

namespace {

// Kept in a machine state slot, not in C++ variables. NowUs adds start, offset and the machine
// clock to get the calendar, so setting the date or time changes only the offset and never the
// start fields. The offset is split into two 32-bit halves that Offset and SetOffset join and
// split.
struct RtcRec {
  Le32s start_day;
  Le32 start_seconds;
  Le32 offset_lo, offset_hi;
};
static_assert(sizeof(RtcRec) == 16);

constexpr const char* kDefaultStart = "1995-03-06 09:00:00";

RtcRec* Rtc() { return ArenaAt<RtcRec>(MachineStateSlot("RTC", sizeof(RtcRec))); }

// The halves are joined as unsigned values so that the low one is not sign-extended over the high
// one; the final cast brings back a negative offset. An offset of -1 is stored as FFFFFFFFh in
// both halves.
int64_t Offset() {
  const RtcRec* r = Rtc();
  return int64_t(uint64_t(uint32_t(r->offset_lo)) | (uint64_t(uint32_t(r->offset_hi)) << 32));
}

void SetOffset(int64_t v) {
  RtcRec* r = Rtc();
  r->offset_lo = uint32_t(uint64_t(v));
  r->offset_hi = uint32_t(uint64_t(v) >> 32);
}

// The calendar in microseconds since 1980-01-01.
int64_t NowUs() {
  // Day, seconds and offset are whole seconds and are summed before scaling, so the fraction of a
  // second comes from ClockNow alone.
  const RtcRec* r = Rtc();
  int64_t base = (int64_t(int32_t(r->start_day)) * 86400 + uint32_t(r->start_seconds) + Offset()) * 1000000;
  return base + int64_t(ClockNow());
}

bool LeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
// m must be 1 to 12, since it indexes the table directly; callers test the month before they call.
int DaysIn(int y, int m) {
  static const int d[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && LeapYear(y) ? 29 : d[m - 1];
}

// Clears any earlier date or time setting, so each boot starts from the configured start.
void ClockBoot() {
  int32_t day = 0;
  uint32_t seconds = 0;
  BiosParseStart(IniGet(MachineIni(), "machine", "start", kDefaultStart), &day, &seconds);
  RtcRec* r = Rtc();
  r->start_day = day;
  r->start_seconds = seconds;
  SetOffset(0);
}

}  // namespace

// The year is counted from March, which puts the leap day last; January and February belong to the
// year before. For 1980-01-01, y is 1979, era 4, yoe 379, doy 306 and doe 138732, which gives 3652
// days from 1970 and so 0 here.
int32_t BiosDayNumber(int year, int month, int day) {
  // Days from the civil date (proleptic Gregorian), counted from 1980-01-01.
  int y = year - (month <= 2);
  int era = (y >= 0 ? y : y - 399) / 400;
  int yoe = y - era * 400;
  int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  int32_t from_1970 = era * 146097 + doe - 719468;
  return from_1970 - 3652;
}

// The inverse of BiosDayNumber, through the same March-based year. Day 0 gives doe 138732, yoe
// 379, doy 306 and mp 10, which is January 1, and the last line moves the year from 1979 to 1980.
void BiosDateOfDay(int32_t days, int* year, int* month, int* day) {
  int32_t z = days + 3652 + 719468;
  int era = (z >= 0 ? z : z - 146096) / 146097;
  int doe = z - era * 146097;
  int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int y = yoe + era * 400;
  int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int mp = (5 * doy + 2) / 153;
  *day = doy - (153 * mp + 2) / 5 + 1;
  *month = mp < 10 ? mp + 3 : mp - 9;
  *year = y + (*month <= 2);
}

// Neither output is meaningful when this returns false: the form with a time alone fills both with
// the default start before the time is range-checked.
bool BiosParseStart(const std::string& text, int32_t* day, uint32_t* seconds) {
  unsigned yy = 0, mo = 0, dd = 0, h = 0, m = 0, s = 0;
  char tail;
  std::string t = text;
  // The trailing %c catches extra text: anything after the seconds makes the count 7, and the
  // string is refused.
  if (std::sscanf(t.c_str(), "%u-%u-%u %u:%u:%u%c", &yy, &mo, &dd, &h, &m, &s, &tail) == 6) {
    if (yy < 1980 || yy > 2099 || mo < 1 || mo > 12 || dd < 1 || int(dd) > DaysIn(int(yy), int(mo))) return false;
  } else if (std::sscanf(t.c_str(), "%u:%u:%u%c", &h, &m, &s, &tail) == 3) {
    // Recurses once only, because the default start has a full date and takes the first branch.
    BiosParseStart(kDefaultStart, day, seconds);
    int y, mm, d;
    BiosDateOfDay(*day, &y, &mm, &d);
    yy = unsigned(y), mo = unsigned(mm), dd = unsigned(d);
  } else {
    return false;
  }
  if (h > 23 || m > 59 || s > 59) return false;
  *day = BiosDayNumber(int(yy), int(mo), int(dd));
  *seconds = h * 3600 + m * 60 + s;
  return true;
}

int64_t BiosCalendarSeconds() { return NowUs() / 1000000; }

BiosDateTime BiosNow() {
  int64_t us = NowUs();
  int64_t secs = us / 1000000;
  int32_t days = int32_t(secs / 86400);
  uint32_t in_day = uint32_t(secs % 86400);
  BiosDateTime t;
  int y, m, d;
  BiosDateOfDay(days, &y, &m, &d);
  t.year = uint16_t(y);
  t.month = uint8_t(m);
  t.day = uint8_t(d);
  // Day 5543, 1995-03-06, gives 5545 % 7 = 1, a Monday.
  t.weekday = uint8_t((days + 2) % 7);  // 1980-01-01 was a Tuesday
  t.hour = uint8_t(in_day / 3600);
  t.minute = uint8_t(in_day / 60 % 60);
  t.second = uint8_t(in_day % 60);
  t.hundredths = uint8_t(us % 1000000 / 10000);
  return t;
}

uint32_t BiosClockSeconds() { return uint32_t(BiosCalendarSeconds() % 86400); }

// Keeps the time of day and moves the offset by whole days; the tick count needs no change.
int BiosSetDate(uint16_t year, uint8_t month, uint8_t day) {
  if (year < 1980 || year > 2099 || month < 1 || month > 12 || day < 1 || day > DaysIn(year, month)) return -1;
  int64_t now = BiosCalendarSeconds();
  int64_t want = int64_t(BiosDayNumber(year, month, day)) * 86400 + now % 86400;
  SetOffset(Offset() + (want - now));
  return 0;
}

int BiosSetTime(uint8_t hour, uint8_t minute, uint8_t second, uint8_t hundredths) {
  if (hour > 23 || minute > 59 || second > 59 || hundredths > 99) return -1;
  int64_t now = BiosCalendarSeconds();
  // Strips today's seconds and adds the new ones, so the date stays. Going from 09:00:00 to
  // 10:30:00 adds 5400 to the offset.
  int64_t want = now - now % 86400 + hour * 3600 + minute * 60 + second;
  SetOffset(Offset() + (want - now));
  // The BIOS tick count follows the time of day it was set to.
  BiosSetTicks(uint32_t(uint64_t(hour * 3600 + minute * 60 + second) * kTicksPerDay / 86400));
  return 0;
}

bool BiosSettingsCheck(const IniFile& ini, std::string* error) {
  if (const IniEntry* e = IniFind(ini, "machine", "start")) {
    int32_t day;
    uint32_t seconds;
    if (!BiosParseStart(e->value, &day, &seconds)) {
      *error = IniWhere(ini, *e) + "[machine] start = '" + e->value +
               "' is not a date and time (YYYY-MM-DD hh:mm:ss, 1980-2099) or a time (hh:mm:ss)";
      return false;
    }
  }
  // A missing key passes, as BiosPrinterStateOf has a default for it. The words must match the
  // ones that function compares, because it takes any other text as absent.
  for (const char* key : {"lpt1", "lpt2", "lpt3"}) {
    const IniEntry* e = IniFind(ini, "printers", key);
    if (!e) continue;
    const std::string& v = e->value;
    if (v != "ready" && v != "busy" && v != "paper" && v != "offline" && v != "absent") {
      *error = IniWhere(ini, *e) + "[printers] " + key + " = '" + v +
               "' must be ready, busy, paper, offline or absent";
      return false;
    }
  }
  return true;
}

void BiosClockRegisterBoot();
// Step 11 comes before the step 12 of BiosBoot, which reads this calendar to set the first tick
// count.
void BiosClockRegisterBoot() { RegisterBootStep(11, "bios.clock", ClockBoot); }
