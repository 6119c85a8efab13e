// The display processor: its state, the list mechanics (wait, parameter
// loader, jump, store, byte copy, return, host interrupt), the dispatch of
// routine entries through our signature records, start and halt through
// the parameter page, and its run on the machine clock.
//
// Definitions:
//   record      DpRecOf(n): the processor's state in the machine-state
//               area ("BOARDDP<n>"), so a list keeps running across exec.
//   step        one routine entry executed at the program counter.
//   no list     running with program counter 0: started before any list
//               was given (the video driver's first display list starts
//               it); it runs nothing, and the next run word takes the
//               start address.
//   resume      set when a halt stopped a running processor: the next run
//               word goes on at the program counter, unless a start
//               address (indexed parameters 1FCh/1FDh or 1FEh/1FFh) was
//               written since.
//   start pair  the pair of indexed parameters written last of those two:
//               the next start takes its address from it.
//   time        a step takes 2 us plus the bytes it touches at the board's
//               speed ("dp_speed", bytes a microsecond). A list routine's
//               effect is there when the step begins; a work function is
//               busy for its time (it measures itself with a dry call) and
//               its effect is there when the time is over.
//
// Invariants:
//   1. While running, exactly one processor event of board n is pending in
//      an attached program: the next step's beginning, or the end of the
//      busy work function (busy set, busy_at its end).
//   2. An error stops the processor with the error cause (1000h) raised
//      and the program counter left at the failing entry.
//   3. The text log holds only texts whose first pixel no picture function
//      has written since.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/board/board_state.h"
#include "platform/board/dp_internal.h"
#include "platform/machine/clock.h"
#include "platform/machine/ini.h"
#include "platform/machine/machine.h"
#include "platform/machine/pic.h"

namespace {

struct DpRec {
  Le16 running;
  Le16 waiting;
  Le16 error;
  Le16 resume;
  Le32 pc;
  Le32 commands;
  Le16 speed;       // bytes a microsecond (dp_speed)
  Le16 start_pair;  // 0: 1FCh/1FDh, 1: 1FEh/1FFh
  Le16 busy;        // the work function at pc runs until busy_at
  Le16 reserved;
  Le32 busy_lo, busy_hi;
  char last_error[64];
};
static_assert(sizeof(DpRec) == 96);

constexpr uint64_t kPollUs = 100;  // a waiting processor looks at its marker this often
constexpr uint32_t kStepUs = 2;    // the least a step takes
constexpr int64_t kDefaultSpeed = 16, kMaxSpeed = 1024;

EventId g_event[kBoardMax] = {};
bool g_scheduled[kBoardMax] = {};
std::vector<DpTextEntry> g_text[kBoardMax];

DpRec* DpRecOf(int n) {
  char name[16];
  std::snprintf(name, sizeof name, "BOARDDP%d", n);
  return ArenaAt<DpRec>(MachineStateSlot(name, sizeof(DpRec)));
}

uint16_t ParamPageWord(int n, int w) {
  return Get16(BoardRegFile(n) + kRegTrue + 3 * kBoardPageSize + 2 * uint32_t(w));
}

uint8_t* Indexed(int n, int i) { return BoardRegFile(n) + kRegIndexed + uint32_t(i % kIndexedParams) * 2; }

bool ReadWord(int n, uint32_t addr, uint16_t* v) {
  const uint8_t* p = DpMem(n, addr, 2);
  if (!p) return false;
  *v = Get16(p);
  return true;
}

void Schedule(int n, uint64_t at);

void Fail(int n, const std::string& why) {
  DpRec* r = DpRecOf(n);
  r->running = 0;
  r->waiting = 0;
  r->error = 1;
  r->resume = 0;
  std::snprintf(r->last_error, sizeof r->last_error, "%s", why.c_str());
  char line[160];
  std::snprintf(line, sizeof line, "board %d error at %06X: %s", n, unsigned(r->pc), why.c_str());
  MachineTrace("dp.log", line);
  BoardSetStatus(n, kDpErrorCause, kDpErrorCause);
  PicRaise(BoardRecOf(n)->irq);
}

// --- List routines -------------------------------------------------------

uint16_t Inline(DpCall& c, int k) {
  uint16_t v = 0;
  if (!ReadWord(c.n, c.pc + 4 + 2 * uint32_t(k), &v) && c.error.empty()) c.error = "list outside board memory";
  return v;
}

void Idle(DpCall& c) {
  uint32_t marker_at = c.pc + 4;
  uint16_t marker = Inline(c, 0), progress_lo = Inline(c, 1);
  if (!c.error.empty()) return;
  uint8_t* progress = DpMem(c.n, (marker_at & 0xFF0000) | progress_lo, 2);
  if (!DpNeed(c, progress, "progress word")) return;
  Put16(progress, uint16_t(marker_at));
  if (marker == kDpMarker) {
    c.wait = true;
    c.next = c.pc;
  } else {
    c.next = c.pc + 8;
  }
}

void Parm(DpCall& c) {
  uint16_t first = Inline(c, 0), count = Inline(c, 1);
  if (!c.error.empty()) return;
  if (uint32_t(first) + count > uint32_t(kIndexedParams)) {
    c.error = "parameter block beyond the parameter memory";
    return;
  }
  const uint8_t* words = DpMem(c.n, c.pc + 8, 2 * uint32_t(count));
  if (!DpNeed(c, words, "parameter words")) return;
  for (int i = 0; i < count; ++i) DpSetParam(c.n, first + i, Get16(words + 2 * i));
  c.next = c.pc + 8 + 2 * uint32_t(count);
}

void Jump(DpCall& c) {
  uint32_t lo = Inline(c, 0), hi = Inline(c, 1);
  c.next = ((hi << 16) | lo) & kBoardAddressMask;
}

void DtoV16(DpCall& c) {
  uint16_t count = Inline(c, 0), step = Inline(c, 3);
  uint32_t addr = uint32_t(Inline(c, 1)) | (uint32_t(Inline(c, 2)) << 16);
  if (!c.error.empty()) return;
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* p = DpMem(c.n, addr + 2 * step * i, 2);
    if (!DpNeed(c, p, "store address")) return;
    Put16(p, DpParam(c.n, int(i)));
  }
  c.next = c.pc + 12;
}

