// The job batch stand-ins and edlcat, run as programs on a machine.
#include <gtest/gtest.h>

#include <memory>
#include <unistd.h>
#include <vector>

#include "edl/edl_db.h"
#include "edl/edl_lists.h"
#include "platform/dos/dos_files.h"
#include "platform/machine/ini.h"
#include "platform/machine/machine.h"
#include "play/shared_writer.h"
#include "play/sys_header.h"
#include "tests/support/test_machine.h"

namespace {

// F_OK asks only whether the name exists, so the same check serves files and directories such as
// UNDO.
bool HostExists(const TestMachine& m, const std::string& rel) { return access(m.Path(rel).c_str(), F_OK) == 0; }

TEST(Jobs, NewMachineHasTheTemplatesAndADefaultJob) {
  TestMachine m("", false);
  for (const char* f : {"REELMAST.DBF", "SCENES.DBF", "LOGKEY.NDX", "LABELS.DBF"}) {
    EXPECT_TRUE(HostExists(m, std::string("c/NK/JOBTMPL/") + f)) << f;
    EXPECT_TRUE(HostExists(m, std::string("c/DEMO/") + f)) << f;
  }
  EXPECT_TRUE(HostExists(m, "c/DEMO/UNDO"));
  // The board libraries' message files, where VROOT's default finds them.
  EXPECT_TRUE(HostExists(m, "c/V/ETC/VERRQFL.DAT"));
}

TEST(Jobs, NkdonewFillsANewJobAndNkdodelEmptiesIt) {
  TestMachine m("", false);
  std::string out;
  // Each command is a nkmachine process of its own. The CD counts for the NKDONEW after it only
  // because the machine keeps its current directory from one run to the next.
  std::string run = "--machine " + m.dir() + " run COMMAND /C ";
  ASSERT_EQ(m.Run("nkmachine", run + "MD \\NEWJOB", &out), 0) << out;
  ASSERT_EQ(m.Run("nkmachine", run + "CD \\NEWJOB", &out), 0) << out;
  ASSERT_EQ(m.Run("nkmachine", run + "NKDONEW \\NEWJOB", &out), 0) << out;
  EXPECT_TRUE(HostExists(m, "c/NEWJOB/SCENES.DBF"));
  EXPECT_TRUE(HostExists(m, "c/NEWJOB/UNDO"));
  // The job's directory is left before it is emptied, so NKDODEL has to go by the path in its
  // argument and not by the current directory.
  ASSERT_EQ(m.Run("nkmachine", run + "CD \\", &out), 0) << out;
  ASSERT_EQ(m.Run("nkmachine", run + "NKDODEL C:\\NEWJOB", &out), 0) << out;
  EXPECT_FALSE(HostExists(m, "c/NEWJOB/SCENES.DBF"));
  EXPECT_FALSE(HostExists(m, "c/NEWJOB/UNDO"));
  EXPECT_NE(m.Read("state/exec.log").find("NKDONEW"), std::string::npos);
}

// NKDONEW fills the current directory of the current drive: a second host
// drive and a FAT image drive, run as the shell runs it (change into the
// new job's directory, then the batch with "\NAME").
TEST(Jobs, NkdonewFillsTheNewJobOnAnyDrive) {
  std::string ini = IniTextSet(TestMachine::DefaultIniText(), "dos", "drive_d", "host:d");
  ini = IniTextSet(ini, "disks", "disk1", "disk1.img, 80/4/32");
  ini = IniTextSet(ini, "dos", "drive_e", "image:disk1:1");
  TestMachine m(ini, false);
  std::string out;
  // 80/4/32 makes 10240 sectors, and the partition's 10208 are those less one track of 32.
  ASSERT_EQ(m.Run("nkdisk", "create " + m.Path("disk1.img") + " 80/4/32 6:10208", &out), 0) << out;
  ASSERT_EQ(m.Run("nkdisk", "format " + m.Path("disk1.img") + ":1 --cluster 2", &out), 0) << out;
  std::string run = "--machine " + m.dir() + " run COMMAND /C ";
  for (const char* drive : {"D:", "E:"}) {
    SCOPED_TRACE(drive);
    // The drive comes first because the paths after it carry no drive letter, and C: comes last so
    // that the next drive starts from the same place.
    for (std::string line : {std::string(drive), std::string("MD \\NEWJOB"), std::string("CD \\NEWJOB"),
                             std::string("NKDONEW \\NEWJOB"), std::string("C:")})
      ASSERT_EQ(m.Run("nkmachine", run + line, &out), 0) << line << ": " << out;
    for (const char* f : {"REELMAST.DBF", "SCENES.DBF", "LOGKEY.NDX", "LABELS.DBF"}) {
      // The files are fetched with export because those on E: lie inside a disk image, where no
      // host path reaches them.
      std::string host = m.Path(std::string("got-") + f);
      ASSERT_EQ(m.Run("nkmachine", "--machine " + m.dir() + " export " + drive + "\\NEWJOB\\" + f + " " + host, &out),
                0)
          << f << ": " << out;
      EXPECT_EQ(m.Read(std::string("got-") + f), m.Read(std::string("c/NK/JOBTMPL/") + f)) << f;
    }
  }
  ASSERT_EQ(MachineAttach(m.dir(), "TEST"), 0);
  EXPECT_TRUE(DosIsDir("D:\\NEWJOB\\UNDO"));
  EXPECT_TRUE(DosIsDir("E:\\NEWJOB\\UNDO"));
  uint16_t attr;
  // A nonzero result means the name was not found: nothing may have been made on C: while D: or E:
  // was the current drive.
  EXPECT_NE(DosGetAttr("C:\\NEWJOB", &attr), 0);
  EXPECT_NE(DosGetAttr("C:\\JOBD", &attr), 0);
  MachineDetach();
}

// edlcat prints at the system's frame rate: the shared state's header when
// the machine has one, else the board's; drop-frame time code at 30, plain
// at 25.
TEST(Jobs, EdlcatPrintsAStoredEdlWithTimeCodeAtTheSystemsRate) {
  const char* k30 = "EDL 007 of C:\\DEMO (30 frames a second, drop frame)";
  const char* k25 = "EDL 007 of C:\\DEMO (25 frames a second)";
  // Frames 1800 to 1890 at 30 drop frame: the first minute's end skips two numbers, so 1800 reads
  // 00:01:00:02 and 1890 reads as 1892, which is 00:01:03:02.
  const char* v30 = "  1    12  V    C      00:01:00:02 00:01:03:02 00:00:00:00 00:00:03:00 hold";
  // The same frames at 25: 1800 / 25 is 72 seconds, 00:01:12:00, and 1890 is 75 seconds and 15
  // frames. The record out, 90, is 3 seconds and 15 frames.
  const char* v25 = "  1    12  V    C      00:01:12:00 00:01:15:15 00:00:00:00 00:00:03:15 hold";
  struct Case {
    const char* fps;
    int shared;  // the shared state's frames a second, 0 for none
    const char* header;
    const char* video;  // the video event's line
  } cases[] = {
      {"30", 0, k30, v30},
      {"25", 0, k25, v25},
      {"30", 25, k25, v25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fps) + " shared " + std::to_string(c.shared));
    TestMachine m(IniTextSet(TestMachine::DefaultIniText(), "board0", "fps", c.fps));
    if (c.shared) {
      // The header is zero but for the rate. In the last case it says 25 against the board's 30,
      // and the expected text shows that the shared state wins.
      SysHeader h{};
      h.SetWord(kShFps, uint16_t(c.shared));
      ASSERT_GE(PlayWriteEmptySharedState(h), 0);
    }
    {
      // EdlSave is given only a number, so the current directory decides which job gets the EDL.
      ASSERT_EQ(DosChdir("C:\\DEMO"), 0);
      // The bank is the storage handed to EdlReset, so it has to live until EdlSave has returned.
      std::vector<EdlEvent> bank(kEdlBankSlots);
      EdlReset(bank.data(), kEdlBankSlots);
      int16_t v = EdlInsertEvent(nullptr, 12, 'V', 0, EdlTransitionWord('C', 0), 0, 1800, 1890, 0, 90, 0);
      EdlAt(v).flags = kEdlHoldBit;
      EdlInsertEvent(nullptr, 13, 'A', 3, EdlTransitionWord('C', 0), 0, 0, 45, 30, 75, 0);
      EdlRebuildLists();
      ASSERT_TRUE(EdlSave(7));
      // Going back to the root lets the later CD check tell whether EDLCAT left the machine in
      // DEMO.
      ASSERT_EQ(DosChdir("C:\\"), 0);
    }
    MachineDetach();
    std::string out;
    ASSERT_EQ(m.Run("nkmachine", "--machine " + m.dir() + " run EDLCAT C:\\DEMO 7", &out), 0) << out;
    EXPECT_NE(out.find(c.header), std::string::npos) << out;
    EXPECT_NE(out.find("EVT  REEL  KIND TRANS  SOURCE IN   SOURCE OUT  RECORD IN   RECORD OUT  HOLD"), std::string::npos)
        << out;
    EXPECT_NE(out.find(c.video), std::string::npos) << out;
    // The line is matched only up to the transition, since the time codes after it differ between
    // the two rates.
    EXPECT_NE(out.find("  2    13  A3   C"), std::string::npos) << out;
    // The machine's current directory is where it was before.
    ASSERT_EQ(m.Run("nkmachine", "--machine " + m.dir() + " run COMMAND /C CD", &out), 0) << out;
    EXPECT_EQ(out.find("DEMO"), std::string::npos) << out;
    // EDL 8 was never saved and gives exit status 1, while an argument that is not a number gives
    // 2.
    EXPECT_EQ(m.Run("nkmachine", "--machine " + m.dir() + " run EDLCAT C:\\DEMO 8", &out), 1);
    EXPECT_EQ(m.Run("nkmachine", "--machine " + m.dir() + " run EDLCAT C:\\DEMO x", &out), 2);
  }
}

}  // namespace
