// nk1 on fresh machines, driven by input scripts, with its chains through
// the stand-ins of the outside programs: what it draws (state/text.log),
// what it starts (state/exec.log), what it prints, and the files it leaves.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/dbf/dbf.h"
#include "platform/dos/dos_files.h"
#include "platform/gfx/gfx.h"
#include "platform/machine/ini.h"
#include "platform/machine/machine.h"
#include "play/shared_writer.h"
#include "tests/disk/disk_tools.h"
#include "tests/machine/program_runs.h"
#include "tests/play/play_test_util.h"
#include "tests/support/png_read.h"
#include "tests/support/python_run.h"
#include "tests/support/test_machine.h"
#include "tests/support/text_screen.h"
#include "tests/shell/shell_chain.h"

namespace {

// The run as scripts/run starts it on a new machine: the current directory
// made the default job's, then the preparer in front of the shell. The exit
// to DOS as a user makes it: the menu, Esc, Okay (Esc in the box goes back
// first). The shared state is freed, so the next shell finds no handle.
TEST_F(ShellChain, TheRunCommandAndTheExitToDos) {
  m_ = std::make_unique<TestMachine>(TestMachine::DefaultIniText(), false);
  ProgramRun cd(m_->dir(), "nkmachine", {"run", "COMMAND", "/C", "CD", "C:\\DEMO"});
  ASSERT_EQ(cd.Wait(), 0) << cd.out();
  Chain c = Run("wait 2\nkey Esc\nkey Esc\nkey Esc\nkey Enter\n", {"1", "C:\\NK\\NK1"}, {}, "QVFPREP");
  EXPECT_NE(c.exec.find("QVFPREP overlay C:\\NK\\NK1.EXE dir=C:\\DEMO args=\"C:\\NK\\NK1\"\n"), std::string::npos)
      << c.exec;
  EXPECT_EQ(c.rc, 0) << c.out;
  EXPECT_TRUE(c.Drew("F1-Help             Norrik Zell V2.1               (C:\\\\DEMO)"));
  EXPECT_TRUE(c.Drew(" Main Menu"));
  for (const char* label : {"Prepare", "Edit", "Complete", "Utilities", "Jobs", "Change Optical"})
    EXPECT_TRUE(c.Drew(label)) << label;
  EXPECT_EQ(c.Count("Exit to DOS!"), 2) << "Esc in the box goes back to the menu";
  EXPECT_NE(c.out.find("EXIT"), std::string::npos) << c.out;
  EXPECT_FALSE(c.Drew("Pxrss Error: No QvfPrep Handle"));
  c = Run(std::string("key Enter\n") + kExit);
  EXPECT_EQ(c.rc, 0) << c.out;
  EXPECT_TRUE(c.Drew("Pxrss Error: No QvfPrep Handle", "Check qvfprep.log file"));
}

TEST_F(ShellChain, StartArgumentsResultFilesAndLabels) {
  auto job = [] {
    auto put = [](const char* path, const std::string& text) {
      TestDosPut(path, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    };
    put("AUDIO.OUT", "Mixdown failed\r\n");
    put("VIDEO.OUT", "No Error\r\n12 events assembled\r\n3 effects rendered\r\n");
    // LABELS with two deleted records of three.
    int t = DbfOpen("LABELS");
    for (int i = 1; i <= 3; ++i) {
      DbfAppendBlank(t);
      DbfPutInt(t, DbfFieldByName(t, "NUMBER"), int16_t(i));
      DbfPutText(t, DbfFieldByName(t, "LABEL"), "Take");
      if (i != 2) DbfDelete(t);
    }
    DbfCloseAll();
  };
  const std::string labels_path = "c/DEMO/LABELS.DBF";
  auto deleted = [&] {
    std::string out;
    EXPECT_EQ(RunPython("import sys, dbfread\nt = dbfread.DBF(sys.argv[1], load=True)\n"
                        "print(len(t.records), len(t.deleted))",
                        {m_->Path(labels_path)}, &out),
              0)
        << out;
    return out;
  };
  if (!HaveModule("dbfread")) GTEST_SKIP() << "python3 with dbfread is not installed";
  Make(TestMachine::DefaultIniText(), true, 30, job);
  // "1": the result boxes, then Complete a Project first; the files gone,
  // LABELS as it was.
  Chain c = Run("wait 2\nkey Enter\nkey Enter\nwait 1\nkey Esc\n" + std::string(kExit), {"1"});
  EXPECT_EQ(c.rc, 0) << c.out;
  EXPECT_TRUE(c.Drew("Audio PXR Assembly Returned Error:", "Mixdown failed"));
  EXPECT_TRUE(c.Drew("Video PXR Assembly Statistics:", "12 events assembled"));
  EXPECT_TRUE(c.Drew("3 effects rendered", "Complete a Project"));
  EXPECT_TRUE(c.Drew("Complete a Project", "Exit to DOS!")) << "the main menu once Complete is left";
  EXPECT_EQ(m_->Read("c/DEMO/AUDIO.OUT"), "");
  EXPECT_FALSE(HostFileExists(m_->Path("c/DEMO/AUDIO.OUT")));
  EXPECT_FALSE(HostFileExists(m_->Path("c/DEMO/VIDEO.OUT")));
  EXPECT_EQ(deleted(), "1 2\n");
  // "2": the Utilities menu first.
  Share();
  c = Run("wait 2\nkey Esc\n" + std::string(kExit), {"2"});
  EXPECT_EQ(c.rc, 0) << c.out;
  EXPECT_TRUE(c.Drew("Utilities Menu"));
  EXPECT_EQ(deleted(), "1 2\n");
  // No argument: LABELS packed.
  Share();
  c = Run("wait 2\n" + std::string(kExit));
  EXPECT_EQ(c.rc, 0) << c.out;
  EXPECT_EQ(deleted(), "1 0\n");
}

TEST_F(ShellChain, At25FramesAutoColorFrameAndFiveDeleteEntries) {
  Make(IniTextSet(TestMachine::DefaultIniText(), "board0", "fps", "25"), true, 25);
  Chain c = Run("wait 2\nkey c\nwait 1\nkey Esc\nkey u\nkey d\nwait 1\nkey Esc\nkey Esc\n" + std::string(kExit));
  EXPECT_EQ(c.rc, 0) << c.out;
  EXPECT_TRUE(c.Drew("Complete a Project", "Auto Color Frame"));
  for (const char* label : {"EDLs", "QVF Files", "FX Maintenance", "Digitizer Settings", "Overlays"})
    EXPECT_TRUE(c.Drew("Delete Menu", label)) << label;
  EXPECT_FALSE(c.Drew("SupePXR")) << "neither the Complete nor the Delete entry";
}

// Every entry of the tree answers: the commands of parts still to come with
// their notice, the others with their own next box.
TEST_F(ShellChain, TheWholeTreeCanBeWalked) {
  Make();
  const std::string script =
      "wait 2\n"
      "key c\nkey o\nkey Enter\nkey r\nkey Enter\nkey c\nkey y\nkey Enter\nkey c\nkey n\nkey Enter\n"
      "key s\nkey Esc\nkey Esc\n"
      "key u\nkey r\nkey Enter\n"
      "key c\nkey e\nkey Enter\nkey a\nkey s\nkey Enter\nkey a\nkey i\nkey Enter\nkey s\nkey Enter\n"
      "key x\nkey e\nkey Enter\nkey x\nkey Esc\nkey Esc\n"
      "key d\nkey e\nkey Enter\nkey a\nkey Enter\nkey f\nkey Enter\nkey Enter\nkey d\nkey Enter\nkey o\nkey Enter\n"
      "key s\nkey c\nkey Esc\n"
      "key s\nkey f\nkey Esc\nkey f\nkey d\nkey Esc\nkey Esc\nkey Esc\n"
      "key j\nkey c\nwait 1\nkey Esc\nkey n\nkey Esc\nkey r\nwait 1\nkey Esc\nkey Esc\n"
      "key o\nkey Enter\n" +
      std::string(kExit);
  Chain c = Run(script);
  EXPECT_EQ(c.rc, 0) << c.out;
  const std::vector<std::string> notices = {
      "On-Line Disk", "PXR Assemble", "Clean EDL", "Clean EDL", "Reports", "EDLs", "Straight Copy",
      "Import non-Norrik", "Scene Logs", "Export Still", "EDLs", "QVF Files", "FX Maintenance",
      "Digitizer Settings", "Overlays"};
  size_t at = 0;
  for (const std::string& n : notices) {
    at = c.text.find("\"Not Available\"", at);
    ASSERT_NE(at, std::string::npos) << "before " << n;
    size_t line = c.text.find("\"" + n + "\"", at);
    ASSERT_NE(line, std::string::npos) << n;
    at = line;
  }
  for (const char* box : {"Automatically Color Frame EDL", "Do all steps automatically?", "Select Copy Type",
                          "Select Image(s) to Export", "This will remove all SPFX files",
                          "This will remove all SupePXR files", "Select desired format", "Select Drive for Format",
                          "Jobs", "Select a Job", "Enter", "Job to Remove", "Error: No Optical Drives Present"})
    EXPECT_TRUE(c.Drew(box)) << box;
  EXPECT_TRUE(c.Drew("Jobs", "C:\\\\DEMO"));
  // Nothing was started: every command stayed in the shell.
  EXPECT_EQ(c.exec.find("NK1 overlay"), std::string::npos) << c.exec;
}

TEST_F(ShellChain, F1OpensTheHelpOfTheEntryUnderThePointer) {
  Make();
  Chain c = Run("wait 2\n" + std::string(kExit));
  // Where the Edit entry's label was drawn: its icon is above it.
  size_t at = c.text.find("\"Edit\"");
  ASSERT_NE(at, std::string::npos);
  std::string line = c.text.substr(c.text.rfind('\n', at) + 1, at - c.text.rfind('\n', at));
  int x = 0, y = 0;
  ASSERT_EQ(std::sscanf(line.c_str() + line.find(" x="), " x=%d y=%d", &x, &y), 2) << line;
  Share();
  c = Run("wait 2\nmove " + std::to_string(x + 16) + " " + std::to_string(y - 40) +
          "\nkey F1\nwait 1\nsnapshot shell_help\nkey Esc\nkey Esc\nkey Enter\n");
  EXPECT_EQ(c.rc, 0) << c.out;
  EXPECT_TRUE(c.Drew("Help Options -    Esc: Exit   T: Topics   Cursor Keys to Move"));
  std::ifstream help(std::string(NK_SOURCE_DIR) + "/data/help/nkhelp1.hlp");
  std::string first, l;
  while (std::getline(help, l))
    if (l.rfind("1 ", 0) == 0 || l == "1") {
      std::getline(help, first);
      break;
    }
  if (!first.empty() && first.back() == '\r') first.pop_back();
  ASSERT_FALSE(first.empty());
  EXPECT_TRUE(c.Drew("Help Options -    Esc: Exit   T: Topics   Cursor Keys to Move", first)) << first;
}

// Round trips through the stand-ins: each started with its table's
// arguments, showing what it does, and handing back to the menu the shell
// opens for it.
TEST_F(ShellChain, SupePxrRoundTrip) {
  Make();
  Chain c = Run("wait 2\nkey c\nkey s\nkey y\nwait 1\nsnapshot shell_spxr1\nkey Enter\nwait 2\nkey Esc\n" +
                std::string(kExit));
  EXPECT_EQ(c.rc, 0) << c.out;
  std::string cfg = m_->Read("c/DEMO/SPXR.CFG");
  EXPECT_EQ(cfg, "0\r\nD\r\n0\r\n1\r\n1\r\nD\r\n");
  EXPECT_NE(c.exec.find("NK1 overlay C:\\NK\\SPXR1.EXE dir=C:\\DEMO args=\"spxr1\"\n"), std::string::npos) << c.exec;
  EXPECT_NE(c.exec.find("SPXR1 overlay C:\\NK\\NK1.EXE dir=C:\\DEMO args=\"C:\\NK\\nk1.exe\" \"1\""),
            std::string::npos)
      << c.exec;
  EXPECT_TRUE(c.Drew("All steps automatically: Yes"));
  EXPECT_NE(c.text.find("SPXR1 text screen"), std::string::npos) << "drawn on the graphics screen";
  EXPECT_TRUE(c.Drew("All steps automatically: Yes", "Complete a Project")) << "the second shell opens Complete";
}

struct Trip {
  const char* what;
  const char* keys;
  const char* args;
  const char* shows;
};

TEST_F(ShellChain, UtilitiesRoundTrips) {
  const Trip trips[] = {
      {"Backup", "key u\nkey c\nkey b\n", "\"ARSHELL\" \"1\"", "Backing up job DEMO (C:\\DEMO) to diskettes in drive A:"},
      {"Restore", "key u\nkey c\nkey r\n", "\"ARSHELL\" \"0\"",
       "Restoring job DEMO (C:\\DEMO) from diskettes in drive A:"},
      {"Format, DOS, A:", "key u\nkey s\nkey f\nkey d\nkey a\n", "\"DSKSHELL\" \"0\" \"A\"",
       "Formatting the diskette in drive A: for DOS"},
      {"Setup", "key u\nkey s\nkey s\n", "\"NKSET2\" \"/1\"", "Setting up the system in C:\\NK for job C:\\DEMO"},
  };
  for (const Trip& t : trips) {
    SCOPED_TRACE(t.what);
    Make();
    Chain c = Run(std::string("wait 2\n") + t.keys + "wait 1\nsnapshot shell_standin\nkey Enter\nwait 2\n"
                  "key Esc\n" + kExit);
    EXPECT_EQ(c.rc, 0) << c.out;
    EXPECT_NE(c.exec.find(std::string("args=") + t.args + "\n"), std::string::npos) << c.exec;
    EXPECT_NE(c.exec.find("overlay C:\\NK\\NK1.EXE dir=C:\\DEMO args=\"C:\\NK\\nk1.exe\" \"2\""), std::string::npos)
        << c.exec;
    Png png;
    ASSERT_TRUE(ReadPng(m_->Path("state/shell_standin.png"), &png));
    EXPECT_TRUE(TextScreenShows(png, t.shows)) << t.shows;
    EXPECT_NE(c.out.find(t.shows), std::string::npos) << "and on its standard output";
    // The second shell opens the Utilities menu.
    size_t back = c.text.rfind("\"F1-Help");
    ASSERT_NE(back, std::string::npos);
    EXPECT_NE(c.text.find("\"Utilities Menu\"", back), std::string::npos);
  }
}

// A stand-in named a bad argument, and returns all the same.
TEST_F(ShellChain, StandInsNameABadArgumentAndReturn) {
  Make();
  std::string path = m_->Path("script.txt");
  std::ofstream(path) << "key Enter\nwait 2\nkey Esc\n" << kExit;
  ProgramRun p(m_->dir(), "nkmachine", {"run", "DSKSHELL", "7", "Q"}, {"NK_SCRIPT=" + path});
  EXPECT_EQ(p.Wait(), 0) << p.out();
  EXPECT_NE(p.out().find("DSKSHELL: unknown format \"7\""), std::string::npos) << p.out();
  EXPECT_NE(p.out().find("DSKSHELL: unknown drive \"Q\""), std::string::npos) << p.out();
  EXPECT_NE(m_->Read("state/exec.log").find("DSKSHELL overlay C:\\NK\\NK1.EXE"), std::string::npos);
  // Without nk1 to return to: the exec error and exit code 1.
  ASSERT_EQ(std::remove(m_->Path("c/NK/NK1.EXE").c_str()), 0);
  ProgramRun q(m_->dir(), "nkmachine", {"run", "ARSHELL", "1"}, {"NK_SCRIPT=" + path});
  EXPECT_EQ(q.Wait(), 1) << q.out();
  EXPECT_NE(q.out().find("exec error 2 file C:\\NK\\nk1.exe"), std::string::npos) << q.out();
}

// A program file that is missing: the spawn error, and the shell goes on
// with everything in place (the next menu draws its icons).
TEST_F(ShellChain, AMissingProgramLeavesTheShellWhole) {
  Make();
  ASSERT_EQ(std::remove(m_->Path("c/NK/SPXR1.EXE").c_str()), 0);
  Chain c = Run("wait 2\nkey c\nkey s\nkey y\nwait 1\nkey Esc\nkey u\nwait 1\nsnapshot shell_after_error\n"
                "key Esc\n" + std::string(kExit));
  EXPECT_EQ(c.rc, 0) << c.out;
  EXPECT_TRUE(c.Drew("spawn error 2 spxr1", "Utilities Menu"));
  EXPECT_NE(c.out.find("spawn error 2 spxr1"), std::string::npos);
  EXPECT_EQ(c.exec.find("SPXR1"), std::string::npos);
  // The Utilities icons are drawn: each icon cell holds more than its
  // background.
  Png png;
  ASSERT_TRUE(ReadPng(m_->Path("state/shell_after_error.png"), &png));
  size_t at = c.text.rfind("\"Delete\"");
  ASSERT_NE(at, std::string::npos);
  std::string line = c.text.substr(c.text.rfind('\n', at) + 1, at - c.text.rfind('\n', at));
  int x = 0, y = 0;
  ASSERT_EQ(std::sscanf(line.c_str() + line.find(" x="), " x=%d y=%d", &x, &y), 2);
  int colours = 0;
  std::vector<uint32_t> seen;
  for (int yy = y - 60; yy < y - 20; ++yy)
    for (int xx = x - 8; xx < x + 40; ++xx) {
      uint32_t p = png.At(xx, yy);
      if (std::find(seen.begin(), seen.end(), p) == seen.end()) seen.push_back(p), ++colours;
    }
  EXPECT_GE(colours, 3) << "the Delete icon is drawn";
}

// An exec that fails once everything is released (the program file is
// there, its program is not): the text, and nk1 again with the shell's own
// start argument.
TEST_F(ShellChain, AnExecThatFailsAfterTheReleaseStartsTheShellAgain) {
  Make();
  std::ofstream(m_->Path("c/NK/NK3.EXE"), std::ios::binary) << "NKSTUB no-such-editor\r\n";
  Chain c = Run("wait 2\nkey u\nkey Esc\nkey e\nwait 2\nkey Esc\nkey Esc\nkey Enter\n", {"2"});
  EXPECT_EQ(c.rc, 0) << c.out;
  EXPECT_NE(c.out.find("spawn error 2 qvfprep 1"), std::string::npos) << c.out;
  EXPECT_NE(c.exec.find("NK1 overlay C:\\NK\\NK3.EXE dir=C:\\DEMO args=\"C:\\NK\\nk3\"\n"), std::string::npos) << c.exec;
  EXPECT_NE(c.exec.find("NK1 overlay C:\\NK\\NK1.EXE dir=C:\\DEMO args=\"C:\\NK\\nk1.exe\" \"2\"\n"),
            std::string::npos)
      << c.exec;
  size_t again = c.text.rfind("\"F1-Help");
  ASSERT_NE(again, std::string::npos);
  EXPECT_NE(c.text.find("\"Utilities Menu\"", again), std::string::npos) << "started again with \"2\"";
}

// Edit, stopped where the chain would start the editor: the editor itself
// while "NkFiles!" exists, else the preparer in front of it.
TEST_F(ShellChain, EditStartsTheEditorOrThePreparer) {
  Make();
  Chain c = Run("wait 2\nkey e\nwait 2\n", {}, {"NK_STOP_AT=NK3"});
  EXPECT_EQ(c.rc, 125) << c.out;
  EXPECT_NE(c.exec.find("NK1 stop NK3 \"C:\\NK\\nk3\"\n"), std::string::npos) << c.exec;
  EXPECT_EQ(c.exec.find("QVFPREP"), std::string::npos) << c.exec;
  EXPECT_TRUE(c.Drew("Getting Ready..."));
  Make(TestMachine::DefaultIniText(), false);
  c = Run("wait 2\nkey Enter\nkey e\nwait 2\n", {}, {"NK_STOP_AT=NK3"});
  EXPECT_EQ(c.rc, 125) << c.out;
  EXPECT_NE(c.exec.find("NK1 overlay C:\\NK\\QVFPREP.EXE dir=C:\\DEMO args=\"qvfprep\" \"1\" \"C:\\NK\\nk3\"\n"),
            std::string::npos)
      << c.exec;
  EXPECT_NE(c.exec.find("QVFPREP stop NK3 \"C:\\NK\\nk3\"\n"), std::string::npos) << c.exec;
}

// The shell's fatal stop of the FAT and disk code: the menu system's fatal
// exit (the text screen back, the text on it) and exit code 1.
TEST_F(ShellChain, TheFatalStopEndsThroughTheMenuSystem) {
  Make();
  std::string path = m_->Path("script.txt");
  std::ofstream(path) << "";
  ProgramRun p(m_->dir(), "nkmachine", {"run", "SHPROBE", "310"}, {"NK_SCRIPT=" + path});
  EXPECT_EQ(p.Wait(), 1) << p.out();
  EXPECT_NE(p.out().find("Pxrss Fatal error 0310."), std::string::npos) << p.out();
  ASSERT_EQ(MachineAttach(m_->dir(), "TEST"), 0);
  ASSERT_EQ(GfxSnapshot("shell_fatal"), 0);
  MachineDetach();
  Png png;
  ASSERT_TRUE(ReadPng(m_->Path("state/shell_fatal.png"), &png));
  EXPECT_TRUE(TextScreenShows(png, "Pxrss Fatal error 0310.")) << "on the text screen, not under the graphics";
}

TEST_F(ShellChain, MissingIconSetIsFatal) {
  Make();
  ASSERT_EQ(std::remove(m_->Path("c/NK/NK1C.ICN").c_str()), 0);
  Chain c = Run("wait 2\nkey Enter\n");
  EXPECT_EQ(c.rc, 1) << c.out;
  EXPECT_TRUE(c.Drew("Error: Icons not loaded.", "C:\\\\NK\\\\nk1c.icn"));
  EXPECT_NE(c.out.find("Icon Error"), std::string::npos) << c.out;
}

TEST_F(ShellChain, LittleFreeSpaceIsWarned) {
  Make(IniTextSet(TestMachine::DefaultIniText(), "dos", "free_c", "400000"));
  Chain c = Run("wait 2\nkey Enter\n" + std::string(kExit));
  EXPECT_EQ(c.rc, 0) << c.out;
  EXPECT_TRUE(c.Drew("Warning: Less than 500 kb free disk space", "Please free space or program may fail"));
}

TEST_F(ShellChain, WithoutEmsBothBoxesAndAUsableShell) {
  Make(IniTextSet(TestMachine::DefaultIniText(), "ems", "enabled", "no"), false);
  Chain c = Run("wait 2\nkey Enter\nkey Enter\nkey u\nwait 1\nkey Esc\n" + std::string(kExit));
  EXPECT_EQ(c.rc, 0) << c.out;
  EXPECT_TRUE(c.Drew("Pxrss Error", "No EMS Handler Found"));
  EXPECT_TRUE(c.Drew("EMS Memory Error:", "EMS Memory not loaded."));
  EXPECT_TRUE(c.Drew("EMS Memory not loaded.", "Utilities Menu"));
}

}  // namespace
