// One program chain on a machine at a time, what a chain leaves when its
// programs end or are killed, the wall-clock watchdog, and the host's
// signals: real programs on a test machine.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/bios/bios.h"
#include "platform/machine/clock.h"
#include "platform/machine/cpu.h"
#include "platform/machine/machine.h"
#include "tests/machine/program_runs.h"
#include "tests/support/test_machine.h"

namespace {

TEST(Chain, ASecondRunIsRefusedWhileAChainRunsAndTheMachineStaysUsable) {
  TestMachine m("", false);
  std::string hold = m.Path("held");
  ProgramRun first(m.dir(), "nkmachine", {"run", "DOSPROBE", "hold:" + hold});
  ASSERT_TRUE(WaitForHostFile(hold)) << first.out();
  ProgramRun second(m.dir(), "nkmachine", {"run", "COMMAND", "/C", "ECHO", "x"});
  EXPECT_EQ(second.Wait(), kExitMachineBusy);
  EXPECT_NE(second.out().find("is in use by another program chain"), std::string::npos) << second.out();
  // Tools that change the machine are refused too.
  ProgramRun reset(m.dir(), "nkmachine", {"reset", m.dir()});
  EXPECT_EQ(reset.Wait(), kExitMachineBusy) << reset.out();
  // A run that waits starts when the first chain has ended.
  ProgramRun waiting(m.dir(), "nkmachine", {"--wait=30", "run", "DOSPROBE", "exit:5"});
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(waitpid(waiting.pid(), nullptr, WNOHANG), 0) << "it waits";
  std::remove(hold.c_str());
  EXPECT_EQ(first.Wait(), 0) << first.out();
  EXPECT_EQ(waiting.Wait(), 5) << waiting.out();
  ProgramRun third(m.dir(), "nkmachine", {"run", "COMMAND", "/C", "ECHO", "after"});
  EXPECT_EQ(third.Wait(), 0) << third.out();
  EXPECT_NE(third.out().find("after"), std::string::npos) << third.out();
  EXPECT_EQ(m.Read("state/faults.log"), "");
}

// What an ended program changed goes back: every vector pointing into it,
// the timer's rate; its exit hook runs. A killed program's vectors go back
// when the next program attaches.
TEST(ProgramEnd, VectorsAndTheTimerArePutBack) {
  struct Case {
    const char* how;
    std::vector<std::string> args;
    bool killed;
  } cases[] = {
      {"ends", {"atexit", "hookvec", "timer30", "exit:0"}, false},
      {"is killed", {"hookvec", "timer30", "hold:HOLD"}, true},
  };
  for (const Case& c : cases) {
    TestMachine m("", false);
    std::vector<std::string> args = c.args;
    for (std::string& a : args)
      if (a == "hold:HOLD") a = "hold:" + m.Path("held");
    ProgramRun p(m.dir(), "dosprobe", args);
    if (c.killed) {
      ASSERT_TRUE(WaitForHostFile(m.Path("held")));
      p.Signal(SIGKILL);
    }
    p.Wait();
    if (!c.killed) {
      EXPECT_NE(m.Read("c/NOTES.TXT").find("exit hook ran"), std::string::npos) << c.how;
    }
    ASSERT_EQ(MachineAttach(m.dir(), "TEST"), 0);
    EXPECT_EQ(GetVector(0x1C), ThunkPersistent(kThunkBiosIret)) << c.how;
    EXPECT_EQ(GetVector(0x65), ThunkPersistent(kThunkBiosIret)) << c.how;
    // 18.2 ticks a second again.
    uint32_t t0 = Peek32(kBdaTicks);
    uint64_t end = ClockNow() + 1000000;
    while (ClockNow() < end) HostYield();
    EXPECT_EQ(Peek32(kBdaTicks) - t0, 18u) << c.how;
    MachineDetach();
  }
}

TEST(Watchdog, AProgramThatMakesNoProgressEndsWithinTheWallTime) {
  struct Case {
    const char* verb;
    const char* what;
  } cases[] = {
      {"spin", "spinning without calling the machine"},
      {"tickspin", "calling the machine over and over (its last call: INT 1Ah AH=00h)"},
  };
  for (const Case& c : cases) {
    TestMachine m(IniTextSet(TestMachine::DefaultIniText(), "machine", "wall_watchdog", "2"), false);
    auto start = std::chrono::steady_clock::now();
    ProgramRun p(m.dir(), "dosprobe", {c.verb});
    EXPECT_EQ(p.Wait(), kExitWatchdog) << p.out();
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(s, 20.0) << c.verb;
    EXPECT_NE(p.out().find("watchdog: DOSPROBE made no progress for 2 s of wall time"), std::string::npos)
        << p.out();
    EXPECT_NE(p.out().find(c.what), std::string::npos) << p.out();
    EXPECT_NE(m.Read("state/faults.log").find("DOSPROBE watchdog:"), std::string::npos) << c.verb;
  }
}

TEST(HostSignals, CtrlCReachesInt23AndADivideErrorInt0) {
  struct Case {
    std::vector<std::string> args;
    int signal;  // sent once the program holds, 0: none
    int code;
    const char* note;    // in C:\NOTES.TXT
    const char* output;  // in what it printed
  } cases[] = {
      // The boot handler ends the program at the next yield point.
      {{"hold:HOLD", "note:not-reached"}, SIGINT, 0, nullptr, "^C"},
      // A program's handler lets it go on.
      {{"hook23", "hold:HOLD", "note:went-on"}, SIGINT, 0, "int23", nullptr},
      {{"hook0", "div0"}, 0, 7, "int0", nullptr},
      {{"div0"}, 0, kExitFault, nullptr, "divide error in DOSPROBE"},
  };
  for (const Case& c : cases) {
    TestMachine m("", false);
    std::string hold = m.Path("held");
    std::vector<std::string> args = c.args;
    for (std::string& a : args)
      if (a == "hold:HOLD") a = "hold:" + hold;
    ProgramRun p(m.dir(), "dosprobe", args);
    if (c.signal) {
      ASSERT_TRUE(WaitForHostFile(hold));
      p.Signal(c.signal);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      std::remove(hold.c_str());
    }
    EXPECT_EQ(p.Wait(), c.code) << c.args[0] << ": " << p.out();
    std::string notes = m.Read("c/NOTES.TXT");
    if (c.note) {
      EXPECT_NE(notes.find(c.note), std::string::npos) << notes;
    }
    if (c.output) {
      EXPECT_NE(p.out().find(c.output), std::string::npos) << p.out();
    }
    EXPECT_EQ(notes.find("not-reached"), std::string::npos) << notes;
  }
}

}  // namespace
