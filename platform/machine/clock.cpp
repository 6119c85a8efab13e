// The machine clock and this process's event queue.
//
// Definitions:
//   now        machine time in microseconds, kept in the machine state record
//              "CLOCK", so it survives exec, spawn and faults.
//   event      (at, seq, fn, ctx): a device's callback due at machine time at.
// Invariants:
//   1. now never decreases.
//   2. Events run in (at, seq) order, each at most once, never before `at`.
//   3. Events are delivered only from ClockPoll/ClockCharge/HostYield, never
//      from inside another event.
//   4. In realtime mode now never runs more than a few milliseconds ahead of
//      the wall clock since attach.
#include "platform/machine/clock.h"

#include <chrono>
#include <queue>
#include <thread>
#include <unordered_set>
#include <vector>

#include "platform/machine/cpu.h"
#include "platform/machine/internal.h"
#include "platform/machine/le.h"
#include "platform/machine/machine.h"

namespace {

struct ClockRec {
  Le32 now_lo, now_hi;
  Le32 progress_lo, progress_hi;
};
static_assert(sizeof(ClockRec) == 16);

struct Event {
  uint64_t at;
  uint64_t seq;
  EventFn fn;
  void* ctx;
  const char* name;
  bool operator>(const Event& o) const { return at != o.at ? at > o.at : seq > o.seq; }
};

std::priority_queue<Event, std::vector<Event>, std::greater<Event>> g_events;
std::unordered_set<uint64_t> g_cancelled;
std::unordered_set<uint64_t> g_live;
uint64_t g_seq = 0;
ClockRec* g_rec = nullptr;
ClockMode g_mode = ClockMode::kVirtual;
uint64_t g_watchdog = 0;
bool g_delivering = false;
std::vector<void (*)()> g_yield_hooks;
std::chrono::steady_clock::time_point g_wall_start;
uint64_t g_virt_start = 0;
volatile uint64_t g_progress_count = 0;  // read by the watchdog's signal handler

uint64_t Get64(const Le32& lo, const Le32& hi) { return uint64_t(uint32_t(lo)) | (uint64_t(uint32_t(hi)) << 32); }

uint64_t Now() { return g_rec ? Get64(g_rec->now_lo, g_rec->now_hi) : 0; }

void SetNow(uint64_t t) {
  if (!g_rec) return;
  if (t < Now()) return;
  g_rec->now_lo = uint32_t(t);
  g_rec->now_hi = uint32_t(t >> 32);
}

uint64_t Progress() { return g_rec ? Get64(g_rec->progress_lo, g_rec->progress_hi) : 0; }

uint64_t WallTarget() {
  auto d = std::chrono::steady_clock::now() - g_wall_start;
  return g_virt_start + uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(d).count());
}

// Drops cancelled events from the top of the queue.
void Prune() {
  while (!g_events.empty() && g_cancelled.count(g_events.top().seq)) {
    g_cancelled.erase(g_events.top().seq);
    g_events.pop();
  }
}

// Runs every event due at or before now; returns how many ran.
int DeliverDue() {
  if (g_delivering) return 0;
  g_delivering = true;
  int n = 0;
  for (;;) {
    Prune();
    if (g_events.empty() || g_events.top().at > Now()) break;
    Event e = g_events.top();
    g_events.pop();
    g_live.erase(e.seq);
    e.fn(e.ctx);
    ++n;
    // Each event may raise an interrupt; take it before the next event, as
    // the processor would.
    g_delivering = false;
    DeliverInterrupts();
    g_delivering = true;
  }
  g_delivering = false;
  return n;
}

void CheckWatchdog() {
  if (g_mode != ClockMode::kVirtual || g_watchdog == 0) return;
  uint64_t idle = Now() - Progress();
  if (idle > g_watchdog)
    MachineFaultCode(kExitWatchdog,
                     "watchdog: %s waited %llu s of machine time with nothing happening; the wait cannot end",
                     MachineProgramName().c_str(), (unsigned long long)(idle / 1000000));
}

}  // namespace

