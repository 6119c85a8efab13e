// The recovery set: at start-up the newest snapshot the previous run left
// takes the recovery names, so that EDL Recover can read it as slot 20+.
//
// The newest is told by the sequence numbers the snapshots carry (file
// times have two-second steps), then by date and time for files without
// one. The recovery set itself takes part: when it is newer than every
// slot (a start-up after a run that took no checkpoint) it stays.
//
// Every name changes in one step (DosReplace). The snapshot moves first:
// a start-up stopped part-way leaves the new recovery set with some of its
// companions still under the slot's names, and the next start-up, finding
// the recovery set newest, moves those that are left (the end record names
// the slot).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "edl/undo.h"
#include "platform/dos/dos_files.h"

namespace {

constexpr const char* kRecoveryEdl = "UNDO\\RCVR0.EDL";

struct Newest {
  int slot = -1;  // kUndoSlots for the recovery set
  uint32_t sequence = 0;
  uint16_t date = 0, time = 0;
  bool Older(uint32_t seq, uint16_t d, uint16_t t) const {
    if (slot < 0) return true;
    if (seq != sequence) return seq > sequence;
    return d > date || (d == date && t > time);
  }
};

bool Exists(const std::string& name) {
  uint16_t attr = 0;
  return DosGetAttr(name.c_str(), &attr) == 0;
}

// The companions of slot k and their recovery names: six mix files, the
// overlay track.
struct Companion {
  std::string from, to;
};
std::vector<Companion> CompanionsOf(int k) {
  std::vector<Companion> list;
  char from[40], to[40];
  for (int c = 1; c <= 6; ++c) {
    std::snprintf(from, sizeof from, "UNDO\\UNDO%1d%03d.MIX", c, k);
    std::snprintf(to, sizeof to, "UNDO\\RCVR%1d.MIX", c);
    list.push_back({from, to});
  }
  std::snprintf(from, sizeof from, "UNDO\\UNDO%03d.OVL", k);
  list.push_back({from, "UNDO\\RCVR0.OVL"});
  return list;
}

}  // namespace

void UndoMakeRecoverySet() {
  Newest best;
  DosDta dta{};
  auto consider = [&](int slot, const char* name) {
    uint16_t time = uint16_t(dta.bytes[22] | (dta.bytes[23] << 8));
    uint16_t date = uint16_t(dta.bytes[24] | (dta.bytes[25] << 8));
    uint32_t seq = UndoFileSequence(name, nullptr);
    if (best.Older(seq, date, time)) best = Newest{slot, seq, date, time};
  };
  if (DosFindFirst(kRecoveryEdl, 0, &dta) == 0) consider(kUndoSlots, kRecoveryEdl);
  for (int r = DosFindFirst("UNDO\\UNDO??.EDL", 0, &dta); r == 0; r = DosFindNext(&dta)) {
    const char* name = reinterpret_cast<const char*>(dta.bytes + 30);
    if (std::strlen(name) != 10 || name[4] < '0' || name[4] > '9' || name[5] < '0' || name[5] > '9') {
      continue;
    }
    consider((name[4] - '0') * 10 + (name[5] - '0'), ("UNDO\\" + std::string(name)).c_str());
  }
  if (best.slot < 0) return;

  if (best.slot == kUndoSlots) {
    // The recovery set is the newest: finish a start-up that stopped after
    // moving its snapshot.
    int16_t from_slot = -1;
    UndoFileSequence(kRecoveryEdl, &from_slot);
    if (from_slot < 0 || from_slot >= kUndoSlots) return;
    for (const Companion& c : CompanionsOf(from_slot))
      if (Exists(c.from)) DosReplace(c.from.c_str(), c.to.c_str());
    return;
  }
  char from[40];
  std::snprintf(from, sizeof from, "UNDO\\UNDO%02d.EDL", best.slot);
  if (DosReplace(from, kRecoveryEdl) != 0) return;
  for (const Companion& c : CompanionsOf(best.slot)) {
    if (Exists(c.from)) {
      DosReplace(c.from.c_str(), c.to.c_str());
    } else {
      DosDelete(c.to.c_str());
    }
  }
}
