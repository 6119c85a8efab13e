// Files, handles, directories and finds on a host-directory drive, over a
// small fixture tree; the text rule of the stream layer; fault injection and
// the critical-error path.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/dos/dos_crit.h"
#include "platform/dos/dos_drive.h"
#include "platform/dos/dos_exec.h"
#include "platform/dos/dos_faults.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/dos_memory.h"
#include "platform/dos/dos_process.h"
#include "platform/dos/dos_stdio.h"
#include "platform/machine/cpu.h"
#include "tests/support/test_machine.h"

namespace {

class DosFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    DosFaultClear();
    // C:\JOB holds tables in mixed case, an UNDO directory, and host names
    // that do not fit 8.3.
    MakeDir("c/JOB");
    MakeDir("c/JOB/UNDO");
    MakeDir("c/JOB/data");
    Host("c/JOB/scenes.dbf", "scenes");
    Host("c/JOB/REEL002.DBF", "two");
    Host("c/JOB/reel001.dbf", "one");
    Host("c/JOB/Long File Name.dbf", "x");
    Host("c/JOB/toolongname.dbf", "x");
    Host("c/JOB/UNDO/UNDO12", "12");
    Host("c/JOB/UNDO/UNDO1", "1");
    Host("c/JOB/UNDO/UNDO123", "123");
    Host("c/JOB/UNDO/UNDO", "0");
    Host("c/JOB/UNDO/UNDO1.TXT", "t");
  }
  void TearDown() override { DosFaultClear(); }

  void MakeDir(const std::string& rel) { mkdir(m_.Path(rel).c_str(), 0777); }
  void Host(const std::string& rel, const std::string& text) {
    std::ofstream(m_.Path(rel), std::ios::binary) << text;
  }
  std::string ReadDos(const char* path) {
    uint16_t h;
    if (DosOpen(path, 0, &h) != 0) return "<missing>";
    std::string s;
    char buf[256];
    uint16_t n;
    while (DosRead(h, buf, sizeof buf, &n) == 0 && n > 0) s.append(buf, n);
    DosClose(h);
    return s;
  }
  void WriteDos(const char* path, const std::string& text) {
    uint16_t h, n;
    ASSERT_EQ(DosCreate(path, 0, &h), 0) << path;
    ASSERT_EQ(DosWrite(h, text.data(), uint16_t(text.size()), &n), 0);
    ASSERT_EQ(DosClose(h), 0);
  }
  std::vector<std::string> Find(const char* pattern, uint16_t attr, int* first_rc = nullptr) {
    std::vector<std::string> names;
    DosDta dta;
    int rc = DosFindFirst(pattern, attr, &dta);
    if (first_rc) *first_rc = rc;
    while (rc == 0) {
      names.push_back(reinterpret_cast<const char*>(dta.bytes + 30));
      rc = DosFindNext(&dta);
    }
    return names;
  }

  TestMachine m_;
};

TEST_F(DosFiles, NamesResolveCaseInsensitivelyAndLongHostNamesStayInvisible) {
  struct Case {
    const char* path;
    int rc;
    const char* content;
  } cases[] = {
      {"C:\\JOB\\SCENES.DBF", 0, "scenes"},
      {"c:\\job\\Scenes.Dbf", 0, "scenes"},
      {"C:/JOB/REEL001.DBF", 0, "one"},
      {"C:\\JOB\\UNDO\\..\\REEL002.DBF", 0, "two"},
      {"C:\\JOB\\TOOLONGNAME.DBF", 2, nullptr},  // cut to TOOLONGN.DBF: not there
      {"C:\\JOB\\LONG FILE NAME.DBF", 3, nullptr},
      {"C:\\NOSUCH\\A.DBF", 3, nullptr},
      {"Q:\\A.DBF", 0x0F, nullptr},
      {"C:\\JOB", 5, nullptr},  // a directory is not a file
  };
  for (const Case& c : cases) {
    uint16_t h;
    int rc = DosOpen(c.path, 0, &h);
    EXPECT_EQ(rc, c.rc) << c.path;
    if (rc == 0) {
      DosClose(h);
      EXPECT_EQ(ReadDos(c.path), c.content) << c.path;
    }
  }
  // Created names are upper case on the host; relative names follow CD.
  ASSERT_EQ(DosChdir("C:\\job"), 0);
  WriteDos("new.txt", "n");
  EXPECT_EQ(m_.Read("c/JOB/NEW.TXT"), "n");
  char cwd[64];
  ASSERT_EQ(DosGetCwd(0, cwd), 0);
  EXPECT_STREQ(cwd, "JOB");
  EXPECT_EQ(ReadDos("undo\\undo1"), "1");
  EXPECT_EQ(DosChdir("C:\\JOB\\SCENES.DBF"), 3);
}

