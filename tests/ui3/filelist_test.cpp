// File lists over a fixture job spread across drives C: to E:: plain and
// numbered entries, the search of every drive, the EDL kinds of the job's
// EDL list, and the builders' failures.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/dos/dos_faults.h"
#include "platform/dos/dos_files.h"
#include "platform/machine/ini.h"
#include "tests/support/test_machine.h"
#include "ui/mn_filelist.h"
#include "ui/tk_error.h"

namespace {

// Adds drives D: and E: to the default ini text, backed by the folders d and e that the tests
// fill.
std::string ThreeDrives() {
  std::string ini = TestMachine::DefaultIniText();
  ini = IniTextSet(ini, "dos", "drive_d", "host:d");
  return IniTextSet(ini, "dos", "drive_e", "host:e");
}

class FileLists : public ::testing::Test {
 protected:
  FileLists() : m_(ThreeDrives()) {}
  // `rel` needs a folder part: with no slash, rfind gives npos and the whole name would become a
  // directory. Only one level is made, and an existing folder just makes mkdir fail, which is
  // ignored.
  void Put(const std::string& rel, const std::string& bytes = "x") {
    std::string dir = m_.Path(rel.substr(0, rel.rfind('/')));
    mkdir(dir.c_str(), 0777);
    std::ofstream(m_.Path(rel), std::ios::binary) << bytes;
  }
  std::vector<std::string> Entries(const MnFileList& l) {
    std::vector<std::string> v;
    for (int i = 0; i < l.count; ++i) v.push_back(l.entries[i]);
    // A built list ends with a null pointer after its last entry, so call this only where
    // `entries` is not null.
    EXPECT_EQ(l.entries[l.count], nullptr);
    return v;
  }
  TestMachine m_;
};

const char* Label(int16_t n) {
  switch (n) {
    case 42: return "Final";
    case 7: return "Rough cut";
    default: return "";
  }
}

TEST_F(FileLists, PlainAndNumberedEntriesFromOneDriveOrAll) {
  mkdir(m_.Path("d").c_str(), 0777);
  mkdir(m_.Path("e").c_str(), 0777);
  Put("c/reel042.dbf");
  Put("c/reel007.dbf");
  Put("d/reel003.dbf");
  Put("e/reel100.dbf");
  Put("c/notes.txt");
  MnSetLabelHook(Label);
  MnFileList l;
  ASSERT_EQ(MnBuildFileList(&l, "C:\\REEL???.DBF", 1), 0);
  EXPECT_EQ(Entries(l), (std::vector<std::string>{"REEL007.DBF", "REEL042.DBF"}));
  MnFreeFileList(&l);
  EXPECT_EQ(l.entries, nullptr);
  ASSERT_EQ(MnBuildNumberedList(&l, "*:\\REEL???.DBF", 1), 0);
  // One order runs across the drives: 003 comes from D:, 007 and 042 from C:, 100 from E:. An
  // empty label still leaves the space after the number.
  EXPECT_EQ(Entries(l), (std::vector<std::string>{"003 ", "007 Rough cut", "042 Final", "100 "}));
  EXPECT_STREQ(l.pattern, "*:\\REEL???.DBF");
  MnFreeFileList(&l);
  // No match returns 1, unlike the -1 of a failed allocation, and the empty list can still be
  // freed.
  EXPECT_EQ(MnBuildFileList(&l, "C:\\*.QVF", 1), 1);
  EXPECT_EQ(l.count, 0);
  EXPECT_EQ(l.entries, nullptr);
  MnFreeFileList(&l);
  // Long labels are cut to the entry's 35 characters.
  MnSetLabelHook([](int16_t) { return "A label far longer than any entry can hold"; });
  ASSERT_EQ(MnBuildNumberedList(&l, "C:\\REEL042.DBF", 0), 0);
  // The number and its space take 4 characters, so 31 of the label remain.
  EXPECT_EQ(std::string(l.entries[0]).size(), 35u);
  MnFreeFileList(&l);
  MnSetLabelHook(nullptr);
}

TEST_F(FileLists, EdlKindsFollowTheJobsEdlList) {
  for (const char* n : {"001", "002", "003", "004"}) Put(std::string("c/reel") + n + ".dbf");
  MnFileList l;
  // Without an EDL list nothing is offered.
  ASSERT_EQ(MnBuildDestTapeList(&l, "REEL???.DBF", 0), 0);
  EXPECT_EQ(l.count, 0);
  MnFreeFileList(&l);
  Put("c/desttape.nos", "001 D\r\n002 S\r\n003  \r\n");
  struct Case {
    int kind;
    std::vector<std::string> entries;
  } cases[] = {
      {1, {"001 ", "002 ", "004 "}},  // 'D' and 'S' lines, and 004 without a line
      {0, {"003 ", "004 "}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(MnBuildDestTapeList(&l, "REEL???.DBF", c.kind), 0);
    EXPECT_EQ(Entries(l), c.entries) << c.kind;
    MnFreeFileList(&l);
  }
  struct Match {
    int16_t number;
    int kind, matches;
  } matches[] = {{1, 1, 1}, {1, 0, 0}, {3, 0, 1}, {3, 1, 0}, {9, 0, 1}, {9, 1, 1}};
  // Number 9 has no line in the list, so it matches both kinds, as 004 did above; 1 is a 'D' line
  // and 3 a blank one.
  for (const Match& m : matches) EXPECT_EQ(MnDestTapeMatches(m.number, m.kind), m.matches) << m.number;
}

TEST_F(FileLists, NoMemoryLeavesAnEmptyList) {
  Put("c/reel001.dbf");
  Put("c/reel002.dbf");
  MnFileList l;
  DosFaultSet(kDosFaultAlloc, 1);
  // Zeroed first so that the 0x701 below can only come from this build.
  TkSetLastError(0);
  EXPECT_EQ(MnBuildFileList(&l, "C:\\REEL*.DBF", 1), -1);
  EXPECT_EQ(TkGetLastError(), 0x701);
  EXPECT_EQ(l.count, 0);
  EXPECT_EQ(l.entries, nullptr);
  // The checks above are EXPECTs, so a failed one still reaches this line and the fault does not
  // stay set.
  DosFaultClear();
}

}  // namespace
