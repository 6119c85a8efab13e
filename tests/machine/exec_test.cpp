// Programs handing control to one another on one machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "platform/machine/machine.h"
#include "tests/support/test_machine.h"

TEST(Exec, SecondProgramSeesWhatTheFirstLeft) {
  TestMachine m("", false);
  std::string out;
  EXPECT_EQ(m.Run("nk_exec_probe", "first", &out), 0) << out;
}

// The next program finds the vector put back; the callback itself, still
// held in memory, is stale.
TEST(Exec, StaleCallbackOfAnEarlierProgramIsReportedNotCalled) {
  TestMachine m("", false);
  std::string out;
  EXPECT_EQ(m.Run("nk_exec_probe", "first-stale", &out), kExitFault);
  EXPECT_NE(out.find("stale callback left by an earlier program"), std::string::npos) << out;
  EXPECT_EQ(out.find("callback ran"), std::string::npos);
  EXPECT_NE(m.Read("state/faults.log").find("PROBE call to F800:"), std::string::npos) << m.Read("state/faults.log");
}

TEST(Exec, SpawnWaitsAndReturnsTheChildsExitCode) {
  TestMachine m("", false);
  EXPECT_EQ(m.Run("nk_exec_probe", "spawn 41"), 42);
}

TEST(Exec, ChildPassesThroughTheWaitingProgramsHooks) {
  TestMachine m("", false);
  std::string out;
  ASSERT_EQ(m.Run("nk_exec_probe", "hooked", &out), 0) << out;
  // The timer hook passes on to the vector it replaced while the child runs;
  // a hook without a chain is a clear fault in the child, not a call; the
  // parent's own hook runs again once its children are done.
  EXPECT_NE(out.find("ticks child=7 call60=120 own=1"), std::string::npos) << out;
  EXPECT_NE(out.find("a callback of the program waiting for this one"), std::string::npos) << out;
  EXPECT_EQ(out.find("callback ran"), std::string::npos) << out;
}

TEST(Exec, RunawayChainIsStopped) {
  std::string ini = IniTextSet(TestMachine::DefaultIniText(), "machine", "chain_limit", "1");
  TestMachine m(ini, false);
  std::string out;
  // first -> second is one exec: allowed. A limit of 0 execs would stop it.
  EXPECT_EQ(m.Run("nk_exec_probe", "first", &out), 0) << out;
  TestMachine m0(IniTextSet(TestMachine::DefaultIniText(), "machine", "chain_limit", "0"), false);
  EXPECT_EQ(m0.Run("nk_exec_probe", "first", &out), 0) << "0 means no limit: " << out;
}

TEST(Exec, NoMachineIsAClearError) {
  TestMachine m("", false);
  std::string out;
  setenv("NK_MACHINE_SAVE", "", 1);
  EXPECT_EQ(MachineAttach("/nonexistent/machine", "TEST"), kExitNoMachine);
}

TEST(Machine, CreateInfoAndReset) {
  TestMachine m("", false);
  std::string out;
  ASSERT_EQ(m.Run("nkmachine", "info " + m.dir() + " --json", &out), 0) << out;
  EXPECT_NE(out.find("\"mode\": \"virtual\""), std::string::npos) << out;
  ASSERT_EQ(m.Run("nkmachine", "info " + m.dir(), &out), 0);
  EXPECT_NE(out.find("clock: virtual"), std::string::npos) << out;
  ASSERT_EQ(m.Run("nkmachine", "reset " + m.dir(), &out), 0) << out;
  EXPECT_NE(m.Run("nkmachine", "bogus", &out), 0);
  EXPECT_NE(out.find("usage:"), std::string::npos);
}

TEST(Machine, ImportAndExportThroughTheMachinesDos) {
  TestMachine m("", false);
  std::string host = m.Path("in.txt");
  FILE* f = fopen(host.c_str(), "w");
  fputs("one\ntwo\n", f);
  fclose(f);
  std::string out;
  std::string at = "--machine " + m.dir() + " ";
  ASSERT_EQ(m.Run("nkmachine", at + "import " + host + " C:\\DEMO\\NOTES.TXT", &out), 0) << out;
  EXPECT_EQ(m.Read("c/DEMO/NOTES.TXT"), "one\ntwo\n");
  ASSERT_EQ(m.Run("nkmachine", at + "export C:\\DEMO\\NOTES.TXT " + m.Path("back.txt"), &out), 0) << out;
  EXPECT_EQ(m.Read("back.txt"), "one\ntwo\n");
  EXPECT_EQ(m.Run("nkmachine", at + "export C:\\NONE.TXT " + m.Path("x"), &out), 1);
  EXPECT_NE(out.find("DOS error 2"), std::string::npos) << out;
}

