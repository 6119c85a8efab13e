// Programs that end or exec with an AT-bus driver active put its vectors
// back, so nothing points into a program that has gone.
#include <gtest/gtest.h>

#include "platform/machine/cpu.h"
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
    RunResult r = RunProgram(m, "DISKPROB", c.args);
    EXPECT_EQ(r.rc, c.rc) << c.args[0] << ": " << r.out;
    EXPECT_EQ(DriverVectors(), before) << c.args[0];
  }
}

}  // namespace
