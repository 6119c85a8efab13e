// Fuzz target over the overlay-file reader: the input as a track file and
// as "MOVE.OVL" pasted into the track; the track must keep its invariants.
#include "editor/ed_overlay.h"
#include "tests/editor/fuzz_job.h"

#include <cstdio>

namespace {

// A broken invariant ends the run, saying which.
void Check(const char* step) {
  std::string why = EdOverlayCheck();
  if (why.empty()) return;
  std::fprintf(stderr, "overlay track broken after the %s: %s\n", step, why.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzJob();
  gEdState.overlayArmed = 1;
  TestDosPut("REEL001.OVL", data, size);
  int16_t r = EdLoadOverlayTrack(1, 0);
  if (r != 0 && r != kOverlayReadError && r != kOverlayIllegal) std::abort();
  Check("read");
  TestDosPut("MOVE.OVL", data, size);
  EdOverlayPasteRange(100, 500);
  Check("paste");
  return 0;
}
