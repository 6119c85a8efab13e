// A program killed while it holds DOS files and memory gives them back when
// the next program attaches: sixty kills later the machine still saves.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "platform/dos/dos_kernel.h"
#include "platform/dos/dos_memory.h"
#include "platform/dos/dos_process.h"
#include "platform/machine/machine.h"
#include "tests/machine/program_runs.h"
#include "tests/support/test_machine.h"

namespace {

int FreeEntries() {
  int n = 0;
  for (int i = 0; i < kDosSftSize; ++i)
    if (DosSft(i)->refs == 0 && !(DosSft(i)->flags & kDosFileSystem)) ++n;
  return n;
}

uint16_t LargestBlock() {
  uint16_t seg, largest = 0;
  DosAllocMem(0xFFFF, kDosOwnerDos, &seg, &largest);
  return largest;
}

TEST(Reclaim, SixtyKilledProgramsLeaveNothingBehind) {
  TestMachine m("", false);
  ASSERT_EQ(MachineAttach(m.dir(), "TEST"), 0);
  int free_before = FreeEntries();
  uint16_t memory_before = LargestBlock();
  MachineDetach();
  std::string hold = m.Path("held");
  for (int i = 0; i < 60; ++i) {
    ProgramRun p(m.dir(), "dosprobe",
                 {"open:C:\\A.TXT", "open:C:\\B.TXT", "open:C:\\C.TXT", "alloc", "hold:" + hold});
    ASSERT_TRUE(WaitForHostFile(hold)) << p.out();
    p.Signal(SIGKILL);
    EXPECT_EQ(p.Wait(), 128 + SIGKILL);
    std::remove(hold.c_str());
  }
  // A save of thirty files still finds room in the file table.
  ProgramRun save(m.dir(), "dosprobe", {"files:30"});
  EXPECT_EQ(save.Wait(), 0) << save.out();
  EXPECT_NE(m.Read("c/NOTES.TXT").find("files failed=0"), std::string::npos) << m.Read("c/NOTES.TXT");
  ASSERT_EQ(MachineAttach(m.dir(), "TEST"), 0);
  std::string why;
  EXPECT_TRUE(DosHandlesCheck(&why)) << why;
  EXPECT_TRUE(DosMcbCheck());
  EXPECT_EQ(FreeEntries(), free_before);
  EXPECT_EQ(LargestBlock(), memory_before);
  MachineDetach();
}

}  // namespace
