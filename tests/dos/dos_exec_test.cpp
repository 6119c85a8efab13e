// Programs starting programs on one machine: an overlay chain keeps the
// current directory, the environment and open handles and is logged;
// spawn-and-wait returns exit codes; failures are DOS errors.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/dos/dos_exec.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/dos_memory.h"
#include "platform/dos/dos_process.h"
#include "platform/dos/dos_stdio.h"
#include "platform/machine/ini.h"
#include "platform/machine/machine.h"
#include "tests/support/test_machine.h"

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    out.push_back(l);
  }
  return out;
}

// The exec log without the time stamps.
std::vector<std::string> ExecLog(const TestMachine& m) {
  std::vector<std::string> out;
  for (const std::string& l : Lines(m.Read("state/exec.log"))) out.push_back(l.substr(l.find(' ') + 1));
  return out;
}

uint16_t LargestFree() {
  uint16_t seg, largest;
  DosAllocMem(0xFFFF, 0x300, &seg, &largest);
  return largest;
}

TEST(DosExec, OverlayChainOfThreeKeepsDirectoryEnvironmentHandlesAndLog) {
  TestMachine m;
  ASSERT_EQ(DosMkdir("C:\\JOB"), 0);
  uint16_t before = LargestFree();
  int rc = DosSpawn(kDosExecWait, "dosprobe",
                    {"dosprobe", "cd:C:\\JOB", "open:C:\\JOB\\OUT.TXT", "hwrite:5:first ", "note:one",
                     "exec:DOSPROBE", "hwrite:5:second ", "note:two", "exec:C:\\NK\\DOSPROBE.EXE",
                     "hwrite:5:third", "note:three", "exit:7"});
  EXPECT_EQ(rc, 7);
  EXPECT_EQ(Lines(m.Read("c/NOTES.TXT")),
            (std::vector<std::string>{"one cwd=C:\\JOB meta=C:\\NK argv0=dosprobe",
                                      "two cwd=C:\\JOB meta=C:\\NK argv0=DOSPROBE",
                                      "three cwd=C:\\JOB meta=C:\\NK argv0=C:\\NK\\DOSPROBE.EXE"}));
  // Handle 5 was opened by the first program and written by all three.
  EXPECT_EQ(m.Read("c/JOB/OUT.TXT"), "first second third");
  std::vector<std::string> log = ExecLog(m);
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].rfind("TEST spawn C:\\NK\\DOSPROBE.EXE dir=C:\\ args=\"dosprobe\" \"cd:C:\\JOB\"", 0), 0u)
      << log[0];
  EXPECT_EQ(log[1].rfind("DOSPROBE overlay C:\\NK\\DOSPROBE.EXE dir=C:\\JOB args=\"DOSPROBE\" \"hwrite:5:second \"", 0), 0u)
      << log[1];
  EXPECT_EQ(log[2].rfind("DOSPROBE overlay C:\\NK\\DOSPROBE.EXE dir=C:\\JOB args=\"C:\\NK\\DOSPROBE.EXE\"", 0), 0u)
      << log[2];
  // The chain's memory and handles went back; this program runs again with
  // its own PSP.
  EXPECT_TRUE(DosMcbCheck());
  std::string why;
  EXPECT_TRUE(DosHandlesCheck(&why)) << why;
  EXPECT_EQ(LargestFree(), before);
  EXPECT_EQ(DosCurrentPsp(), DosPspAt(DosCurrentPsp())->parent);
  char cwd[64];
  DosGetCwd(3, cwd);
  EXPECT_STREQ(cwd, "JOB");  // the directory is the machine's, not the program's
}

