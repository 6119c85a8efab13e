// Fault injection (see dos_faults.h).
#include "platform/dos/dos_faults.h"

namespace {

struct FaultState {
  bool armed = false;
  int remaining = 0;  // calls that still succeed
};
FaultState g_faults[kDosFaultKinds];

}  // namespace

void DosFaultSet(DosFaultKind kind, int after_n_calls) {
  g_faults[kind].armed = true;
  g_faults[kind].remaining = after_n_calls < 0 ? 0 : after_n_calls;
}

void DosFaultClear() {
  for (FaultState& f : g_faults) f = FaultState{};
}

bool DosFaultHit(DosFaultKind kind) {
  FaultState& f = g_faults[kind];
  if (!f.armed) return false;
  if (f.remaining > 0) {
    --f.remaining;
    return false;
  }
  return true;
}
