// Fuzz target over the EDL engine's readers of job files: the input is
// written as an undo snapshot, as the recovery set, as the lift buffer's
// "MOVE.EDL" and "MOVESTAT.US" and as the EDL list on drive C: of one test
// machine, and read back; a snapshot that is taken is also repaired as a
// loaded EDL is. Any crash, overrun or sanitizer report is a finding; a lift
// that is taken must leave whole buffer lists.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "edl/edl_edit.h"
#include "edl/edl_editor.h"
#include "edl/edl_lists.h"
#include "edl/edl_nos.h"
#include "edl/lift.h"
#include "edl/undo.h"
#include "platform/dos/dos_files.h"
#include "tests/support/test_machine.h"

namespace {

TestMachine* g_machine = nullptr;
std::vector<EdlEvent>* g_bank = nullptr;

// One machine for every input, removed at exit before the platform's own
// tables go.
void Machine() {
  if (g_machine) return;
  g_machine = new TestMachine();
  g_bank = new std::vector<EdlEvent>(kEdlBankSlots);
  std::atexit([] {
    delete g_machine;
    delete g_bank;
  });
  if (DosMkdir("C:\\JOB") != 0 || DosChdir("C:\\JOB") != 0 || DosMkdir("UNDO") != 0) std::abort();
  EdlSetEditor(nullptr);
}

void Fresh() {
  gEdlLists = EdlTrackLists{};
  gMoveBuffer = MoveBuffer{};
  EdlReset(g_bank->data(), kEdlBankSlots);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Machine();
  Fresh();
  TestDosPut("UNDO\\UNDO05.EDL", data, size);
  UndoResetRing();
  if (UndoReadSnapshot(5)) {
    EdlRebuildLists();
    EdlRetime();
    EdlClean();
    EdlCheckLists();
  }
  TestDosPut("UNDO\\RCVR0.EDL", data, size);
  UndoMakeRecoverySet();
  UndoFileSequence("UNDO\\RCVR0.EDL", nullptr);

  Fresh();
  TestDosPut("MOVE.EDL", data, size);
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) TestDosPut("MOVESTAT.US", data, size);
    if (MoveLoadState() && !MoveCheckLists().empty()) std::abort();
    Fresh();
  }

  TestDosPut("DESTTAPE.NOS", data, size);
  std::vector<EdlNosLine> lines;
  EdlNosRead(&lines);
  EdlNosLetter(7);
  EdlNosUpdateNumber(7, ' ');
  return 0;
}