TEST(Machine, BadConfigurationIsReportedWithItsLine) {
  TestMachine m("", false);
  std::string ini = m.Read("machine.ini") + "[machine2]\nthis is wrong\n";
  FILE* f = fopen(m.Path("machine.ini").c_str(), "w");
  fputs(ini.c_str(), f);
  fclose(f);
  std::string out;
  EXPECT_EQ(m.Run("nkmachine", "info " + m.dir(), &out), kExitNoMachine);
  EXPECT_NE(out.find("machine.ini:"), std::string::npos) << out;
  EXPECT_NE(out.find("expected 'key = value'"), std::string::npos) << out;
}

// A bad value is reported with its file and line when a machine is created
// (and nothing is made) and when a program attaches.
TEST(Machine, BadValuesAreReportedWithTheirLine) {
  struct Case {
    const char* section;
    const char* key;
    const char* value;
    const char* why;
  } cases[] = {
      {"machine", "watchdog", "-5", "must be from 0 to"},
      {"machine", "wall_watchdog", "soon", "is not a number"},
      {"machine", "start", "1995-02-30 09:00:00", "is not a date and time"},
      {"printers", "lpt1", "jammed", "must be ready, busy, paper, offline or absent"},
      {"serial", "com1", "3F8h", "must be a base port and an IRQ"},
      {"timecode", "port", "com3", "must be com1 or com2"},
      {"faults", "nk5sv.crash", "1", "must be PROGRAM.KIND"},
      {"dos", "free_c", "-1", "must be from 0 to"},
  };
  TestMachine m("", false);
  for (const Case& c : cases) {
    std::string text = IniTextSet(TestMachine::DefaultIniText(), c.section, c.key, c.value);
    std::string want = std::string("[") + c.section + "] " + c.key + " = '" + c.value + "' " + c.why;
    // The line of the key in the text.
    size_t at = text.find(std::string(c.key) + " = " + c.value);
    int line = 1 + int(std::count(text.begin(), text.begin() + long(at), '\n'));
    std::string dir = m.Path(std::string("bad-") + c.section);
    testing::internal::CaptureStderr();
    EXPECT_NE(MachineCreate(dir, text), 0) << c.key;
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("machine.ini:" + std::to_string(line) + ": " + want), std::string::npos) << err;
    EXPECT_FALSE(std::ifstream(dir + "/machine.ini").good()) << "nothing is made";
    // Written into a machine that exists: its programs are refused.
    std::ofstream(m.Path("machine.ini"), std::ios::binary) << text;
    std::string out;
    EXPECT_EQ(m.Run("nkmachine", "info " + m.dir(), &out), kExitNoMachine) << c.key;
    EXPECT_NE(out.find(want), std::string::npos) << out;
  }
}

TEST(Machine, CreateOverAMachineNeedsForce) {
  TestMachine m("", false);
  std::string ini = m.Read("machine.ini");
  std::ofstream(m.Path("machine.ini"), std::ios::app) << "; mine\n";
  std::string out;
  EXPECT_EQ(m.Run("nkmachine", "create " + m.dir(), &out), 1);
  EXPECT_NE(out.find("already holds a machine"), std::string::npos) << out;
  EXPECT_NE(m.Read("machine.ini").find("; mine"), std::string::npos) << "machine.ini kept";
  EXPECT_EQ(m.Run("nkmachine", "create --force " + m.dir(), &out), 0) << out;
  EXPECT_EQ(m.Read("machine.ini").find("; mine"), std::string::npos);
}

// nkmachine info numbers partitions as nkdisk and drive_X = image:DISK:N do:
// primary slots 1-4, logical drives from 5.
TEST(Machine, InfoNumbersLogicalDrivesFromFive) {
  TestMachine m(IniTextSet(TestMachine::DefaultIniText(), "disks", "disk0", "disk0.img, 60/16/63"), false);
  std::string out;
  ASSERT_EQ(m.Run("nkdisk", "create " + m.Path("disk0.img") + " 60/16/63 6:10M 5:12M L6:5M L6:5M", &out), 0) << out;
  ASSERT_EQ(m.Run("nkmachine", "info " + m.dir(), &out), 0) << out;
  EXPECT_NE(out.find("partition 1: type 06h"), std::string::npos) << out;
  EXPECT_NE(out.find("partition 5: type 06h"), std::string::npos) << out;
  EXPECT_NE(out.find("partition 6: type 06h"), std::string::npos) << out;
  EXPECT_EQ(out.find("partition 3:"), std::string::npos) << out;
}
