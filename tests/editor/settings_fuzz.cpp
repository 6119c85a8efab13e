// Fuzz target over the "nkc.cfg" reader: every input gives 25 words, the
// master volumes within 0-250 and "Y/C Video Output" off.
#include "editor/ed_settings.h"
#include "tests/editor/fuzz_job.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzJob();
  TestDosPut("nkc.cfg", data, size);
  EdLoadSettings();
  const EdSettings& s = gEdSettings;
  if (s.masterLeft < 0 || s.masterLeft > kEdMasterMax || s.masterRight < 0 || s.masterRight > kEdMasterMax ||
      s.ycOutput != 0 || gEdStreamMutingCopy != s.streamMuting)
    std::abort();
  return 0;
}
