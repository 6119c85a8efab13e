// The shell's readers of the job's tables over any bytes: an EDL table
// opened with its record-time index, sought and searched for the event at
// a frame, LABELS loaded into the label array, and the bytes taken as a
// typed job name. They end, and what they give is within their bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dbf/dbf.h"
#include "platform/dos/dos_files.h"
#include "shell/sh_jobs.h"
#include "shell/sh_labels.h"
#include "shell/sh_shared.h"
#include "shell/sh_tables.h"
#include "tests/support/test_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = false;
  FuzzMachineAttach("FUZZ");
  if (!started) {
    started = ShEdlAreaInit() != nullptr;
    if (!started) std::abort();
  }
  DosDelete("REEL009.NDX");
  TestDosPut("REEL009.DBF", data, size);
  int t, ix;
  int32_t count;
  if (DbEdlOpen("REEL009", "REEL009", &t, &ix, &count)) {
    int32_t record = 0;
    for (int32_t frame : {-1, 0, 100, 1000, 1000000}) {
      int rc = DbEdlSeekRead(t, &record, 0, frame);
      if ((rc == 0 || rc == 1) && (record < 1 || record > count)) std::abort();
      EdlEvent e;
      if (DbEdlFindEventAt(frame, 'V', 0, &e) && !(int32_t(e.recordIn) <= frame && frame < int32_t(e.recordOut)))
        std::abort();
      DbEdlFindEventAt(frame, 'A', 2, &e);
    }
    for (int i = 0; i < 4 && DbEdlReadPrev(t, &record); ++i) {
    }
  }
  DbfCloseAll();

  TestDosPut("LABELS.DBF", data, size);
  DbLabelsLoad();
  if (gDbLabelCount < 0 || gDbLabelCount > kDbLabelCapacity) std::abort();
  for (int16_t n : {0, 1, 7, 999})
    if (std::strlen(DbLabelGet(n)) > 29) std::abort();

  char name[16] = {};
  std::memcpy(name, data, size < 15 ? size : 15);
  if (JobNameValid(name)) {
    size_t n = std::strlen(name);
    if (n == 0 || n > 8 || std::strpbrk(name, " .;%\\/:<>|&\"*?")) std::abort();
  }
  return 0;
}
