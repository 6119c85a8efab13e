// The executive in programs of a fresh machine: rtxprobe runs through
// nkmachine run; the tests look at its output, its exit code, the traces
// and what the next program finds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>

#include "platform/machine/cpu.h"
#include "platform/machine/ini.h"
#include "platform/machine/machine.h"
#include "tests/support/test_machine.h"

namespace {

struct Result {
  int rc = -1;
  std::string out;  // standard output and standard error
};

// `keys` is an input script ("" none).
Result Probe(const TestMachine& m, const std::string& args, const std::string& keys = "") {
  if (!keys.empty()) {
    std::ofstream(m.Path("keys.txt")) << keys;
    setenv("NK_SCRIPT", m.Path("keys.txt").c_str(), 1);
  }
  Result r;
  r.rc = m.Run("nkmachine", "run rtxprobe " + args, &r.out);
  unsetenv("NK_SCRIPT");
  return r;
}

// A test machine with the resident video driver (the executive starts the
// video library) and `keys` changed.
std::string Ini(std::initializer_list<std::tuple<const char*, const char*, const char*>> keys = {}) {
  std::string text = IniTextSet(TestMachine::DefaultIniText(), "drivers", "vidres", "-N");
  for (auto& [section, key, value] : keys) text = IniTextSet(text, section, key, value);
  return text;
}

// What a later program finds: the vectors and the timer's rate.
std::string Boot(const TestMachine& m) { return Probe(m, "vectors").out + Probe(m, "rate").out; }

TEST(RtxProbe, TasksPassMessagesInTheOrderOfTheRulesAndTheProgramEndsCleanly) {
  TestMachine m(Ini(), false);
  std::string boot = Boot(m);
  EXPECT_NE(boot.find("timer 18 a second"), std::string::npos) << boot;
  Result r = Probe(m, "tasks");
  EXPECT_EQ(r.rc, 0) << r.out;
  // The main task (level 0) prints first and ends itself. The producer,
  // created first, fills the queue of two and waits; the consumer's first
  // get wakes it, but a woken task waits behind the running one of its
  // level, so the consumer empties the queue first; waiting then, it lets
  // the producer finish; the last two messages and the semaphore follow.
  // When the last task returns, nothing is left: the exit hook, then 0.
  EXPECT_EQ(r.out,
            "main: created\nP put 1\nP put 2\nC got 1\nC got 2\nP put 3\nP put 4\nP done\n"
            "C got 3\nC got 4\nC saw done\nexit hook\n");
  EXPECT_EQ(Boot(m), boot) << "the next program finds the machine as at boot";
}

TEST(RtxProbe, NinetyTicksAreThreeSecondsAndFiftyFourOrFiveBiosTicks) {
  TestMachine m(Ini(), false);
  Result r = Probe(m, "sleep 90");
  ASSERT_EQ(r.rc, 0) << r.out;
  unsigned ticks = 0, bios = 0;
  unsigned long long us = 0;
  ASSERT_EQ(sscanf(r.out.c_str(), "slept %u ticks: %llu us, bios %u", &ticks, &us, &bios), 3) << r.out;
  EXPECT_EQ(ticks, 90u);
  EXPECT_NEAR(double(us), 3e6, 1e6 / 30);
  EXPECT_TRUE(bios == 54 || bios == 55) << bios;
}

TEST(RtxProbe, RtxdKeepsTheStandardRateOrLeavesTheTimerAlone) {
  TestMachine fast(Ini({{"dos", "env.RTXD", "2000"}}), false);
  Result r = Probe(fast, "sleep 18");
  ASSERT_EQ(r.rc, 0) << r.out;
  unsigned long long us = 0;
  ASSERT_NE(r.out.find("slept 18 ticks: "), std::string::npos) << r.out;
  sscanf(r.out.c_str() + r.out.find("slept"), "slept 18 ticks: %llu us", &us);
  EXPECT_NEAR(double(us), 18 * 54925.0, 54925.0) << "18.2 a second";

  TestMachine none(Ini({{"dos", "env.RTXD", "2"}}), false);
  r = Probe(none, "ticks");
  EXPECT_EQ(r.rc, 0);
  // The return from main runs the executive's exit routine: the hook.
  EXPECT_EQ(r.out, "\nRTXD = 2\n\nticks 0\nexit hook\n") << "no tick without the timer";
}

TEST(RtxProbe, TheCriticalErrorPromptAsksUntilTheAnswerFits) {
  TestMachine m(Ini({{"dos", "not_ready", "A"}}), false);
  Result r = Probe(m, "open A:\\X", "key x f\n");
  EXPECT_EQ(r.rc, 0) << r.out;
  const std::string prompt = "\r\nCritical Error Occurred: Retry, Ignore, Fail? ";
  EXPECT_EQ(r.out.substr(0, 2 * prompt.size() + 2), prompt + "x" + prompt + "f") << r.out;
  EXPECT_NE(r.out.find("open A:\\X: error 21"), std::string::npos) << "the open fails (15h)";
}

TEST(RtxProbe, FaultsEndWithOneAndLeaveTheBootVectors) {
  TestMachine m(Ini(), false);
  std::string boot = Boot(m);
  struct Case {
    const char* command;
    const char* text;
  } cases[] = {
      {"recurse", "Task Task001 error: stack overflow at "},
      {"overflow", "Task Task001 error: stack overflow at "},
      {"int0", "Task Task001 error: divide by zero at "},
      {"divide", "Task Task001 error: divide by zero at "},
      {"locked", "*** Error in task Task000: Global static section within critical section\n    at "},
  };
  for (const Case& c : cases) {
    Result r = Probe(m, c.command);
    EXPECT_EQ(r.rc, 1) << c.command << ": " << r.out;
    size_t hook = r.out.find("exit hook\n"), text = r.out.find(c.text);
    EXPECT_NE(text, std::string::npos) << c.command << ": " << r.out;
    EXPECT_LT(hook, text) << "the exit hook runs first";
    EXPECT_EQ(Boot(m), boot) << c.command;
  }
  std::regex at(R"(Task Task001 error: stack overflow at [0-9a-f]+:[0-9a-f]+\n)");
  EXPECT_TRUE(std::regex_search(Probe(m, "recurse").out, at));
}

TEST(RtxProbe, CtrlCStopsTheProgramWithTheTaskTableAndExitCodeOne) {
  TestMachine m(Ini(), false);
  std::string boot = Boot(m);
  Result r = Probe(m, "keywait", "key ctrl+c\n");
  EXPECT_EQ(r.rc, 1) << r.out;
  // The task that polled took the Ctrl-C: it is the marked one.
  std::regex table(R"(\nCurrent tick = [0-9a-f]+\n\n  Task  Levl Size Used Resume   Ems pages    BegTic EndTic    Event map\n\*Task001 +1  800 )");
  EXPECT_TRUE(std::regex_search(r.out, table)) << r.out;
  EXPECT_NE(r.out.find("exit hook\n"), std::string::npos) << r.out;
  EXPECT_EQ(Boot(m), boot) << "the vectors are back";
}

TEST(RtxProbe, AMachineFaultInATaskLeavesAMachineTheNextProgramRunsOn) {
  TestMachine m(Ini(), false);
  std::string boot = Boot(m);
  Result r = Probe(m, "fault");
  EXPECT_EQ(r.rc, 120) << r.out;
  EXPECT_NE(r.out.find("exit hook\n"), std::string::npos) << "the program's end ran the exit routine";
  EXPECT_EQ(Boot(m), boot);
  EXPECT_EQ(Probe(m, "sleep 3").rc, 0) << "the next program of the machine still runs";
}

TEST(RtxProbe, ACtrlCDuringADriverCallStopsTheProgramWhenTheCallReturns) {
  TestMachine m(Ini(), false);
  std::string boot = Boot(m);
  Result r = Probe(m, "drivercc");
  EXPECT_EQ(r.rc, 1) << "an interrupted run does not report success";
  EXPECT_EQ(r.out.find("counted\n"), 0u) << r.out;
  EXPECT_EQ(r.out.find("not stopped"), std::string::npos);
  std::regex table(R"(\nCurrent tick = [0-9a-f]+\n\n  Task  Levl Size Used Resume   Ems pages    BegTic EndTic    Event map\n\*Task000 +0 ffff +[0-9a-f]+ +0  -1  -1  -1  -1 )");
  EXPECT_TRUE(std::regex_search(r.out, table)) << r.out;
  EXPECT_NE(r.out.find("exit hook\n"), std::string::npos);
  EXPECT_EQ(Boot(m), boot);
}

TEST(RtxProbe, WithoutTheBoardTheExecutiveRefusesAndHooksNothing) {
  TestMachine m(Ini({{"board0", "enabled", "no"}}), false);
  std::string boot = Boot(m);
  Result r = Probe(m, "init");
  EXPECT_EQ(r.out, "init 820F\n");
  EXPECT_EQ(r.rc, 2);
  EXPECT_EQ(Boot(m), boot);
}

TEST(RtxProbe, AScriptedMouseMoveWakesTheTaskWaitingForTheMouse) {
  TestMachine m(Ini(), false);
  Result r = Probe(m, "mouse", "move 100 120\nwait 5\n");
  EXPECT_EQ(r.rc, 0) << r.out;
  EXPECT_EQ(r.out, "mouse woke at 100 120\nexit hook\n");
}

TEST(RtxProbe, TheSpeakerToneIsLogged) {
  TestMachine m(Ini(), false);
  Result r = Probe(m, "speaker 1000");
  EXPECT_EQ(r.rc, 0) << r.out;
  // 1193800 / 1000: divisor 1193, a 1000 Hz tone at the timer's clock.
  EXPECT_NE(m.Read("state/speaker.log").find("tone 1000 Hz"), std::string::npos) << m.Read("state/speaker.log");
}

TEST(RtxProbe, VemsAndAFullExpandedMemory) {
  TestMachine m(Ini({{"dos", "env.VEMS", "1,2"}, {"ems", "pages", "16"}}), false);
  Result r = Probe(m, "ems");
  EXPECT_EQ(r.out, "setup 0000 pages 16\nframe E400 usable 2\nmap 0000\nexit hook\n");
  // Another program holds every page: set-up finds none, mapping is refused.
  ASSERT_EQ(MachineAttach(m.dir(), "TEST"), 0);
  Regs a;
  a.ax = 0x4300;
  a.bx = 16;
  Int86(0x67, a);
  MachineDetach();
  ASSERT_EQ(a.ah(), 0);
  r = Probe(m, "ems");
  EXPECT_EQ(r.out, "setup 0000 pages 0\nmap 820F\nexit hook\n");
}

}  // namespace