void Return(DpCall& c) { c.next = c.pc + 10; }

void V8toV8(DpCall& c) {
  uint32_t src = uint32_t(Inline(c, 0)) | (uint32_t(Inline(c, 1)) << 16);
  uint32_t dst = uint32_t(Inline(c, 2)) | (uint32_t(Inline(c, 3)) << 16);
  uint16_t count = Inline(c, 4);
  if (!c.error.empty()) return;
  uint8_t* s = DpMem(c.n, src, count);
  uint8_t* d = DpMem(c.n, dst, count);
  if (!DpNeed(c, s, "copy source") || !DpNeed(c, d, "copy destination")) return;
  std::memmove(d, s, count);
  c.bytes += count;
  c.next = c.pc + 14;
}

void Int(DpCall& c) {
  BoardSetStatus(c.n, kDpIntCause, kDpIntCause);
  PicRaise(BoardRecOf(c.n)->irq);
  c.next = c.pc + 4;
}

DpHandler Handler(uint16_t f) {
  if (DpHandler h = DpListHandler(f)) return h;
  if (DpHandler h = DpPictureHandler(f)) return h;
  return DpCodecHandler(f);
}

uint32_t Speed(const DpRec* r) { return r->speed ? uint32_t(r->speed) : uint32_t(kDefaultSpeed); }
uint64_t BusyAt(const DpRec* r) { return uint64_t(r->busy_hi) << 32 | r->busy_lo; }

enum class Stepped { kOn, kWaits, kStopped, kBusy };

// One step at the program counter, taking `*us`. A list routine runs at
// once; a work function is measured (kBusy) unless `finish` says its time
// is over, then it runs.
Stepped Step(int n, bool finish, uint32_t* us) {
  DpRec* r = DpRecOf(n);
  *us = kStepUs;
  uint16_t hi = 0, lo = 0;
  if (!ReadWord(n, r->pc, &hi) || !ReadWord(n, r->pc + 2, &lo)) {
    Fail(n, "program counter outside board memory");
    return Stepped::kStopped;
  }
  uint32_t routine = ((uint32_t(hi) << 16) | lo) & kBoardAddressMask;
  uint16_t f = DpFunctionAt(n, routine);
  DpHandler h = f ? Handler(f) : nullptr;
  if (!h) {
    char why[64];
    std::snprintf(why, sizeof why, "no function at %06X", unsigned(routine));
    Fail(n, why);
    return Stepped::kStopped;
  }
  DpCall c{n, r->pc, r->pc + 4};
  c.dry = !finish && !DpListHandler(f);
  h(c);
  if (!c.error.empty()) {
    Fail(n, c.error);
    return Stepped::kStopped;
  }
  *us = kStepUs + c.bytes / Speed(r);
  if (c.dry) return Stepped::kBusy;
  r->commands = r->commands + 1;
  r->pc = c.next;
  r->waiting = c.wait;
  return c.wait ? Stepped::kWaits : Stepped::kOn;
}

