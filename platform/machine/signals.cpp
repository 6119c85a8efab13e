// What the host's signals mean to a program of the machine.
//
//   SIGINT   Ctrl-C in the host terminal: noted here, taken at the next
//            yield point with interrupts enabled (MachineTakeBreak), where
//            the DOS raises INT 23h.
//   SIGFPE   a divide error of the program: INT 0 runs; when nothing but
//            the BIOS's return is there, or the handler returns (the
//            division cannot be resumed), the program ends with a fault.
//   SIGALRM  the wall-clock watchdog of the virtual clock: a program that
//            makes no progress (MachineNoteProgress) for [machine]
//            wall_watchdog seconds of wall time ends with kExitWatchdog and
//            a message naming where it was, even when it spins on memory
//            without ever calling the machine.
// The handlers are installed when a program attaches and removed when it
// detaches; an exec hands over without the timer (execve keeps timers, and
// the next program installs its own).
#include <cerrno>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include "platform/machine/arena.h"
#include "platform/machine/clock.h"
#include "platform/machine/cpu.h"
#include "platform/machine/internal.h"
#include "platform/machine/machine.h"

namespace {

volatile sig_atomic_t g_break = 0;
void (*g_break_hook)() = nullptr;
bool g_taking = false;

// Watchdog state: the progress counter sampled by the timer.
volatile sig_atomic_t g_suspended = 0;
uint64_t g_wall_limit_ms = 0;
uint64_t g_seen_progress = 0;
uint64_t g_still_ms = 0;         // wall time the counter has not moved
uint64_t g_seen_calls = 0;
uint64_t g_tick_ms = 250;
char g_faults_path[4096];
char g_program[64];

void OnSigint(int) { g_break = 1; }

void WriteAll(int fd, const char* s, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, s, n);
    if (w <= 0) return;
    s += w;
    n -= size_t(w);
  }
}

void OnAlarm(int) {
  // The guard is the virtual clock's: a program that switched to the
  // realtime clock (a window's) is paced by the wall clock itself.
  if (g_suspended || g_wall_limit_ms == 0 || ClockGetMode() != ClockMode::kVirtual) return;
  // Only the program that runs is watched: one that waits for a program it
  // started (or a test for the program it runs) is not stuck.
  uint32_t running = MachineRunningPid();
  if (running != 0 && running != uint32_t(getpid()) && kill(pid_t(running), 0) == 0) {
    g_still_ms = 0;
    g_seen_progress = MachineProgressCount();
    return;
  }
  uint64_t progress = MachineProgressCount();
  if (progress != g_seen_progress) {
    g_seen_progress = progress;
    g_still_ms = 0;
    return;
  }
  g_still_ms += g_tick_ms;
  uint64_t calls = MachineCallCount();
  bool calling = calls != g_seen_calls;
  g_seen_calls = calls;
  if (g_still_ms < g_wall_limit_ms) return;
  char where[160];
  MachineWhere(where, sizeof where);
  char msg[512];
  int n = std::snprintf(msg, sizeof msg,
                        "watchdog: %s made no progress for %" PRIu64 " s of wall time (machine time %" PRIu64
                        " us); it was %s (its last call: %s)",
                        g_program, g_still_ms / 1000, ClockNow(),
                        calling ? "calling the machine over and over" : "spinning without calling the machine", where);
  if (n < 0) n = 0;
  if (size_t(n) >= sizeof msg) n = int(sizeof msg - 1);
  WriteAll(2, "nk: machine fault: ", 19);
  WriteAll(2, msg, size_t(n));
  WriteAll(2, "\n", 1);
  int fd = open(g_faults_path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd >= 0) {
    char line[640];
    int m = std::snprintf(line, sizeof line, "%" PRIu64 " %s %s\n", ClockNow(), g_program, msg);
    if (m > 0) WriteAll(fd, line, size_t(m) < sizeof line ? size_t(m) : sizeof line - 1);
    close(fd);
  }
  // The host stack shows where the program spins.
  void* frames[32];
  int k = backtrace(frames, 32);
  backtrace_symbols_fd(frames, k, 2);
  _exit(kExitWatchdog);
}

uintptr_t g_divide_at = 0;

void OnSigfpe(int, siginfo_t*, void* uc) {
  g_divide_at = SignalCodeAddress(uc);
  // The division cannot be resumed: INT 0 is the program's last word.
  FarPtr v = GetVector(0x00);
  if (ThunkCallable(v) && !MachineVectorIsBootDefault(0x00)) {
    Regs r;
    Int86(0x00, r);
    MachineFault("divide error in %s: the INT 0 handler returned, the division cannot go on", g_program);
  }
  MachineFault("divide error in %s (INT 0 has no handler)", g_program);
}

}  // namespace

void MachineSetBreakHook(void (*fn)()) { g_break_hook = fn; }

uintptr_t MachineDivideAddress() { return g_divide_at; }

void MachineClearBreak() { g_break = 0; }

void MachineTakeBreak() {
  if (!g_break || g_taking) return;
  g_break = 0;
  g_taking = true;
  if (g_break_hook)
    g_break_hook();
  else
    MachineFault("%s was stopped by Ctrl-C", g_program);
  g_taking = false;
}

void SignalsAttach(const std::string& program, uint64_t wall_limit_ms) {
  std::snprintf(g_program, sizeof g_program, "%s", program.c_str());
  std::snprintf(g_faults_path, sizeof g_faults_path, "%s", MachinePath("state/faults.log").c_str());
  g_break = 0;
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sa.sa_handler = OnSigint;
  sigaction(SIGINT, &sa, nullptr);
  sa.sa_flags = SA_NODEFER | SA_SIGINFO;
  sa.sa_sigaction = OnSigfpe;
  sigaction(SIGFPE, &sa, nullptr);
  sa.sa_sigaction = nullptr;
  g_wall_limit_ms = wall_limit_ms;
  g_suspended = 0;
  g_seen_progress = MachineProgressCount();
  g_still_ms = 0;
  if (wall_limit_ms == 0) return;
  // Backtraces load their helpers on first use: not inside the handler.
  void* frames[2];
  backtrace(frames, 2);
  g_tick_ms = wall_limit_ms >= 4000 ? 1000 : (wall_limit_ms / 4 ? wall_limit_ms / 4 : 1);
  sa.sa_flags = SA_RESTART;
  sa.sa_handler = OnAlarm;
  sigaction(SIGALRM, &sa, nullptr);
  struct itimerval t;
  t.it_interval.tv_sec = time_t(g_tick_ms / 1000);
  t.it_interval.tv_usec = suseconds_t((g_tick_ms % 1000) * 1000);
  t.it_value = t.it_interval;
  setitimer(ITIMER_REAL, &t, nullptr);
}

void SignalsDetach() {
  struct itimerval t;
  std::memset(&t, 0, sizeof t);
  setitimer(ITIMER_REAL, &t, nullptr);
  g_wall_limit_ms = 0;
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = SIG_DFL;
  sigaction(SIGALRM, &sa, nullptr);
  sigaction(SIGFPE, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
}

// While this program waits for a spawned child, the child is the one
// watched. A Ctrl-C that comes meanwhile stays noted: the child takes it
// (MachineClearBreak) or this program does when it runs again.
void SignalsSuspend(bool on) {
  g_suspended = on ? 1 : 0;
  if (!on) {
    g_seen_progress = MachineProgressCount();
    g_still_ms = 0;
  }
}
