// The time-code device on a serial line: what the playback engine's
// preset, start and halt talk to (see serial.h for its settings).
//
// The device reads lines ending in CR. A line may begin with "H" (halt the
// time code); what follows is one command:
//   c1 c2 "QX"         set-up with the two control-device characters
//   "KT" / "KU"        the next line loads the time / the user bits
//   8 digits "T"       the preset time code (hh mm ss ff)
//   8 hex digits "U"   the user bits
//   "S"                start: the time code runs from the preset
//   (nothing)          the halt alone
// Each line is answered with ACK (06h) when understood, NAK (15h) when not.
// The preset ends with a bare "H" that the start's "S" CR completes.
//
// Everything the device does is a line of state/timecode.log: "set-up N
// 0", "preset 01:00:00:00", "user bits 0000ABCD", "start at 01:00:00:00",
// "halt at 01:00:04:12" (the time code reached, counted at the board's
// frame rate from the start).
//
// Machine record "TIMECODE": the line being read, the preset, the user
// bits and the running state, so one device serves a whole exec chain.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/machine/arena.h"
#include "platform/machine/clock.h"
#include "platform/machine/le.h"
#include "platform/machine/machine.h"
#include "platform/serial/serial.h"

namespace {

constexpr uint8_t kAck = 0x06, kNak = 0x15;

// OFFSET SIZE DESCRIPTION
//  0    32   the line being read         32 1 its length
// 33     1   flags (1 running, 2 line too long)
// 34     2   control-device characters
// 36     4   preset, frames since 00:00:00:00
// 40     4   user bits
// 44     8   machine time of the start
// 52     4   frames at the start
struct TimecodeRec {
  char line[32];
  uint8_t len;
  uint8_t flags;
  char chars[2];
  Le32 preset;
  Le32 user_bits;
  Le32 start_lo, start_hi;
  Le32 start_frames;
};
static_assert(sizeof(TimecodeRec) == 56);

constexpr uint8_t kRunning = 1, kOverlong = 2;

TimecodeRec* Rec() { return ArenaAt<TimecodeRec>(MachineStateSlot("TIMECODE", sizeof(TimecodeRec))); }

int Fps() {
  int64_t fps = 30;
  std::string err;
  IniGetInt(MachineIni(), "board0", "fps", 30, &fps, &err);
  return fps == 25 ? 25 : 30;
}

uint32_t FramesPerDay() { return uint32_t(Fps()) * 86400; }

std::string Label(uint32_t frames) {
  int fps = Fps();
  frames %= FramesPerDay();
  char b[48];
  std::snprintf(b, sizeof b, "%02u:%02u:%02u:%02u", frames / (fps * 3600), frames / (fps * 60) % 60,
                frames / fps % 60, frames % fps);
  return b;
}

uint32_t Now(const TimecodeRec* r) {
  if (!(r->flags & kRunning)) return r->preset;
  uint64_t start = uint64_t(uint32_t(r->start_lo)) | (uint64_t(uint32_t(r->start_hi)) << 32);
  uint64_t elapsed = (ClockNow() - start) * uint64_t(Fps()) / 1000000;
  return uint32_t((uint32_t(r->start_frames) + elapsed) % FramesPerDay());
}

void Log(const std::string& text) { MachineTrace("timecode.log", text); }

bool AllOf(const std::string& s, int (*pred)(int)) {
  for (char c : s)
    if (!pred(uint8_t(c))) return false;
  return true;
}

// One command line; true when understood.
bool Command(TimecodeRec* r, std::string l) {
  bool halted = false;
  if (!l.empty() && l[0] == 'H') {
    if (r->flags & kRunning) {
      r->preset = Now(r);
      r->flags = uint8_t(r->flags & ~kRunning);
      Log("halt at " + Label(r->preset));
    }
    halted = true;
    l = l.substr(1);
  }
  if (l.empty()) return halted;
  if (l == "S") {
    uint64_t now = ClockNow();
    r->start_lo = uint32_t(now);
    r->start_hi = uint32_t(now >> 32);
    r->start_frames = uint32_t(r->preset);
    r->flags = uint8_t(r->flags | kRunning);
    Log("start at " + Label(r->preset));
    return true;
  }
  if (l.size() == 4 && l.compare(2, 2, "QX") == 0) {
    r->chars[0] = l[0];
    r->chars[1] = l[1];
    Log(std::string("set-up ") + l[0] + " " + l[1]);
    return true;
  }
  if (l == "KT" || l == "KU") return true;
  if (l.size() == 9 && l[8] == 'T' && AllOf(l.substr(0, 8), isdigit)) {
    int fps = Fps();
    int h = std::stoi(l.substr(0, 2)), m = std::stoi(l.substr(2, 2)), s = std::stoi(l.substr(4, 2)),
        f = std::stoi(l.substr(6, 2));
    if (h > 23 || m > 59 || s > 59 || f >= fps) return false;
    r->preset = uint32_t(((h * 60 + m) * 60 + s) * fps + f);
    Log("preset " + Label(r->preset));
    return true;
  }
  if (l.size() == 9 && l[8] == 'U' && AllOf(l.substr(0, 8), isxdigit)) {
    r->user_bits = uint32_t(std::stoul(l.substr(0, 8), nullptr, 16));
    char b[24];
    std::snprintf(b, sizeof b, "user bits %08X", uint32_t(r->user_bits));
    Log(b);
    return true;
  }
  return false;
}

void Receive(int com, uint8_t b) {
  TimecodeRec* r = Rec();
  if (b != '\r') {
    if (r->len < sizeof r->line)
      r->line[r->len++] = char(b);
    else
      r->flags = uint8_t(r->flags | kOverlong);
    return;
  }
  std::string line(r->line, r->len);
  bool ok = !(r->flags & kOverlong) && Command(r, line);
  r->len = 0;
  r->flags = uint8_t(r->flags & ~kOverlong);
  uint8_t answer = ok ? kAck : kNak;
  SerialDeviceSend(com, &answer, 1);
}

void Attach(int) {
  TimecodeRec* r = Rec();
  if (r->chars[0] == 0) {
    TimecodeConfig c;
    std::string err;
    TimecodeReadConfig(MachineIni(), &c, &err);
    r->chars[0] = c.char1;
    r->chars[1] = c.char2;
  }
}

const SerialDevice kTimecode{"timecode", Attach, Receive};

// "hh:mm:ss:ff" as packed BCD; false when malformed.
bool ParseTimecode(const std::string& v, uint32_t* bcd) {
  unsigned h, m, s, f;
  char tail;
  if (std::sscanf(v.c_str(), "%2u:%2u:%2u:%2u%c", &h, &m, &s, &f, &tail) != 4 || h > 23 || m > 59 || s > 59 ||
      f > 29)
    return false;
  auto b = [](unsigned x) { return ((x / 10) << 4) | (x % 10); };
  *bcd = (b(h) << 24) | (b(m) << 16) | (b(s) << 8) | b(f);
  return true;
}

}  // namespace

