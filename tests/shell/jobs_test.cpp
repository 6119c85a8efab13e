// The Jobs box's commands and Change Optical through nk1 on fresh
// machines: the directories and tables they leave, the batch commands they
// run (state/exec.log) and the boxes they show.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dos/dos_files.h"
#include "platform/ems/ems.h"
#include "platform/machine/ini.h"
#include "play/shared_layout.h"
#include "tests/shell/shell_chain.h"
#include "shell/sh_jobs.h"
#include "tests/support/python_run.h"

namespace {

namespace fs = std::filesystem;

// A machine with drives C: and D: (a host directory: the header gives it
// the method 'a').
std::string TwoDrives(const std::string& not_ready = "") {
  std::string ini = IniTextSet(TestMachine::DefaultIniText(), "dos", "drive_d", "host:d");
  // The setting is written only when a drive is named, so the default machine keeps its own.
  return not_ready.empty() ? ini : IniTextSet(ini, "dos", "not_ready", not_ready);
}

// A second job, JOB2, beside the default job.
void SecondJob() {
  ASSERT_EQ(DosMkdir("C:\\JOB2"), 0);
  // An empty SCENES.DBF is enough to make a directory count as a job.
  TestDosPut("C:\\JOB2\\SCENES.DBF", reinterpret_cast<const uint8_t*>(""), 0);
}

std::string LastLine(const std::string& log) {
  std::string s = log;
  while (!s.empty() && s.back() == '\n') s.pop_back();
  // With a single line rfind finds nothing, and npos + 1 wraps to 0, so the whole text is
  // returned.
  return s.substr(s.rfind('\n') + 1);
}

// Tests build the machine with Make, may use Look to learn where the rows are, and then Run the
// real keys. Directories and files stay on the machine between runs, so a second run sees what the
// first one did.
class ShellJobs : public ShellChain {
 protected:
  // The Jobs box's program for nk5sv: a program file the launcher finds
  // (nk5sv itself comes later); the chain is stopped at it.
  void Nk5svFile() { std::ofstream(m_->Path("c/NK/NK5SV.EXE"), std::ios::binary) << "NKSTUB nk1\r\n"; }
  bool SharedStatePresent() {
    // The test process joins the machine only for the search and leaves it again before the next
    // run.
    EXPECT_EQ(MachineAttach(m_->dir(), "TEST"), 0);
    uint16_t h;
    bool present = EmsSearchName(kNkFilesName, &h) == kEmsOk;
    MachineDetach();
    return present;
  }
  // Runs `open` (keys that open a list box), left by Esc, so that the
  // next run can click on the rows it drew; the shared state again.
  Chain Look(const std::string& open) {
    // The first Esc closes the list, the second the Jobs box.
    Chain c = Run("wait 2\n" + open + "wait 1\nkey Esc\nkey Esc\n" + kExit);
    Share();
    return c;
  }
};

// The name is typed in mixed case and the directory comes out as NEWJOB on both drives. The batch
// command gets the path without a drive and runs from the new directory.
TEST_F(ShellJobs, NewJob) {
  if (!HaveModule("dbfread")) GTEST_SKIP() << "python3 with dbfread is not installed";
  Make(TwoDrives());
  Nk5svFile();
  Chain c = Run("wait 2\nkey j\nkey n\ntype NewJob\nkey Enter\nwait 3\n", {}, {"NK_STOP_AT=NK5SV"});
  // 125 is the return code of a chain stopped by NK_STOP_AT, here at the program that follows the
  // Jobs box.
  EXPECT_EQ(c.rc, 125) << c.out;
  EXPECT_TRUE(fs::is_directory(m_->Path("c/NEWJOB")));
  EXPECT_TRUE(fs::is_directory(m_->Path("d/NEWJOB")));
  EXPECT_NE(c.exec.find("NK1 spawn C:\\NK\\COMMAND.COM dir=C:\\NEWJOB args=\"C:\\NK\\COMMAND.COM\" \"/C\" "
                        "\"NKDONEW \\NEWJOB\"\n"),
            std::string::npos)
      << c.exec;
  std::string out;
  // The new table is read by a separate dBASE reader, so the check of its 11 fields does not rest
  // on the shell's own code.
  EXPECT_EQ(RunPython("import sys, dbfread\nprint(len(dbfread.DBF(sys.argv[1]).field_names))",
                      {m_->Path("c/NEWJOB/SCENES.DBF")}, &out),
            0);
  EXPECT_EQ(out, "11\n");
  EXPECT_TRUE(fs::exists(m_->Path("c/NEWJOB/LOGKEY.NDX")));
  EXPECT_TRUE(c.Drew("Norrik File Preparation Utility"));
  EXPECT_FALSE(SharedStatePresent()) << "the job changed: \"NkFiles!\" is freed";
  EXPECT_NE(LastLine(c.exec).find("NK1 stop NK5SV \"nk5sv\""), std::string::npos) << c.exec;
}

// Names that are not job names reach no directory and no command; a job
// that exists is refused by DOS.
TEST_F(ShellJobs, InvalidNames) {
  Make(TwoDrives());
  const char* names[] = {"", "A B", "X;Y", "%1", "TOOLONGNAME", "JOB.1", "..\\UP", "DEMO"};
  std::string script = "wait 2\nkey j\n";
  // An empty name gets no type command, only Enter. The second Enter closes the error box, which
  // brings the script back to the Jobs box for the next name.
  for (const char* n : names) script += std::string("key n\n") + (*n ? std::string("type ") + n + "\n" : "") +
                                        "key Enter\nwait 1\nkey Enter\n";
  Chain c = Run(script + "key Esc\n" + kExit);
  EXPECT_EQ(c.rc, 0) << c.out;
  // DEMO is counted too: it is a well-formed name, but its directory exists, and the user sees the
  // same box.
  EXPECT_EQ(c.Count("Error: Invalid name"), int(std::size(names))) << c.text;
  EXPECT_EQ(c.Count("New job was not created"), int(std::size(names)));
  EXPECT_EQ(c.exec.find("COMMAND"), std::string::npos) << c.exec;
  // TOOLONGN is the name cut to the eight characters DOS allows. d/DEMO shows that a refusal on C:
  // also stops the work on D:.
  for (const char* dir : {"c/TOOLONGN", "c/TOOLONGNAME", "c/JOB.1", "d/DEMO", "c/X;Y", "UP"})
    EXPECT_FALSE(fs::exists(m_->Path(dir))) << dir;
  EXPECT_FALSE(c.Drew("Norrik File Preparation Utility"));
}

TEST_F(ShellJobs, ChangeJob) {
  Make(TwoDrives(), true, 30, SecondJob);
  Nk5svFile();
  Chain look = Look("key j\nkey c\n");
  EXPECT_TRUE(look.Drew("Select a Job", "DEMO"));
  EXPECT_TRUE(look.Drew("DEMO", "JOB2")) << "in directory order";
  // The position comes from the earlier run; o is Okay.
  Chain c = Run("wait 2\nkey j\nkey c\nwait 1\n" + look.ClickOn("JOB2") + "key o\nwait 2\n", {}, {"NK_STOP_AT=NK5SV"});
  EXPECT_EQ(c.rc, 125) << c.out;
  EXPECT_TRUE(c.Drew("C:\\\\JOB2", "Norrik File Preparation Utility")) << "from the chosen job";
  EXPECT_NE(LastLine(c.exec).find("NK1 stop NK5SV \"nk5sv\""), std::string::npos) << c.exec;
}

TEST_F(ShellJobs, NoJobsOnTheDrive) {
  Make(TwoDrives(), true, 30, [] {
    uint8_t drives;
    // DOS counts drives from 0 for A: in this call, so 3 is D:, where no job exists.
    ASSERT_EQ(DosSetDrive(3, &drives), 0);
  });
  // The first Enter answers the error at the start, the second the box about missing jobs. Esc
  // leaves the Jobs box, and the last Enter answers the error that then comes again.
  Chain c = Run("wait 2\nkey Enter\nkey j\nkey c\nwait 1\nkey Enter\nkey Esc\nkey Enter\n" + std::string(kExit));
  EXPECT_EQ(c.rc, 0) << c.out;
  EXPECT_EQ(c.Count("Error: Invalid Norrik Job"), 2) << "at the start and after the Jobs box";
  EXPECT_TRUE(c.Drew("Error: No Valid Jobs", "Try Different Drive"));
}

TEST_F(ShellJobs, TheDefaultJobStays) {
  Make(TwoDrives(), true, 30, SecondJob);
  Chain look = Look("key j\nkey r\n");
  EXPECT_TRUE(look.Drew("Job to Remove", "JOB2"));
  Chain c = Run("wait 2\nkey j\nkey r\nwait 1\n" + look.ClickOn("DEMO") + "key o\nwait 1\nkey Enter\nkey Esc\n" +
                kExit);
  EXPECT_EQ(c.rc, 0) << c.out;
  EXPECT_TRUE(c.Drew("Request denied", "Cannot remove default job"));
  // The refusal comes before any question, so the confirmation must not have been drawn.
  EXPECT_FALSE(c.Drew("Remove DEMO"));
  EXPECT_EQ(c.exec.find("NKDODEL"), std::string::npos) << c.exec;
  EXPECT_TRUE(fs::exists(m_->Path("c/DEMO/NK.EXE")));
}

// JOB2 on C: and on D:, D: not ready: C: is emptied and removed, D:'s
// error is shown after its batch command and the removal goes on.
TEST_F(ShellJobs, RemoveWithADriveNotReady) {
  Make(TwoDrives("D"), true, 30, SecondJob);
  // Made through the host's directory and not through DOS, as D: is set not ready on this machine.
  fs::create_directories(m_->Path("d/JOB2"));
  std::ofstream(m_->Path("d/JOB2/REEL001.QVF")) << "media";
  Chain look = Look("key j\nkey r\n");
  // After Okay, two Enters confirm the two questions, a longer wait lets the batch commands run,
  // and the third Enter answers the error of D:.
  Chain c = Run("wait 2\nkey j\nkey r\nwait 1\n" + look.ClickOn("JOB2") +
                "key o\nwait 1\nkey Enter\nwait 1\nkey Enter\nwait 3\nkey Enter\nkey Esc\n" + kExit);
  EXPECT_EQ(c.rc, 0) << c.out;
  EXPECT_TRUE(c.Drew("Remove JOB2", "Are You Sure?"));
  EXPECT_TRUE(c.Drew("Are You Sure?", "Sure You're Sure?"));
  size_t on_c = c.exec.find("\"/C\" \"NKDODEL C:\\JOB2\"\n"), on_d = c.exec.find("\"/C\" \"NKDODEL D:\\JOB2\"\n");
  EXPECT_NE(on_c, std::string::npos) << c.exec;
  EXPECT_NE(on_d, std::string::npos) << c.exec;
  // Both positions were found above, so this compares real places in the log: C: is handled before
  // D:.
  EXPECT_LT(on_c, on_d);
  EXPECT_TRUE(c.Drew("Sure You're Sure?", "DOS Error:"));
  EXPECT_TRUE(c.Drew("DOS Error:", "error is 2"));
  EXPECT_FALSE(fs::exists(m_->Path("c/JOB2")));
  EXPECT_TRUE(fs::exists(m_->Path("d/JOB2/REEL001.QVF"))) << "the drive that did not answer keeps its files";
  EXPECT_TRUE(fs::exists(m_->Path("c/DEMO/SCENES.DBF")));
}

// Removing the current job leaves the shell in the root: the Jobs box
// shows it, and this shell and the next say it is no job.
TEST_F(ShellJobs, RemoveTheCurrentJob) {
  // The current directory is part of the machine's state and is set before the first run, so the
  // shell starts in the job that is to be removed.
  Make(TwoDrives(), true, 30, [] {
    SecondJob();
    ASSERT_EQ(DosChdir("C:\\JOB2"), 0);
  });
  Chain look = Look("key j\nkey r\n");
  // The same keys as for a removal with a drive not ready, but no drive error has to be answered;
  // the last Enter is for the error shown after the Jobs box is left.
  Chain c = Run("wait 2\nkey j\nkey r\nwait 1\n" + look.ClickOn("JOB2") +
                "key o\nwait 1\nkey Enter\nwait 1\nkey Enter\nwait 3\nkey Esc\nwait 1\nkey Enter\n" + kExit);
  EXPECT_EQ(c.rc, 0) << c.out;
  EXPECT_FALSE(fs::exists(m_->Path("c/JOB2")));
  EXPECT_TRUE(c.Drew("C:\\\\", "Error: Invalid Norrik Job"));
  Share();
  // A new shell starts in the root where the last one ended, so its first key has to answer the
  // error.
  c = Run("wait 2\nkey Enter\n" + std::string(kExit));
  EXPECT_TRUE(c.Drew("F1-Help             Norrik Zell V2.1               (C:\\\\)", "Error: Invalid Norrik Job"));
}

TEST_F(ShellJobs, RemovalNeedsTheSharedState) {
  // A second job exists, so the removal is refused for want of the shared state and not for want
  // of a job to list.
  Make(TwoDrives(), false, 30, SecondJob);
  Chain c = Run("wait 2\nkey Enter\nkey j\nkey r\nwait 1\nkey Enter\nkey Esc\n" + std::string(kExit));
  EXPECT_EQ(c.rc, 0) << c.out;
  EXPECT_EQ(c.Count("Pxrss Error: No QvfPrep Handle"), 2) << "at the start and for the removal";
  EXPECT_FALSE(c.Drew("Job to Remove"));
  EXPECT_EQ(c.exec.find("NKDODEL"), std::string::npos) << c.exec;
  EXPECT_TRUE(fs::exists(m_->Path("c/JOB2/SCENES.DBF")));
}

TEST(ShellJobScan, FortyJobsAtMost) {
  TestMachine m;
  // This makes 41 jobs, J00 to J40, beside DEMO: two more than the list can hold.
  for (int i = 0; i <= 40; ++i) {
    char dir[16];
    std::snprintf(dir, sizeof dir, "C:\\J%02d", i);
    ASSERT_EQ(DosMkdir(dir), 0);
    TestDosPut((std::string(dir) + "\\SCENES.DBF").c_str(), reinterpret_cast<const uint8_t*>(""), 0);
  }
  TestDosPut("C:\\AFILE", reinterpret_cast<const uint8_t*>("x"), 1);
  ASSERT_EQ(DosMkdir("C:\\EMPTY"), 0);
  ASSERT_EQ(DosChdir("C:\\DEMO"), 0);
  char list[kJobMax][kJobNameSize];
  // The list is full with DEMO and J00 to J38, 1 + 39 = 40 names. The root's directories are
  // listed although the current directory is DEMO.
  ASSERT_EQ(JobScanJobs(list), 40);
  EXPECT_STREQ(list[0], "DEMO");
  EXPECT_STREQ(list[1], "J00");
  EXPECT_STREQ(list[39], "J38") << "the first 40 in directory order";
}

// One to eight characters are allowed. Dots, blanks, colons and backslashes are refused, and so
// are characters with a meaning on a command line, since the name becomes part of a batch command.
TEST(ShellJobScan, JobNames) {
  struct Case {
    const char* name;
    const char* made;  // null: refused
  } cases[] = {
      {"newjob", "NEWJOB"}, {"A_B-C#@!", "A_B-C#@!"}, {"~1", "~1"}, {"12345678", "12345678"},
      {"", nullptr},        {"123456789", nullptr},    {"A B", nullptr}, {"X;Y", nullptr},
      {"%1", nullptr},      {"A.B", nullptr},          {"..", nullptr},  {"C:X", nullptr},
      {"\\X", nullptr},     {"A>B", nullptr},          {"A|B", nullptr}, {"A&B", nullptr},
  };
  for (const Case& c : cases) {
    // JobNameValid turns the name into capitals in place, so it needs a copy it can write to.
    char name[16];
    std::snprintf(name, sizeof name, "%s", c.name);
    EXPECT_EQ(JobNameValid(name), c.made != nullptr) << c.name;
    if (c.made) {
      EXPECT_STREQ(name, c.made);
    }
  }
}

// Change Optical with the optical drives of the preparer's settings.
TEST_F(ShellJobs, ChangeOptical) {
  auto prep = [&](const char* drives) {
    // A fresh machine for each setting, without the shared state: the preparer, which run starts,
    // has to make it.
    Make(IniTextSet(TwoDrives(), "qvfprep", "optical", drives), false);
  };
  auto run = [&](const std::string& keys, const std::vector<std::string>& env = {}) {
    // The chain begins at QVFPREP, which reads the optical drives and then starts nk1, where the
    // keys are typed.
    return Run("wait 2\n" + keys, {"1", "C:\\NK\\NK1"}, env, "QVFPREP");
  };
  prep("");
  Chain c = run("key o\nwait 1\nkey Enter\n" + std::string(kExit));
  EXPECT_EQ(c.rc, 0) << c.out;
  EXPECT_TRUE(c.Drew("Error: No Optical Drives Present", "Specify drives in nksys.ini file"));

  prep("D");
  c = run("key o\nwait 3\n", {"NK_STOP_AT=NK5SV"});
  EXPECT_EQ(c.rc, 125) << c.out;
  // With a single optical drive there is nothing to choose, so the list is skipped and the mask is
  // bit 3, D: alone.
  EXPECT_FALSE(c.Drew("Optical Drive to Change"));
  EXPECT_TRUE(c.Drew("Change Ejected Optical Disks"));
  EXPECT_NE(c.exec.find("NK1 overlay C:\\NK\\DSKMOUNT.EXE dir=C:\\DEMO args=\"dskmount\" \"00000008\" \"C:\\NK\\nk5sv\"\n"),
            std::string::npos)
      << c.exec;
  EXPECT_NE(LastLine(c.exec).find("DSKMOUNT stop NK5SV \"C:\\NK\\nk5sv\""), std::string::npos) << c.exec;
  EXPECT_NE(c.out.find("Mounting the changed optical disk in drive D:"), std::string::npos) << c.out;
  // Checked while the chain is stopped before nk5sv, so no later program can have made the shared
  // state again.
  EXPECT_FALSE(SharedStatePresent()) << "dskmount freed it";

  // With two drives the list opens and has a row for all of them; this run only looks and is left
  // by Esc.
  prep("D E");
  Chain look = run("key o\nwait 1\nkey Esc\n" + std::string(kExit));
  EXPECT_TRUE(look.Drew("Optical Drive to Change", "All"));
  EXPECT_TRUE(look.Drew("All", "D"));
  EXPECT_TRUE(look.Drew("D", "E"));
  EXPECT_TRUE(look.Drew("Okay"));
  EXPECT_EQ(look.exec.find("DSKMOUNT"), std::string::npos) << "Esc launches nothing";
  c = run("key o\nwait 1\n" + look.ClickOn("All") + "key o\nwait 3\n", {"NK_STOP_AT=NK5SV"});
  EXPECT_EQ(c.rc, 125) << c.out;
  // All joins the bits of both drives: 8 for D: and 10 for E: give 18 in hexadecimal.
  EXPECT_NE(c.exec.find("args=\"dskmount\" \"00000018\" \"C:\\NK\\nk5sv\"\n"), std::string::npos) << c.exec;
}

}  // namespace