void Event(void* ctx) {
  int n = int(reinterpret_cast<intptr_t>(ctx));
  g_scheduled[n] = false;
  DpRec* r = BoardPresent(n) ? DpRecOf(n) : nullptr;
  if (!r || !r->running || r->pc == 0) return;
  bool finish = r->busy;
  r->busy = 0;
  uint32_t us = 0;
  Stepped s = Step(n, finish, &us);
  uint64_t now = ClockNow();
  switch (s) {
    case Stepped::kStopped:
      return;
    case Stepped::kBusy:
      r->busy = 1;
      r->busy_lo = uint32_t(now + us);
      r->busy_hi = uint32_t((now + us) >> 32);
      Schedule(n, now + us);
      return;
    case Stepped::kWaits:
      Schedule(n, now + kPollUs);
      return;
    case Stepped::kOn:
      Schedule(n, finish ? now : now + us);  // a finished work function's time is spent
      return;
  }
}

void Schedule(int n, uint64_t at) {
  if (g_scheduled[n]) ClockCancel(g_event[n]);
  g_event[n] = ClockSchedule(at, Event, reinterpret_cast<void*>(intptr_t(n)), "board display processor");
  g_scheduled[n] = true;
}

void Unschedule(int n) {
  if (g_scheduled[n]) ClockCancel(g_event[n]);
  g_scheduled[n] = false;
}

void Start(int n) {
  DpRec* r = DpRecOf(n);
  if (r->running && r->pc != 0) return;  // the video driver ORs the run value into every display-list change
  int low = r->start_pair ? kDpStartLow2 : kDpStartLow;
  if (!r->resume) r->pc = (uint32_t(Get16(Indexed(n, low + 1))) << 16 | Get16(Indexed(n, low))) & kBoardAddressMask;
  r->running = 1;
  r->waiting = 0;
  r->busy = 0;
  r->error = 0;
  r->resume = 0;
  r->last_error[0] = 0;
  if (r->pc != 0) Schedule(n, ClockNow() + kStepUs);  // start address 0: no list yet, nothing to run
}

void Halt(int n, bool resumable) {
  DpRec* r = DpRecOf(n);
  if (r->running) r->resume = resumable;
  if (!resumable) r->resume = 0;
  r->running = 0;
  r->waiting = 0;
  r->busy = 0;  // a work function cut short runs again from its start on resume
  Unschedule(n);
}

}  // namespace

// --- Interface -----------------------------------------------------------

DpHandler DpListHandler(uint16_t function) {
  switch (function) {
    case kDpIdle:
      return Idle;
    case kDpParm:
      return Parm;
    case kDpJump:
      return Jump;
    case kDpDtoV16:
      return DtoV16;
    case kDpReturn:
      return Return;
    case kDpV8toV8:
      return V8toV8;
    case kDpInt:
      return Int;
    default:
      return nullptr;
  }
}

void DpSignature(uint16_t function, uint8_t out[kDpSignatureBytes]) {
  Put16(out, 0x4B4E);
  Put16(out + 2, 0x5246);
  Put16(out + 4, function);
  Put16(out + 6, uint16_t(function ^ 0xFFFF));
}

uint16_t DpFunctionAt(int n, uint32_t addr) {
  const uint8_t* p = DpMem(n, addr, kDpSignatureBytes);
  if (!p || Get16(p) != 0x4B4E || Get16(p + 2) != 0x5246 || Get16(p + 6) != uint16_t(Get16(p + 4) ^ 0xFFFF)) return 0;
  return Get16(p + 4);
}

DpStatus DpGetStatus(int n) {
  DpStatus s;
  if (!BoardPresent(n)) return s;
  const DpRec* r = DpRecOf(n);
  s.running = r->running;
  s.waiting = r->waiting;
  s.error = r->error;
  s.pc = r->pc;
  s.commands = r->commands;
  s.last_error = r->last_error;
  return s;
}

