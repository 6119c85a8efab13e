// The AT-bus drivers in programs of their own: a program that ends or
// execs with a driver active puts its vectors back, so nothing points into
// a program that has gone; a scripted mouse move reaches the mouse while
// the SCSI method runs on the mouse's line.
#include <gtest/gtest.h>

#include "platform/machine/cpu.h"
#include "platform/machine/machine.h"
#include "platform/machine/pic.h"
#include "tests/diskat/diskat_machine.h"
#include "tests/drivers/drivers_test_util.h"

namespace {

std::vector<FarPtr> DriverVectors() {
  std::vector<FarPtr> v;
  for (uint8_t n : {0x13, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77}) v.push_back(GetVector(n));
  return v;
}

TEST(AtBusExitHook, AProgramThatEndsOrExecsWithADriverActivePutsTheVectorsBack) {
  struct Case {
    std::vector<std::string> args;
    int rc;
  } cases[] = {{{"at"}, 0}, {{"scsi"}, 0}, {{"exec", "DISKPROB"}, 0}};
  for (const Case& c : cases) {
    TestMachine m(AtBusIniText());
    std::vector<FarPtr> before = DriverVectors();
    uint8_t slave_mask = PicMask(1);
    RunResult r = RunProgram(m, "DISKPROB", c.args);
    EXPECT_EQ(r.rc, c.rc) << c.args[0] << ": " << r.out;
    EXPECT_EQ(DriverVectors(), before) << c.args[0];
    EXPECT_EQ(PicMask(1), slave_mask) << c.args[0];
    // The SCSI method was shut down: adapter 0's mailbox position is back
    // at its start (its record in "disk.scsi": the incoming position at 5).
    EXPECT_EQ(Peek8(MachineStateSlot("disk.scsi", 48) + 5) % 4, 0) << c.args[0];
  }
}

TEST(AtBusSharedLine, AScriptedMouseMoveReachesTheMouseWhileTheScsiMethodRuns) {
  TestMachine m(AtBusIniText({{"scsi0.irq", "12"}}));
  StampDisk("disk2");
  RunResult r = RunProgram(m, "DISKPROB", {"mouse", "123", "45"}, "wait 5 ms\nmove 123 45\n");
  EXPECT_EQ(r.rc, 0) << r.out;
  EXPECT_NE(r.out.find("mouse at 123 45 after "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("IRQ 12 served by adapter 0"), std::string::npos) << r.out;
}

}  // namespace
