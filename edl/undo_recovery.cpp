// The recovery set: at start-up the newest snapshot the previous run left
// takes the recovery names, so that EDL Recover can read it as slot 20+.
#include <cstdio>
#include <cstring>

#include "edl/undo.h"
#include "platform/dos/dos_files.h"

void UndoMakeRecoverySet() {
  DosDelete("UNDO\\RCVR0.EDL");
  DosDelete("UNDO\\RCVR0.OVL");

  DosDta dta{};
  int found = -1;
  uint16_t best_date = 0, best_time = 0;
  for (int r = DosFindFirst("UNDO\\UNDO??.EDL", 0, &dta); r == 0; r = DosFindNext(&dta)) {
    const char* name = reinterpret_cast<const char*>(dta.bytes + 30);
    if (std::strlen(name) != 10 || name[4] < '0' || name[4] > '9' || name[5] < '0' || name[5] > '9') {
      continue;
    }
    uint16_t time = uint16_t(dta.bytes[22] | (dta.bytes[23] << 8));
    uint16_t date = uint16_t(dta.bytes[24] | (dta.bytes[25] << 8));
    // Newest by date, then time; on a tie the first found stays.
    if (found < 0 || date > best_date || (date == best_date && time > best_time)) {
      found = (name[4] - '0') * 10 + (name[5] - '0');
      best_date = date;
      best_time = time;
    }
  }
  if (found < 0) return;

  char from[40];
  char to[40];
  std::snprintf(from, sizeof from, "UNDO\\UNDO%02d.EDL", found);
  DosRename(from, "UNDO\\RCVR0.EDL");
  for (int k = 1; k <= 6; ++k) {
    std::snprintf(to, sizeof to, "UNDO\\RCVR%1d.MIX", k);
    DosDelete(to);
    std::snprintf(from, sizeof from, "UNDO\\UNDO%1d%03d.MIX", k, found);
    DosRename(from, to);
  }
  std::snprintf(from, sizeof from, "UNDO\\UNDO%03d.OVL", found);
  DosRename(from, "UNDO\\RCVR0.OVL");
}
