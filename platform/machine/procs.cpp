// The host processes behind the machine's program images.
//
// Machine record "PROCS": one entry a program image that is attached (or
// waits for a child it spawned), {generation, host pid, start time}.
// Invariants:
//   1. An entry is added when a program attaches and removed when it
//      detaches or hands over to an overlay exec; entries of processes that
//      no longer exist (killed) are dropped by the next attach.
//   2. A generation is alive only while its entry names a host process that
//      exists with the same start time (a reused pid is not the same
//      process).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <signal.h>
#include <unistd.h>

#include "platform/machine/arena.h"
#include "platform/machine/internal.h"
#include "platform/machine/le.h"
#include "platform/machine/machine.h"

namespace {

constexpr int kProcSlots = 32;

struct ProcEntry {
  Le32 generation;  // 0: free
  Le32 pid;
  Le32 start_lo, start_hi;
};
struct ProcTable {
  ProcEntry e[kProcSlots];
};
static_assert(sizeof(ProcTable) == 16 * kProcSlots);

ProcTable* Table() { return ArenaAt<ProcTable>(MachineStateSlot("PROCS", sizeof(ProcTable))); }

uint64_t StartOf(const ProcEntry& e) { return uint64_t(uint32_t(e.start_lo)) | (uint64_t(uint32_t(e.start_hi)) << 32); }

// Field 22 of /proc/PID/stat: the start time in clock ticks since boot; 0
// when the process does not exist.
uint64_t StartTime(uint32_t pid) {
  char path[32];
  std::snprintf(path, sizeof path, "/proc/%u/stat", pid);
  FILE* f = std::fopen(path, "r");
  if (!f) return 0;
  char buf[1024];
  size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  buf[n] = 0;
  // The command name (field 2) is in parentheses and may hold blanks.
  const char* p = std::strrchr(buf, ')');
  if (!p) return 0;
  int field = 2;
  for (++p; *p && field < 22; ++p)
    if (*p == ' ') ++field;
  if (field != 22) return 0;
  // A zombie has ended: what it held is free.
  const char* state = std::strrchr(buf, ')') + 2;
  if (*state == 'Z' || *state == 'X') return 0;
  return std::strtoull(p, nullptr, 10);
}

}  // namespace

HostProcess MachineThisProcess() {
  static HostProcess self;
  uint32_t pid = uint32_t(getpid());
  if (self.pid != pid) self = HostProcess{pid, StartTime(pid)};
  return self;
}

bool MachineProcessAlive(const HostProcess& p) {
  if (p.pid == 0) return false;
  if (p.pid == MachineThisProcess().pid) return p.start == MachineThisProcess().start;
  if (kill(pid_t(p.pid), 0) != 0 && errno == ESRCH) return false;
  return StartTime(p.pid) == p.start;
}

bool MachineGenerationAlive(uint32_t generation) {
  if (generation == 0) return false;
  for (const ProcEntry& e : Table()->e)
    if (uint32_t(e.generation) == generation) return MachineProcessAlive({uint32_t(e.pid), StartOf(e)});
  return false;
}

void ProcsAdd(uint32_t generation) {
  ProcTable* t = Table();
  // Entries of processes that are gone first, so the table never fills.
  for (ProcEntry& e : t->e)
    if (uint32_t(e.generation) != 0 && !MachineProcessAlive({uint32_t(e.pid), StartOf(e)}))
      std::memset(&e, 0, sizeof e);
  HostProcess me = MachineThisProcess();
  for (ProcEntry& e : t->e) {
    if (uint32_t(e.generation) != 0) continue;
    e.generation = generation;
    e.pid = me.pid;
    e.start_lo = uint32_t(me.start);
    e.start_hi = uint32_t(me.start >> 32);
    return;
  }
  MachineFault("more than %d programs of the machine run or wait at once", kProcSlots);
}

void ProcsRemove(uint32_t generation) {
  for (ProcEntry& e : Table()->e)
    if (uint32_t(e.generation) == generation) std::memset(&e, 0, sizeof e);
}

namespace {
uint32_t g_running_at = 0;  // linear address of the "RUNNING" record while attached
}

void MachineSetRunning() {
  g_running_at = MachineStateSlot("RUNNING", 4);
  Poke32(g_running_at, MachineThisProcess().pid);
}

uint32_t MachineRunningPid() { return g_running_at && ArenaAttached() ? Peek32(g_running_at) : 0; }