TEST(DosExec, SpawnAndWaitGivesExitCodesAndDosErrors) {
  TestMachine m;
  uint16_t keep;
  ASSERT_EQ(DosCreate("C:\\KEEP.TXT", 0, &keep), 0);  // inherited by every child
  ASSERT_EQ(DosWriteStub("C:\\NK\\GHOST.EXE", "no-such-binary"), 0);
  {
    DosFile* f = DosFopen("C:\\NK\\REAL.EXE", "wb");
    DosFputs("MZ\x90", f);
    DosFclose(f);
  }
  struct Case {
    std::vector<std::string> argv;
    int rc;
  } cases[] = {
      {{"dosprobe", "exit:0"}, 0},
      {{"dosprobe", "exit:3"}, 3},
      {{"dosprobe", "exit:255"}, 255},
      {{"dosprobe"}, 0},                    // returns from main
      {{"dosprobe", "crash"}, 9},           // ends without DOS: its parent cleans up
      {{"dosprobe", "open:C:\\LEFT.TXT", "crash"}, 9},  // and closes what it left open
      {{"dosprobe", "exec:NOSUCH"}, 99},    // prints "spawn error 2 NOSUCH"
      {{"NOSUCH"}, -2},
      {{"C:\\NOWHERE\\DOSPROBE"}, -2},
      {{"REAL"}, -0x0B},                    // a file that is no program of this machine
      {{"GHOST"}, -2},                      // a stub naming a missing host binary
  };
  uint16_t before = LargestFree();
  for (const Case& c : cases) {
    EXPECT_EQ(DosSpawn(kDosExecWait, c.argv[0], c.argv), c.rc) << c.argv[0] << " " << c.argv.back();
    EXPECT_EQ(LargestFree(), before) << c.argv.back();
    std::string why;
    EXPECT_TRUE(DosHandlesCheck(&why)) << c.argv.back() << ": " << why;
  }
  // 4Dh in the parent: the code and whether the child stayed resident.
  ASSERT_EQ(DosSpawn(kDosExecWait, "dosprobe",
                     {"dosprobe", "spawn:DOSPROBE:exit:4", "spawn:DOSPROBE:tsr:2", "exit:0"}),
            0);
  EXPECT_EQ(Lines(m.Read("c/NOTES.TXT")),
            (std::vector<std::string>{"spawned=4 ax=4 cwd=C:\\ meta=C:\\NK argv0=dosprobe",
                                      "spawned=2 ax=770 cwd=C:\\ meta=C:\\NK argv0=dosprobe"}));
  EXPECT_LT(LargestFree(), before);  // the resident program kept its blocks
  EXPECT_TRUE(DosMcbCheck());
}

TEST(DosExec, StandardOutputRedirectedToAFileReachesHostOutputToo) {
  TestMachine m;
  uint16_t h, saved;
  ASSERT_EQ(DosCreate("C:\\OUT.TXT", 0, &h), 0);
  ASSERT_EQ(DosDup(1, &saved), 0);
  ASSERT_EQ(DosForceDup(h, 1), 0);
  EXPECT_EQ(DosSpawn(kDosExecWait, "dosprobe", {"dosprobe", "print:hello", "hwrite:1:dos"}), 0);
  DosForceDup(saved, 1);
  DosClose(saved);
  DosClose(h);
  // The host's own buffered output arrives when the child ends.
  EXPECT_EQ(m.Read("c/OUT.TXT"), "doshello\n");
}

TEST(DosExec, NkmachineRunStartsAProgramOfTheMachine) {
  TestMachine m;
  std::string out;
  EXPECT_EQ(m.Run("nkmachine", "run dosprobe note:outside exec:DOSPROBE exit:4", &out), 4) << out;
  EXPECT_EQ(Lines(m.Read("c/NOTES.TXT")),
            (std::vector<std::string>{"outside cwd=C:\\ meta=C:\\NK argv0=dosprobe"}));
  EXPECT_EQ(m.Run("nkmachine", "run NOSUCH", &out), 1);
  EXPECT_NE(out.find("cannot start NOSUCH: DOS error 2"), std::string::npos) << out;
}

