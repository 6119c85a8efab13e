/*
 * Finds where a tape time code lies in the captured reel files. The search walks the reels that
 * have media, reads each one's capture EDL into the image bank through EdReadReelEdl, and turns a
 * matching source range into a file position. Reader and search share the expanded memory mapping,
 * so the bank in view matters at each step.
 */
#include "editor/ed_tape.h"

#include <cstdio>

#include "edl/edl_db.h"
#include "edl/edl_editor.h"
#include "edl/edl_nos.h"
#include "editor/ed_sources.h"
#include "platform/dos/dos_files.h"
#include "platform/machine/arena.h"
#include "ui/ems_services.h"

bool EdIsDropFrameTape(int16_t n) {
  char letter = EdlNosLetter(n);
  return letter == 'D' || letter == 'd';
}

int32_t EdReadReelEdl(int16_t n, EdlEvent* window, int32_t max, bool quiet) {
  char name[16];
  std::snprintf(name, sizeof name, "REEL%03d.DBF", n);
  uint16_t attr = 0;
  int32_t got = -1;
  if (DosGetAttr(name, &attr) != 0) {
    if (!quiet) EdlEd().EdMessageBox(EdlBoxPlace::kCentred, "Request Denied", "No EDL for QVF file");
  } else {
    name[7] = 0;  // the table's name without the extension
    int t = 0;
    int32_t count = 0;
    if (EdlDbOpen(name, &t, &count)) {
      int32_t read = 0;
      if (EdlDbReadInto(t, window, count < max ? count : max, &read)) got = read;
      EdlDbClose(t);
    }
  }
  EmsMapEventBank();
  return got;
}

// Label 1802 is frame 1800, as one minute has dropped two labels; 18000 becomes 17982, the tenth
// minute dropping none.
int32_t EdDropLabelFrames(int32_t v) { return v - 2 * (v / 1800 - v / 18000); }

std::vector<EdTcCandidate> EdSearchOriginalTc(int32_t tc) {
  std::vector<EdTcCandidate> found;
  const EmsBankLayout& b = EmsBanks();
  if (b.main < 0 || b.frame == 0) return found;
  for (int16_t j = 1; j <= 998 && int(found.size()) < kEdTcCandidates; ++j) {
    char code[6];
    if (!EdReelMediaCode(j, code)) continue;
    EmsMapImageBank();
    auto* window = reinterpret_cast<EdlEvent*>(ArenaPtr(uint32_t(b.frame) * 16, 4 * 16384));
    int32_t count = EdReadReelEdl(j, window, kEdSearchEvents, true);
    if (count <= 0) continue;
    bool drop = EdIsDropFrameTape(j);
    // EdReadReelEdl returned with the event bank mapped, so the window must be mapped again before
    // it is read.
    EmsMapImageBank();
    for (int32_t i = 1; i <= count && int(found.size()) < kEdTcCandidates; ++i) {
      const EdlEvent& e = window[i];
      int32_t in = e.sourceIn, out = e.sourceOut;
      if (int16_t(e.roll) == 999 || in > tc || out <= tc) continue;
      // On a drop-frame tape, labels 1799 and 1802 are one frame apart, not three.
      int32_t at = drop ? EdDropLabelFrames(tc) - EdDropLabelFrames(in) : tc - in;
      found.push_back({int16_t(e.roll), j, int32_t(e.recordIn) + at});
    }
  }
  EmsMapEventBank();
  return found;
}