void DpRunNow(int n, uint32_t max_commands) {
  if (!BoardPresent(n)) return;
  for (uint32_t k = 0; k < max_commands && DpRecOf(n)->running && DpRecOf(n)->pc != 0; ++k) {
    DpRecOf(n)->busy = 0;
    uint32_t us = 0;
    Stepped s = Step(n, true, &us);
    ClockCharge(us);
    if (s != Stepped::kOn) break;
  }
}

void DpParamWritten(int n, uint16_t word, uint16_t value) {
  if (!BoardPresent(n)) return;
  if (word == kParamStart) {
    if (value == kDisplayRun)
      Start(n);
    else
      Halt(n, value != 0);
  } else if (word == kParamIndexedData) {
    uint16_t index = ParamPageWord(n, kParamIndex);
    if (index >= kDpStartLow && index <= kDpStartLow2 + 1) {
      DpRecOf(n)->resume = 0;
      DpRecOf(n)->start_pair = index >= kDpStartLow2;
    }
  }
}

void DpAttach(int n) {
  if (!BoardPresent(n)) return;
  const DpRec* r = DpRecOf(n);
  if (!r->running || r->pc == 0) return;
  uint64_t now = ClockNow();
  Schedule(n, r->busy ? std::max(now, BusyAt(r)) : now + kStepUs);
}

void DpBoot() {
  for (int n = 0; n < kBoardMax; ++n) {
    if (!BoardRecOf(n)->present) continue;
    std::string sec = "board" + std::to_string(n), error;
    int64_t speed = kDefaultSpeed;
    if (!IniGetInt(MachineIni(), sec, "dp_speed", kDefaultSpeed, &speed, &error)) MachineFault("%s", error.c_str());
    if (speed < 1 || speed > kMaxSpeed)
      MachineFault("machine.ini: [%s] dp_speed = %lld: must be 1 to %lld bytes a microsecond", sec.c_str(),
                   static_cast<long long>(speed), static_cast<long long>(kMaxSpeed));
    DpRec* r = DpRecOf(n);
    std::memset(r, 0, sizeof *r);
    r->speed = uint16_t(speed);
  }
}

void DpDetach(int n) {
  Unschedule(n);
  g_text[n].clear();
}

// --- Shared helpers --------------------------------------------------------

uint16_t DpParam(int n, int i) { return Get16(Indexed(n, i)); }
uint32_t DpParam32(int n, int i) { return uint32_t(DpParam(n, i)) | (uint32_t(DpParam(n, i + 1)) << 16); }
void DpSetParam(int n, int i, uint16_t v) { Put16(Indexed(n, i), v); }

uint8_t* DpMem(int n, uint32_t addr, uint32_t len) {
  uint32_t size = BoardRecOf(n)->dram_size;
  if (uint64_t(addr) + len > size) return nullptr;
  return BoardDram(n) + addr;
}

uint32_t DpAvail(int n, uint32_t addr) {
  uint32_t size = BoardRecOf(n)->dram_size;
  return addr < size ? size - addr : 0;
}

uint8_t* DpRect(int n, uint32_t addr, uint32_t pitch, uint32_t w, uint32_t h) {
  if (w == 0 || h == 0) return BoardDram(n);
  return DpMem(n, addr, uint32_t(uint64_t(h - 1) * pitch + w)) ? BoardDram(n) + addr : nullptr;
}

bool DpNeed(DpCall& c, const void* p, const char* what) {
  if (p) return true;
  if (c.error.empty()) c.error = std::string(what) + " outside board memory";
  return false;
}

bool DpDry(DpCall& c, uint32_t bytes) {
  c.bytes += bytes;
  return c.dry;
}

namespace {

bool InRect(uint32_t at, uint32_t addr, uint32_t pitch, uint32_t w, uint32_t h) {
  if (at < addr || pitch == 0) return false;
  uint32_t off = at - addr;
  return off / pitch < h && off % pitch < w;
}

}  // namespace

void DpTextForget(int n, uint32_t addr, uint32_t pitch, uint32_t w, uint32_t h) {
  auto& log = g_text[n];
  std::erase_if(log, [&](const DpTextEntry& e) { return InRect(e.addr, addr, pitch, w, h); });
}

void DpTextAdd(int n, uint32_t addr, const std::string& text) { g_text[n].push_back({addr, text}); }

std::vector<std::string> DpTextLog(int n, uint32_t addr, uint32_t pitch, uint32_t width, uint32_t height) {
  std::vector<std::string> out;
  for (const auto& e : g_text[n])
    if (InRect(e.addr, addr, pitch, width, height)) out.push_back(e.text);
  return out;
}