const SerialDevice* TimecodeDevice() { return &kTimecode; }

bool TimecodeReadConfig(const IniFile& ini, TimecodeConfig* out, std::string* error) {
  *out = TimecodeConfig{};
  if (!IniGetBool(ini, "timecode", "enabled", false, &out->enabled, error)) return false;
  auto bad = [&](const char* key, const std::string& why) {
    const IniEntry* e = IniFind(ini, "timecode", key);
    *error = IniWhere(ini, *e) + "[timecode] " + key + " = '" + e->value + "' " + why;
    return false;
  };
  std::string port = IniGet(ini, "timecode", "port", "com1");
  for (char& c : port) c = char(std::tolower(uint8_t(c)));
  if (port != "com1" && port != "com2") return bad("port", "must be com1 or com2");
  out->com = port == "com2" ? 1 : 0;
  out->port = SerialPortBase(ini, out->com);
  for (int i = 0; i < 2; ++i) {
    const char* key = i == 0 ? "char1" : "char2";
    std::string v = IniGet(ini, "timecode", key, i == 0 ? "N" : "0");
    if (v.size() != 1 || uint8_t(v[0]) < 0x21 || uint8_t(v[0]) > 0x7E) return bad(key, "must be one character");
    (i == 0 ? out->char1 : out->char2) = v[0];
  }
  if (!ParseTimecode(IniGet(ini, "timecode", "start", "01:00:00:00"), &out->start_bcd))
    return bad("start", "is not a time code hh:mm:ss:ff");
  std::string ub = IniGet(ini, "timecode", "user_bits", "00000000");
  if (ub.empty() || ub.size() > 8 || !AllOf(ub, isxdigit)) return bad("user_bits", "must be up to 8 hexadecimal digits");
  out->user_bits = uint32_t(std::stoul(ub, nullptr, 16));
  return true;
}
