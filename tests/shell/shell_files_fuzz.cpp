// The shell's readers of files other programs write ("spxr.cfg",
// "audio.out", "video.out") over any bytes: they end, and what they give is
// within their bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "shell/output/asm_spxr.h"
#include "shell/sh_results.h"
#include "tests/support/test_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzMachineAttach("FUZZ");
  TestDosPut("SPXR.CFG", data, size);
  SpxrSettings s;
  AsmSpxrLoad(&s);
  TestDosPut("VIDEO.OUT", data, size);
  char buffer[300];
  ShAssemblyResult r = ShReadAssemblyResult("video.out", buffer, sizeof buffer);
  if (!r.opened || std::strlen(r.first) > size_t(kShResultLineChars) || r.statistics >= sizeof buffer ||
      buffer[r.statistics] != 0)
    std::abort();
  return 0;
}
