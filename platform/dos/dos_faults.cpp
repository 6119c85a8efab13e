// Fault injection (see dos_faults.h).
#include "platform/dos/dos_faults.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "platform/machine/machine.h"

namespace {

struct FaultState {
  bool armed = false;
  int remaining = 0;  // calls that still succeed
};
FaultState g_faults[kDosFaultKinds];

const char* const kCallNames[kDosCallKinds] = {"open", "create", "read", "write", "close", "rename", "delete"};

struct KillState {
  DosCallKind kind = kDosCallWrite;
  int nth = 0;    // 0: not armed
  int seen = 0;   // calls of the kind since it was armed
};
KillState g_kill;

// NK_DOS_KILL of the program's own environment, taken away from it at
// start so that no program it starts inherits it.
const bool g_kill_from_env = [] {
  const char* v = getenv("NK_DOS_KILL");
  if (!v) return false;
  std::string text = v;
  // The text is copied before this call because v points into the environment being changed.
  unsetenv("NK_DOS_KILL");
  size_t colon = text.find(':');
  DosCallKind kind;
  // "write:3" gives 3. A missing colon, or text such as "write:x" that atoi turns into 0, leaves
  // nth below 1 and is refused below.
  int nth = colon == std::string::npos ? 0 : atoi(text.c_str() + colon + 1);
  if (colon == std::string::npos || !DosCallKindOf(text.substr(0, colon).c_str(), &kind) || nth < 1) {
    fprintf(stderr, "nk: NK_DOS_KILL=%s is not KIND:N (open create read write close rename delete)\n",
            text.c_str());
    return false;
  }
  DosKillAt(kind, nth);
  return true;
}();

}  // namespace

void DosFaultSet(DosFaultKind kind, int after_n_calls) {
  g_faults[kind].armed = true;
  // A negative count becomes 0, so the very first call fails.
  g_faults[kind].remaining = after_n_calls < 0 ? 0 : after_n_calls;
}

void DosFaultClear() {
  for (FaultState& f : g_faults) f = FaultState{};
}

// With remaining at 2, two calls count it down to 0 and succeed; the third and later ones return
// true, since a hit does not disarm the fault.
bool DosFaultHit(DosFaultKind kind) {
  FaultState& f = g_faults[kind];
  if (!f.armed) return false;
  if (f.remaining > 0) {
    --f.remaining;
    return false;
  }
  return true;
}

void DosKillAt(DosCallKind kind, int nth) {
  g_kill.kind = kind;
  g_kill.nth = nth > 0 ? nth : 0;
  g_kill.seen = 0;
}

bool DosCallKindOf(const char* name, DosCallKind* kind) {
  for (int k = 0; k < kDosCallKinds; ++k) {
    if (strcmp(name, kCallNames[k]) == 0) {
      *kind = DosCallKind(k);
      return true;
    }
  }
  return false;
}

void DosKillPoint(DosCallKind kind) {
  (void)g_kill_from_env;
  // The order of the tests matters: seen grows only for calls of the armed kind. With nth 3 the
  // first two such calls return here and the third goes on to the kill.
  if (g_kill.nth == 0 || kind != g_kill.kind || ++g_kill.seen < g_kill.nth) return;
  if (MachineAttached()) {
    MachineTrace("faults.log", "killed at its " + std::string(kCallNames[kind]) + " call " + std::to_string(g_kill.nth));
  }
  // SIGKILL cannot be caught, so no exit handler runs and no stdio buffer is flushed.
  kill(getpid(), SIGKILL);
  _exit(137);  // not reached
}