TEST_F(DosFiles, FindKeepsOneOrderAndFiltersByAttribute) {
  struct Case {
    const char* pattern;
    uint16_t attr;
    std::vector<std::string> names;
  } cases[] = {
      {"C:\\JOB\\*.*", 0, {"REEL001.DBF", "REEL002.DBF", "SCENES.DBF"}},
      {"C:\\JOB\\*.*", 0x10, {".", "..", "DATA", "REEL001.DBF", "REEL002.DBF", "SCENES.DBF", "UNDO"}},
      {"C:\\JOB\\REEL???.DBF", 0, {"REEL001.DBF", "REEL002.DBF"}},
      {"C:\\JOB\\UNDO\\UNDO??", 0, {"UNDO", "UNDO1", "UNDO12"}},
      {"C:\\JOB\\UNDO\\*", 0, {"UNDO", "UNDO1", "UNDO12", "UNDO123"}},
      {"C:\\JOB\\UNDO\\UNDO1.*", 0, {"UNDO1", "UNDO1.TXT"}},
      {"C:\\JOB\\*.NDX", 0, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Find(c.pattern, c.attr), c.names) << c.pattern;
  int rc;
  Find("C:\\JOB\\*.NDX", 0, &rc);
  EXPECT_EQ(rc, 0x12);
  Find("C:\\NOSUCH\\*.*", 0, &rc);
  EXPECT_EQ(rc, 3);
  // Deleting what was found while the find goes on skips nothing.
  std::vector<std::string> deleted;
  DosDta walk;
  for (int r = DosFindFirst("C:\\JOB\\UNDO\\UNDO*", 0, &walk); r == 0; r = DosFindNext(&walk)) {
    std::string name = reinterpret_cast<const char*>(walk.bytes + 30);
    deleted.push_back(name);
    EXPECT_EQ(DosDelete(("C:\\JOB\\UNDO\\" + name).c_str()), 0);
  }
  EXPECT_EQ(deleted, (std::vector<std::string>{"UNDO", "UNDO1", "UNDO12", "UNDO123"}));
  // The record's layout: attribute, size and name where programs read them.
  DosDta dta;
  ASSERT_EQ(DosFindFirst("C:\\JOB\\SCENES.DBF", 0, &dta), 0);
  EXPECT_EQ(dta.bytes[21], 0x20);
  EXPECT_EQ(Get32(dta.bytes + 26), 6u);
  EXPECT_STREQ(reinterpret_cast<const char*>(dta.bytes + 30), "SCENES.DBF");
}

TEST_F(DosFiles, FcbRenameRules) {
  ASSERT_EQ(DosChdir("C:\\JOB"), 0);
  WriteDos("DESTTAPE.$$$", "new list");
  WriteDos("DESTTAPE.NOS", "old list");
  struct Case {
    uint8_t drive;
    const char* from;
    const char* to;
    int rc;
  } cases[] = {
      {0, "DESTTAPE$$$", "DESTTAPENOS", 5},   // the target exists
      {0, "NOSUCH  DBF", "OTHER   DBF", 2},   // no source
      {1, "DESTTAPE$$$", "X          ", 2},   // A: has its own directory
  };
  for (const Case& c : cases) EXPECT_EQ(DosFcbRename(c.drive, c.from, c.to), c.rc) << c.from;
  ASSERT_EQ(DosDelete("DESTTAPE.NOS"), 0);
  EXPECT_EQ(DosFcbRename(3, "DESTTAPE$$$", "DESTTAPENOS"), 0);
  EXPECT_EQ(ReadDos("DESTTAPE.NOS"), "new list");
  EXPECT_EQ(ReadDos("DESTTAPE.$$$"), "<missing>");
  // '?' in the target keeps the source's character: the lift's mix exchange.
  WriteDos("AUD1LIFT.MIX", "a");
  EXPECT_EQ(DosFcbRename(0, "AUD1LIFTMIX", "AUDXLIFTMIX"), 0);
  EXPECT_EQ(DosFcbRename(0, "REEL00? DBF", "REEL00? BAK"), 0);
  EXPECT_EQ(Find("REEL*.*", 0), (std::vector<std::string>{"REEL001.BAK", "REEL002.BAK"}));
  EXPECT_EQ(ReadDos("AUDXLIFT.MIX"), "a");
}

TEST_F(DosFiles, HandleTableHoldsTwentyAndClosingFreesASlot) {
  std::vector<uint16_t> handles;
  uint16_t h;
  int rc;
  while ((rc = DosOpen("C:\\JOB\\SCENES.DBF", 0, &h)) == 0) handles.push_back(h);
  EXPECT_EQ(rc, 4);
  EXPECT_EQ(handles.size(), 15u);  // 0-4 are the standard handles
  EXPECT_EQ(handles.front(), 5);
  EXPECT_EQ(DosCreate("C:\\JOB\\X.TMP", 0, &h), 4);
  EXPECT_EQ(DosDup(5, &h), 4);
  ASSERT_EQ(DosClose(handles[3]), 0);
  EXPECT_EQ(DosClose(handles[3]), 6);
  ASSERT_EQ(DosOpen("C:\\JOB\\REEL001.DBF", 0, &h), 0);
  EXPECT_EQ(h, handles[3]);
  for (uint16_t x : handles) DosClose(x);
  // A duplicate survives the close of the original and shares its position.
  ASSERT_EQ(DosOpen("C:\\JOB\\REEL002.DBF", 0, &h), 0);
  uint16_t d;
  ASSERT_EQ(DosDup(h, &d), 0);
  char c;
  uint16_t n;
  ASSERT_EQ(DosRead(h, &c, 1, &n), 0);
  ASSERT_EQ(DosClose(h), 0);
  ASSERT_EQ(DosRead(d, &c, 1, &n), 0);
  EXPECT_EQ(c, 'w');
  std::string why;
  EXPECT_TRUE(DosHandlesCheck(&why)) << why;
  DosOpenFile* e = DosSft(DosHandleSft(d));
  e->refs = uint16_t(e->refs + 1);  // a reference nobody holds
  EXPECT_FALSE(DosHandlesCheck(&why));
  e->refs = uint16_t(e->refs - 1);
  DosClose(d);
  EXPECT_TRUE(DosHandlesCheck(&why)) << why;
  EXPECT_EQ(DosRead(77, &c, 1, &n), 6);
}

TEST_F(DosFiles, CreateOpenSeekAndErrors) {
  uint16_t h, n;
  uint32_t pos;
  ASSERT_EQ(DosCreateNew("C:\\JOB\\A.DAT", 0, &h), 0);
  ASSERT_EQ(DosWrite(h, "0123456789", 10, &n), 0);
  ASSERT_EQ(DosSeek(h, 4, 0, &pos), 0);
  ASSERT_EQ(DosWrite(h, nullptr, 0, &n), 0);  // 0 bytes truncates here
  ASSERT_EQ(DosSeek(h, -2, 2, &pos), 0);
  EXPECT_EQ(pos, 2u);
  char buf[8];
  ASSERT_EQ(DosRead(h, buf, 8, &n), 0);
  EXPECT_EQ(n, 2);  // short at the end
  EXPECT_EQ(std::string(buf, n), "23");
  DosClose(h);
  EXPECT_EQ(DosCreateNew("C:\\JOB\\A.DAT", 0, &h), 0x50);
  ASSERT_EQ(DosOpen("C:\\JOB\\A.DAT", 0, &h), 0);
  EXPECT_EQ(DosWrite(h, "x", 1, &n), 5);  // opened for reading
  DosClose(h);
  ASSERT_EQ(DosSetAttr("C:\\JOB\\A.DAT", kDosAttrReadOnly), 0);
  uint16_t attr;
  ASSERT_EQ(DosGetAttr("C:\\JOB\\A.DAT", &attr), 0);
  EXPECT_TRUE(attr & kDosAttrReadOnly);
  EXPECT_EQ(DosOpen("C:\\JOB\\A.DAT", 2, &h), 5);
  EXPECT_EQ(DosDelete("C:\\JOB\\A.DAT"), 5);
  ASSERT_EQ(DosSetAttr("C:\\JOB\\A.DAT", 0), 0);
  EXPECT_EQ(DosRename("C:\\JOB\\A.DAT", "C:\\JOB\\SCENES.DBF"), 5);
  EXPECT_EQ(DosRename("C:\\JOB\\A.DAT", "A:\\A.DAT"), 0x11);
  EXPECT_EQ(DosRename("C:\\JOB\\A.DAT", "C:\\JOB\\DATA\\B.DAT"), 0);
  EXPECT_EQ(ReadDos("C:\\JOB\\DATA\\B.DAT"), "0123");
  EXPECT_EQ(DosDelete("C:\\JOB\\DATA\\B.DAT"), 0);
  EXPECT_EQ(DosDelete("C:\\JOB\\DATA\\B.DAT"), 2);
  // Directories: the current one cannot go, a full one neither.
  ASSERT_EQ(DosMkdir("C:\\JOB\\NEW"), 0);
  EXPECT_EQ(DosMkdir("C:\\JOB\\NEW"), 5);
  EXPECT_EQ(DosMkdir("C:\\NOSUCH\\NEW"), 3);
  ASSERT_EQ(DosChdir("C:\\JOB\\NEW"), 0);
  EXPECT_EQ(DosRmdir("C:\\JOB\\NEW"), 0x10);
  ASSERT_EQ(DosChdir("\\"), 0);
  EXPECT_EQ(DosRmdir("C:\\JOB\\UNDO"), 5);
  EXPECT_EQ(DosRmdir("C:\\JOB\\NEW"), 0);
  // Devices open by name anywhere; a Linux-looking path stays a DOS path.
  ASSERT_EQ(DosOpen("C:\\JOB\\NUL.TXT", 1, &h), 0);
  EXPECT_EQ(DosWrite(h, "gone", 4, &n), 0);
  EXPECT_EQ(n, 4);
  DosClose(h);
  EXPECT_EQ(DosOpen("/dev/CD1", 2, &h), 3);
}

TEST_F(DosFiles, DrivesAndFreeSpace) {
  uint8_t logical;
  EXPECT_EQ(DosGetDrive(), 2);
  EXPECT_EQ(DosSetDrive(25, &logical), 0x0F);  // Z: does not exist: C: stays
  EXPECT_EQ(DosGetDrive(), 2);
  EXPECT_EQ(logical, 5);
  EXPECT_EQ(DosSetDrive(0, &logical), 0);
  EXPECT_EQ(DosGetDrive(), 0);
  WriteDos("FLOPPY.TXT", "f");
  EXPECT_EQ(m_.Read("a/FLOPPY.TXT"), "f");
  DosSetDrive(2, &logical);
  uint16_t spc, fc, bps, tc;
  DosSetFreeSpaceOverride(2, 300 * 1024);
  ASSERT_EQ(DosFreeSpace(0, &spc, &fc, &bps, &tc), 0);
  EXPECT_EQ(uint32_t(spc) * bps * fc, 9u * 32768);  // whole clusters of 300 KB
  EXPECT_EQ(DosFreeSpace(26, &spc, &fc, &bps, &tc), 0x0F);
}

TEST_F(DosFiles, TextRuleCrLfWrittenCrLfOrLfReadCtrlZEnds) {
  DosFile* f = DosFopen("C:\\JOB\\T.TXT", "w");
  ASSERT_NE(f, nullptr);
  DosFputs("one\ntwo\n", f);
  DosFprintf(f, "%03d\n", 7);
  ASSERT_EQ(DosFclose(f), 0);
  EXPECT_EQ(m_.Read("c/JOB/T.TXT"), "one\r\ntwo\r\n007\r\n");
  Host("c/JOB/MIXED.TXT", std::string("a\r\nb\nc\r\x1A" "after\n", 14));
  struct Case {
    const char* mode;
    std::vector<std::string> lines;
  } cases[] = {
      {"r", {"a\n", "b\n", "c\r"}},  // a lone CR stays; Ctrl-Z ends the file
      {"rb", {"a\r\n", "b\n", std::string("c\r\x1A" "after\n", 9)}},
  };
  for (const Case& c : cases) {
    f = DosFopen("C:\\JOB\\MIXED.TXT", c.mode);
    ASSERT_NE(f, nullptr);
    std::vector<std::string> lines;
    char buf[64];
    while (DosFgets(buf, sizeof buf, f)) lines.emplace_back(buf, std::strlen(buf));
    EXPECT_TRUE(DosFeof(f));
    EXPECT_EQ(lines, c.lines) << c.mode;
    DosFclose(f);
  }
  // "a" appends; "r+b" reads and writes in place; ftell counts raw bytes.
  f = DosFopen("C:\\JOB\\T.TXT", "a");
  DosFputs("end\n", f);
  DosFclose(f);
  f = DosFopen("C:\\JOB\\T.TXT", "r+b");
  char buf[8];
  ASSERT_EQ(DosFread(buf, 1, 5, f), 5u);
  EXPECT_EQ(DosFtell(f), 5);
  DosFwrite("TWO", 1, 3, f);
  DosFseek(f, 0, 0);
  ASSERT_EQ(DosFread(buf, 1, 8, f), 8u);
  EXPECT_EQ(std::string(buf, 8), "one\r\nTWO");
  DosFclose(f);
  EXPECT_EQ(m_.Read("c/JOB/T.TXT"), "one\r\nTWO\r\n007\r\nend\r\n");
  EXPECT_EQ(DosFopen("C:\\JOB\\NONE.TXT", "r"), nullptr);
  EXPECT_EQ(DosFlastError(), 2);
}

TEST_F(DosFiles, InjectedFaults) {
  uint16_t h, n;
  ASSERT_EQ(DosCreate("C:\\JOB\\F.DAT", 0, &h), 0);
  DosFaultSet(kDosFaultDiskFull, 1);
  EXPECT_EQ(DosWrite(h, "ab", 2, &n), 0);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(DosWrite(h, "cd", 2, &n), 0);
  EXPECT_EQ(n, 0);  // short: the disk is full
  DosFaultClear();
  DosFaultSet(kDosFaultWrite, 0);
  EXPECT_EQ(DosWrite(h, "cd", 2, &n), 0x1D);
  DosFaultClear();
  DosClose(h);
  DosFaultSet(kDosFaultRead, 0);
  ASSERT_EQ(DosOpen("C:\\JOB\\F.DAT", 0, &h), 0);
  char buf[4];
  EXPECT_EQ(DosRead(h, buf, 4, &n), 0x1E);
  DosFaultClear();
  DosClose(h);
  DosFile* f = DosFopen("C:\\JOB\\G.TXT", "w");
  DosFaultSet(kDosFaultDiskFull, 0);
  EXPECT_EQ(DosFputs("x\n", f), -1);
  EXPECT_TRUE(DosFerror(f));
  EXPECT_EQ(DosFclose(f), -1);
  DosFaultClear();
  uint16_t seg, largest;
  DosFaultSet(kDosFaultAlloc, 1);
  EXPECT_EQ(DosAllocMem(16, 0x100, &seg, &largest), 0);
  EXPECT_EQ(DosAllocMem(16, 0x100, &seg, &largest), 8);
  EXPECT_GT(largest, 16);
  DosFaultClear();
  DosFaultSet(kDosFaultNotReady, 0);
  EXPECT_EQ(DosOpen("C:\\JOB\\F.DAT", 0, &h), 0x15);
  DosFaultClear();
}

// The critical-error path: a handler sees the drive and the code, and its
// answer decides; every answer but retry fails the call.
struct CritLog {
  int calls = 0;
  uint8_t ah = 0, al = 0, code = 0;
  uint8_t answer = kDosCritFail;
  int make_ready_after = -1;  // retry: the drive becomes ready after n calls
};

void CritHandler(Regs& r, void* ctx) {
  CritLog* log = static_cast<CritLog*>(ctx);
  ++log->calls;
  log->ah = r.ah();
  log->al = r.al();
  log->code = uint8_t(r.di);
  if (log->calls == log->make_ready_after) DosSetDriveReady(0, true);
  r.set_al(log->answer);
}

TEST_F(DosFiles, NotReadyFloppyRaisesTheCriticalError) {
  DosSetDriveReady(0, false);
  uint16_t h;
  EXPECT_EQ(DosOpen("A:\\X.DBF", 0, &h), 0x15);  // default handler: fail, no prompt
  struct Case {
    uint8_t answer;
    int make_ready_after;
    int rc;
    int calls;
  } cases[] = {
      {kDosCritIgnore, -1, 0x15, 1},
      {kDosCritFail, -1, 0x15, 1},
      {kDosCritAbort, -1, 0x15, 1},
      {kDosCritRetry, 2, 0, 2},  // ready on the second try: the call works
  };
  FarPtr old = GetVector(0x24);
  for (const Case& c : cases) {
    DosSetDriveReady(0, false);
    CritLog log;
    log.answer = c.answer;
    log.make_ready_after = c.make_ready_after;
    FarPtr thunk = ThunkLocal(CritHandler, &log);
    SetVector(0x24, thunk);
    int rc = DosCreate("A:\\X.DBF", 0, &h);
    EXPECT_EQ(rc, c.rc) << int(c.answer);
    if (rc == 0) DosClose(h);
    EXPECT_EQ(log.calls, c.calls);
    EXPECT_EQ(log.al, 0);              // drive A:
    EXPECT_EQ(log.ah & 0x80, 0);       // a disk error
    EXPECT_EQ(log.ah & 0x01, 1);       // while writing
    EXPECT_EQ(log.code, kDosCritNotReady);
    SetVector(0x24, old);
    ThunkFreeLocal(thunk);
  }
  // A handler that always retries cannot hang the machine.
  DosSetDriveReady(0, false);
  CritLog log;
  log.answer = kDosCritRetry;
  FarPtr thunk = ThunkLocal(CritHandler, &log);
  SetVector(0x24, thunk);
  std::vector<std::string> names = Find("A:\\*.*", 0);
  EXPECT_TRUE(names.empty());
  EXPECT_GT(log.calls, 1);
  SetVector(0x24, old);
  ThunkFreeLocal(thunk);
}

// A program's handler and a child's call: the child's call fails, and the
// handler hears of the error when the child has returned (the shell's job
// removal runs its batch through COMMAND with its handler installed).
TEST_F(DosFiles, CriticalErrorInAChildReachesTheWaitingProgramsHandler) {
  DosSetDriveReady(0, false);
  CritLog log;
  log.answer = kDosCritIgnore;
  FarPtr old = GetVector(0x24);
  FarPtr thunk = ThunkLocal(CritHandler, &log);
  SetVector(0x24, thunk);
  EXPECT_EQ(DosSpawn(kDosExecWait, "COMMAND", {"COMMAND", "/C", "DEL A:\\JOB\\*.* > NUL"}), 1);
  EXPECT_EQ(log.calls, 1);
  EXPECT_EQ(log.al, 0);
  EXPECT_EQ(log.code, kDosCritNotReady);
  EXPECT_EQ(GetVector(0x24), thunk);  // still this program's handler
  log = CritLog{};
  EXPECT_EQ(DosSpawn(kDosExecWait, "COMMAND", {"COMMAND", "/C", "ECHO fine > NUL"}), 0);
  EXPECT_EQ(log.calls, 0);  // nothing to tell after a clean child
  SetVector(0x24, old);
  ThunkFreeLocal(thunk);
}

TEST_F(DosFiles, MemoryBlocksOnTheMcbChain) {
  uint16_t a, b, c, largest;
  ASSERT_EQ(DosAllocMem(0x100, 0x200, &a, &largest), 0);
  ASSERT_EQ(DosAllocMem(0x100, 0x200, &b, &largest), 0);
  ASSERT_EQ(DosAllocMem(0x100, 0x200, &c, &largest), 0);
  EXPECT_EQ(b, a + 0x101);
  EXPECT_EQ(DosAllocMem(0xFFFF, 0x200, &a, &largest), 8);
  uint16_t all = largest;
  ASSERT_EQ(DosFreeMem(b), 0);
  EXPECT_EQ(DosFreeMem(b), 9);
  EXPECT_EQ(DosResizeMem(a, 0x201, &largest), 0);   // grows into the freed block
  EXPECT_EQ(DosResizeMem(a, 0x300, &largest), 8);
  EXPECT_EQ(largest, 0x201);
  EXPECT_EQ(DosResizeMem(a, 0x10, &largest), 0);
  EXPECT_TRUE(DosMcbCheck());
  DosFreeOwnedBy(0x200);
  EXPECT_TRUE(DosMcbCheck());
  ASSERT_EQ(DosAllocMem(0xFFFF, 0x200, &a, &largest), 8);
  EXPECT_EQ(largest, all + 3 * 0x101);
}

}  // namespace