// NK_DOS_KILL stops one program at its Nth call of a kind, before the call
// is made and without any clean-up; the programs it starts do not inherit it.
TEST(DosExec, KillAtTheNthCallOfAKindStopsTheProgramThere) {
  const std::string steps =
      "open:C:\\K.TXT hwrite:5:one hwrite:5:two ren:C:\\K.TXT=C:\\L.TXT del:C:\\L.TXT note:end";
  struct Case {
    const char* kill;
    const char* args;
    const char* k_txt;  // contents of K.TXT, L.TXT; "-" missing
    const char* l_txt;
    bool notes;
  } cases[] = {
      // HANDLE.TXT (written when K.TXT is opened) takes the first write.
      {"write:3", nullptr, "one", "-", false},
      {"rename:1", nullptr, "onetwo", "-", false},
      {"delete:1", nullptr, "-", "onetwo", false},
      {"create:1", "spawn:DOSPROBE:open:C:\\K.TXT note:parent", "", "-", false},
      {nullptr, nullptr, "-", "-", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kill ? c.kill : "no kill");
    TestMachine m("", false);
    if (c.kill) setenv("NK_DOS_KILL", c.kill, 1);
    std::string out;
    int rc = m.Run("dosprobe", c.args ? c.args : steps, &out);
    unsetenv("NK_DOS_KILL");
    auto file = [&](const char* name) {
      std::string path = m.Path(std::string("c/") + name);
      return access(path.c_str(), F_OK) == 0 ? m.Read(std::string("c/") + name) : std::string("-");
    };
    EXPECT_EQ(file("K.TXT"), c.k_txt);
    EXPECT_EQ(file("L.TXT"), c.l_txt);
    EXPECT_EQ(file("NOTES.TXT") != "-", c.notes);
    if (c.kill) {
      EXPECT_EQ(rc, 128 + SIGKILL) << out;
      std::string kind(c.kill, std::strchr(c.kill, ':'));
      std::string n(std::strchr(c.kill, ':') + 1);
      EXPECT_NE(m.Read("state/faults.log").find("DOSPROBE killed at its " + kind + " call " + n), std::string::npos)
          << m.Read("state/faults.log");
    } else {
      EXPECT_EQ(rc, 0) << out;
    }
  }
}

TEST(DosExec, RunawayChainIsStopped) {
  TestMachine m(IniTextSet(TestMachine::DefaultIniText(), "machine", "chain_limit", "3"));
  std::vector<std::string> argv{"dosprobe"};
  for (int i = 0; i < 6; ++i) argv.push_back("exec:DOSPROBE");
  EXPECT_EQ(DosSpawn(kDosExecWait, "dosprobe", argv), kExitChainDepth);
}

TEST(DosExec, LookUpTriesExtensionsCurrentDirectoryThenPath) {
  TestMachine m(IniTextSet(TestMachine::DefaultIniText(), "dos", "stub.probe2.com", "dosprobe"));
  EXPECT_EQ(DosSpawn(kDosExecWait, "PROBE2", {"PROBE2", "exit:12"}), 12);
  ASSERT_EQ(DosMkdir("C:\\JOB"), 0);
  ASSERT_EQ(DosChdir("C:\\JOB"), 0);
  ASSERT_EQ(DosWriteStub("C:\\JOB\\DOSPROBE.COM", "dosprobe"), 0);
  std::string full;
  EXPECT_EQ(DosFindProgram("dosprobe", &full), 0);
  EXPECT_EQ(full, "C:\\JOB\\DOSPROBE.COM");  // the current directory comes first
  ASSERT_EQ(DosWriteStub("C:\\JOB\\DOSPROBE.EXE", "dosprobe"), 0);
  EXPECT_EQ(DosFindProgram("dosprobe", &full), 0);
  EXPECT_EQ(full, "C:\\JOB\\DOSPROBE.EXE");  // .EXE before .COM
  ASSERT_EQ(DosChdir("\\"), 0);
  EXPECT_EQ(DosFindProgram("dosprobe", &full), 0);
  EXPECT_EQ(full, "C:\\NK\\DOSPROBE.EXE");  // from PATH
  EXPECT_EQ(DosFindProgram("\\NK\\NOSUCH", &full), 2);
  std::string host;
  ASSERT_EQ(DosProgramHost("C:\\NK\\DOSPROBE.EXE", &host), 0);
  EXPECT_EQ(host, MachineHostBinDir() + "/dosprobe");
  ASSERT_EQ(DosWriteStub("C:\\JOB\\EVIL.EXE", "../../bin/sh"), 0);
  EXPECT_EQ(DosProgramHost("C:\\JOB\\EVIL.EXE", &host), 0x0B);
}

}  // namespace
