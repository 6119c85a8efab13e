// What the editor's fuzz targets share: one machine for every input, with
// a job directory C:\JOB (and UNDO) entered and the editor's EMS banks, and
// the input written as a file of the job (TestDosPut).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "edl/edl_editor.h"
#include "editor/ed_engine_hooks.h"
#include "editor/ed_state.h"
#include "platform/dos/dos_files.h"
#include "tests/support/test_machine.h"
#include "ui/ems_services.h"

inline void FuzzJob() {
  static TestMachine* machine = nullptr;
  if (machine) return;
  machine = new TestMachine();
  // Removed at exit before the platform's own tables go.
  std::atexit([] {
    EmsFreeEditor();
    delete machine;
  });
  uint8_t drives = 0;
  DosSetDrive(2, &drives);
  DosMkdir("C:\\JOB");
  DosChdir("C:\\JOB");
  DosMkdir("UNDO");
  EmsInitEditor();
  static EdlEditor editor{};
  EdFillEngineHooks(&editor);
  EdlSetEditor(&editor);
  EdResetState();
}