uint64_t ClockNow() { return Now(); }

// Per fiber (see fiber.h): a fiber switched out inside an event keeps its
// mark, and the fiber switched to may deliver events meanwhile.
bool ClockDelivering() { return g_delivering; }
void ClockSetDelivering(bool on) { g_delivering = on; }
ClockMode ClockGetMode() { return g_mode; }

void ClockSetMode(ClockMode mode) {
  if (mode == g_mode) return;
  g_mode = mode;
  g_wall_start = std::chrono::steady_clock::now();
  g_virt_start = Now();
}

EventId ClockSchedule(uint64_t at, EventFn fn, void* ctx, const char* name) {
  Event e{at < Now() ? Now() : at, ++g_seq, fn, ctx, name};
  g_events.push(e);
  g_live.insert(e.seq);
  return e.seq;
}

void ClockCancel(EventId id) {
  if (g_live.erase(id)) g_cancelled.insert(id);
}

bool ClockPending(EventId id) { return g_live.count(id) != 0; }

void ClockCharge(uint64_t us) {
  SetNow(Now() + us);
  if (g_mode == ClockMode::kRealtime) {
    uint64_t target = WallTarget();
    if (Now() > target + 2000) std::this_thread::sleep_for(std::chrono::microseconds(Now() - target));
  }
  DeliverDue();
  DeliverInterrupts();
}

void ClockAdvance(uint64_t us) {
  SetNow(Now() + us);
  if (g_mode == ClockMode::kRealtime) {
    uint64_t target = WallTarget();
    if (Now() > target + 2000) std::this_thread::sleep_for(std::chrono::microseconds(Now() - target));
  }
}

void ClockPoll() {
  DeliverDue();
  DeliverInterrupts();
}

void HostYield() {
  if (!g_delivering && DeliverDue() == 0) {
    Prune();
    if (g_events.empty()) {
      MachineFaultCode(kExitWatchdog,
                       "watchdog: %s waits for something, but no device has anything pending; the wait cannot end",
                       MachineProgramName().c_str());
    }
    uint64_t next = g_events.top().at;
    if (g_mode == ClockMode::kRealtime) {
      uint64_t target = WallTarget();
      if (next > target) {
        uint64_t nap = next - target;
        if (nap > 10000) nap = 10000;  // stay responsive to the window
        std::this_thread::sleep_for(std::chrono::microseconds(nap));
        target = WallTarget();
      }
      SetNow(next < target ? next : target);
    } else {
      SetNow(next);
      CheckWatchdog();
    }
    DeliverDue();
  }
  DeliverInterrupts();
  for (auto hook : g_yield_hooks) hook();
}

void MachineNoteProgress() {
  g_progress_count = g_progress_count + 1;
  if (!g_rec) return;
  uint64_t t = Now();
  g_rec->progress_lo = uint32_t(t);
  g_rec->progress_hi = uint32_t(t >> 32);
}

void ClockSetWatchdog(uint64_t us) { g_watchdog = us; }

uint64_t MachineProgressCount() { return g_progress_count; }

uint64_t MachineLastProgress() { return Progress(); }

void ClockRestartPacing() {
  g_wall_start = std::chrono::steady_clock::now();
  g_virt_start = Now();
}

void ClockAddYieldHook(void (*fn)()) {
  for (auto h : g_yield_hooks)
    if (h == fn) return;
  g_yield_hooks.push_back(fn);
}

void ClockAttach(ClockMode mode, uint64_t watchdog_us) {
  g_rec = ArenaAt<ClockRec>(MachineStateSlot("CLOCK", sizeof(ClockRec)));
  g_mode = mode;
  g_watchdog = watchdog_us;
  g_wall_start = std::chrono::steady_clock::now();
  g_virt_start = Now();
  MachineNoteProgress();
}

void ClockDetach() {
  g_events = {};
  g_cancelled.clear();
  g_live.clear();
  g_delivering = false;
  g_rec = nullptr;
}
