// Fuzz target over the toolkit's file readers: the input is written as an
// icon-set file and as a scheme file on drive C: of one test machine, then
// loaded, drawn and freed. Any crash, overrun or sanitizer report is a
// finding; a refused file must leave no set loaded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/dos/dos_files.h"
#include "platform/gfx/gfx.h"
#include "tests/support/test_machine.h"
#include "ui/tk_iconset.h"
#include "ui/tk_scheme.h"

namespace {

TestMachine* g_machine = nullptr;

// One machine for every input, removed at exit before the platform's own
// tables go (the handler is registered after they were made).
TestMachine* Machine() {
  if (!g_machine) {
    g_machine = new TestMachine();
    std::atexit([] { delete g_machine; });
    GfxInit(-562);
  }
  return g_machine;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Machine();
  TestDosPut("C:\\F.ICN", data, size);
  int slot = TkLoadIconSet("C:\\F.ICN");
  if (slot >= 0) {
    for (int k = 0; k <= TkIconCount() + 1; ++k) TkDrawIcon(k, 10 + k % 20, 10, k % 3 == 0 ? 3 : -1);
    TkFreeIconSet(slot);
  } else if (TkCurrentIconSet() != -1) {
    std::abort();
  }
  TkIconSetColours("C:\\F.ICN");
  TkResetSchemes();
  TkLoadSchemes("C:\\F.ICN");
  TkLoadSchemes40("C:\\F.ICN");
  for (int n = 60; n < kTkSchemeCount; ++n)
    if (TkSchemePen(n) != TkBuiltinSchemeByte(n, 0)) std::abort();
  return 0;
}
