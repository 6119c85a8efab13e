// Fuzz target over the mix-file reader: the input as a track's mix file
// and as a lift file; the track must always be a well-formed list.
#include "editor/ed_mix.h"
#include "tests/editor/fuzz_job.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzJob();
  gEdState.audioTracks = 2;
  gEdState.audioArmed[1] = 1;
  TestDosPut("AUD1001.MIX", data, size);
  EdLoadMix(1);
  if (!EdMixCheck(1).empty()) std::abort();
  TestDosPut("AUD1LIFT.MIX", data, size);
  EdMixPasteFromFile(500, 1000);
  if (!EdMixCheck(1).empty()) std::abort();
  return 0;
}
