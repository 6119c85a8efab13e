// Failures that programs must see: read and write faults reach INT 24h,
// fault injection set in machine.ini for one program of a chain, a full disk
// under COMMAND and nkmachine, and the DOS gate that a hook of INT 21h sees
// every call through; file times from the machine's clock.
#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/dos/dos_exec.h"
#include "platform/dos/dos_faults.h"
#include "platform/dos/dos_files.h"
#include "platform/machine/cpu.h"
#include "platform/machine/machine.h"
#include "tests/machine/program_runs.h"
#include "tests/support/test_machine.h"

namespace {

struct Crit {
  std::vector<uint16_t> calls;  // AH << 8 | DI of each
  int retries = 0;              // answers retry this many times, then fail
};

void CritHandler(Regs& r, void* ctx) {
  Crit* c = static_cast<Crit*>(ctx);
  c->calls.push_back(uint16_t((r.ah() << 8) | (r.di & 0xFF)));
  r.set_al(c->retries-- > 0 ? 1 : 3);
}

TEST(CriticalErrors, ReadAndWriteFaultsAskInt24) {
  TestMachine m;
  uint16_t h, done;
  ASSERT_EQ(DosCreate("C:\\F.DAT", 0, &h), 0);
  Crit crit;
  FarPtr old = GetVector(0x24);
  SetVector(0x24, ThunkLocal(CritHandler, &crit));
  struct Case {
    DosFaultKind kind;
    int retries;
    uint16_t call;  // AH (disk, write bit) and DI (the error)
    int rc;
  } cases[] = {
      {kDosFaultWrite, 0, 0x3F0A, 0x1D},
      {kDosFaultWrite, 2, 0x3F0A, 0x1D},  // retried, still failing
      {kDosFaultRead, 0, 0x3E0B, 0x1E},
  };
  for (const Case& c : cases) {
    crit = Crit{};
    crit.retries = c.retries;
    DosFaultSet(c.kind, 0);
    char buf[4] = "abc";
    int rc = c.kind == kDosFaultWrite ? DosWrite(h, buf, 3, &done) : DosRead(h, buf, 3, &done);
    DosFaultClear();
    EXPECT_EQ(rc, c.rc);
    ASSERT_EQ(crit.calls.size(), size_t(c.retries + 1));
    for (uint16_t call : crit.calls) EXPECT_EQ(call, c.call);
  }
  SetVector(0x24, old);
  DosClose(h);
}

// [faults] reaches the one program it names, in a chain COMMAND starts.
TEST(Faults, MachineSettingsArmAProgramOfAChain) {
  TestMachine m(IniTextSet(TestMachine::DefaultIniText(), "faults", "dosprobe.alloc", "0"), false);
  // COMMAND, not armed, makes the program's memory; the program's own
  // allocation fails with "not enough memory".
  ProgramRun p(m.dir(), "nkmachine", {"run", "COMMAND", "/C", "DOSPROBE", "alloc"});
  EXPECT_EQ(p.Wait(), 0) << p.out();
  std::string notes = m.Read("c/NOTES.TXT");
  EXPECT_NE(notes.find("alloc=error-8"), std::string::npos) << notes;
  ProgramRun q(m.dir(), "nkmachine", {"run", "COMMAND", "/C", "ECHO", "fine"});
  EXPECT_EQ(q.Wait(), 0) << q.out();
}

// A full disk is a failure with no partial file, for COMMAND's redirection
// and for nkmachine import.
TEST(Faults, AFullDiskFailsWithoutAPartialFile) {
  std::string ini = IniTextSet(TestMachine::DefaultIniText(), "faults", "command.disk_full", "0");
  ini = IniTextSet(ini, "faults", "nkmachine.disk_full", "0");
  ini = IniTextSet(ini, "faults", "qvfmake.disk_full", "5");
  TestMachine m(ini, false);
  ProgramRun echo(m.dir(), "nkmachine", {"run", "COMMAND", "/C", "ECHO x > C:\\OUT.TXT"});
  EXPECT_EQ(echo.Wait(), 1) << echo.out();
  EXPECT_NE(echo.out().find("Insufficient disk space"), std::string::npos) << echo.out();
  EXPECT_FALSE(HostFileExists(m.Path("c/OUT.TXT")));
  std::ofstream(m.Path("in.txt")) << std::string(5000, 'x');
  ProgramRun import(m.dir(), "nkmachine", {"import", m.Path("in.txt"), "C:\\IN.TXT"});
  EXPECT_EQ(import.Wait(), 1) << import.out();
  EXPECT_FALSE(HostFileExists(m.Path("c/IN.TXT")));
  // Some writes of a media file go through, then the disk is full.
  ProgramRun make(m.dir(), "qvfmake", {"C:\\X", "--frames", "3", "--stream", "video:1000"});
  EXPECT_EQ(make.Wait(), 1) << make.out();
  EXPECT_FALSE(HostFileExists(m.Path("c/X.QVF")));
}

// A program that hooks INT 21h sees the platform library's calls too.
TEST(DosGate, AHookOfInt21SeesEveryLibraryCall) {
  TestMachine m;
  static int calls;
  static FarPtr previous;
  calls = 0;
  FarPtr hook = ThunkLocalHook(
      0x21,
      [](Regs& r, void*) {
        ++calls;
        CallFar(previous, r);
      },
      nullptr, &previous);
  uint16_t h, done;
  ASSERT_EQ(DosCreate("C:\\G.TXT", 0, &h), 0);
  ASSERT_EQ(DosWrite(h, "gate", 4, &done), 0);
  ASSERT_EQ(DosClose(h), 0);
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(m.Read("c/G.TXT"), "gate");
  Regs r;
  r.ax = 0x1900;
  Int86(0x21, r);
  EXPECT_EQ(calls, 4) << "and the register calls";
  SetVector(0x21, previous);
  ThunkFreeLocal(hook);
  ASSERT_EQ(DosDelete("C:\\G.TXT"), 0);
  EXPECT_EQ(calls, 4);
}

// Files get the machine's date and time on host drives: DOS sees them and
// DIR lists them, the host's modification time holds them (as UTC).
TEST(FileTimes, HostDrivesTakeTheMachinesClock) {
  TestMachine m(IniTextSet(TestMachine::DefaultIniText(), "machine", "start", "2001-09-10 14:30:00"));
  uint16_t h, done, time, date;
  ASSERT_EQ(DosCreate("C:\\STAMP.TXT", 0, &h), 0);
  DosWrite(h, "x", 1, &done);
  ASSERT_EQ(DosGetFileTime(h, &time, &date), 0);
  DosClose(h);
  EXPECT_EQ(date, ((2001 - 1980) << 9) | (9 << 5) | 10);
  EXPECT_EQ(time >> 5, (14 << 6) | 30);
  struct stat st;
  ASSERT_EQ(stat(m.Path("c/STAMP.TXT").c_str(), &st), 0);
  struct tm tm {};
  gmtime_r(&st.st_mtime, &tm);
  EXPECT_EQ(tm.tm_year + 1900, 2001);
  EXPECT_EQ(tm.tm_hour, 14);
  MachineDetach();
  ProgramRun dir(m.dir(), "nkmachine", {"run", "COMMAND", "/C", "DIR", "C:\\STAMP.TXT"});
  EXPECT_EQ(dir.Wait(), 0);
  EXPECT_NE(dir.out().find("STAMP    TXT         1 09-10-01   2:30p"), std::string::npos) << dir.out();
  EXPECT_NE(dir.out().find(" Directory of C:\\"), std::string::npos) << dir.out();
}

}  // namespace
