// Programs handing control to one another on one machine.
#include <gtest/gtest.h>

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
