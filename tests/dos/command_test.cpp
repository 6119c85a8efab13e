// COMMAND: COPY cases, the other built-ins in an interactive session, and a
// batch file with arguments, run as real programs on a test machine.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/dos/dos_exec.h"
#include "platform/dos/dos_files.h"
#include "platform/machine/machine.h"
#include "tests/machine/program_runs.h"
#include "tests/support/test_machine.h"

namespace {

class Command : public ::testing::Test {
 protected:
  void SetUp() override {
    mkdir(m_.Path("c/JOB").c_str(), 0777);
    mkdir(m_.Path("c/JOB2").c_str(), 0777);
    Host("c/JOB/REEL001.DBF", "table one");
    Host("c/JOB/REEL002.DBF", "table two");
    Host("c/JOB/AUD1001.MIX", "mix 1");
    Host("c/JOB/AUD2001.MIX", "mix 2");
    Host("c/JOB/NOTE.TXT", "line one\r\nline two\r\n\x1Ahidden");
    ASSERT_EQ(DosChdir("C:\\JOB"), 0);
  }
  void Host(const std::string& rel, const std::string& text) {
    std::ofstream(m_.Path(rel), std::ios::binary) << text;
  }
  bool Exists(const std::string& rel) {
    struct stat st;
    return stat(m_.Path(rel).c_str(), &st) == 0;
  }
  // Runs COMMAND with `argv` while its standard output goes to a file, and
  // standard input comes from `input` when given.
  int Run(const std::vector<std::string>& argv, std::string* out, const std::string& input = "") {
    uint16_t o, saved_out, i = 0, saved_in = 0;
    EXPECT_EQ(DosCreate("C:\\OUT.TXT", 0, &o), 0);
    DosDup(1, &saved_out);
    DosForceDup(o, 1);
    if (!input.empty()) {
      Host("c/IN.TXT", input);
      EXPECT_EQ(DosOpen("C:\\IN.TXT", 0, &i), 0);
      DosDup(0, &saved_in);
      DosForceDup(i, 0);
    }
    int rc = DosSpawn(kDosExecWait, argv[0], argv);
    DosForceDup(saved_out, 1);
    DosClose(saved_out);
    DosClose(o);
    if (!input.empty()) {
      DosForceDup(saved_in, 0);
      DosClose(saved_in);
      DosClose(i);
    }
    *out = m_.Read("c/OUT.TXT");
    return rc;
  }
  int RunC(const std::string& line, std::string* out) { return Run({"COMMAND", "/C", line}, out); }

  TestMachine m_;
};

TEST_F(Command, CopyCases) {
  struct Case {
    const char* line;
    int rc;
    const char* output;
    std::vector<std::pair<const char*, const char*>> files;  // host file, content
  } cases[] = {
      {"COPY REEL001.DBF \\JOB2", 0, "        1 file(s) copied\r\n", {{"c/JOB2/REEL001.DBF", "table one"}}},
      {"copy aud?001.* \\job2 > NUL", 0, "",
       {{"c/JOB2/AUD1001.MIX", "mix 1"}, {"c/JOB2/AUD2001.MIX", "mix 2"}}},
      {"COPY REEL*.DBF *.BAK", 0,
       "REEL001.DBF\r\nREEL002.DBF\r\n        2 file(s) copied\r\n",
       {{"c/JOB/REEL001.BAK", "table one"}, {"c/JOB/REEL002.BAK", "table two"}}},
      {"COPY REEL00?.DBF A:", 0, "REEL001.DBF\r\nREEL002.DBF\r\n        2 file(s) copied\r\n",
       {{"a/REEL001.DBF", "table one"}, {"a/REEL002.DBF", "table two"}}},
      {"COPY A:REEL002.DBF CMXFILE.EDL>NUL", 0, "", {{"c/JOB/CMXFILE.EDL", "table two"}}},
      {"COPY REEL001.DBF C:\\JOB2\\COPY????.DBF", 0, "        1 file(s) copied\r\n",
       {{"c/JOB2/COPY001.DBF", "table one"}}},
      {"COPY AUD*.MIX ALL.MIX", 0, "AUD1001.MIX\r\nAUD2001.MIX\r\n        1 file(s) copied\r\n",
       {{"c/JOB/ALL.MIX", "mix 1mix 2"}}},
      {"COPY C:\\JOB2 A:\\", 0, nullptr, {{"a/COPY001.DBF", "table one"}}},  // a directory source
      {"COPY NOSUCH.DBF X", 1, "File not found - NOSUCH.DBF\r\n        0 file(s) copied\r\n", {}},
      {"COPY REEL001.DBF reel001.dbf", 1,
       "File cannot be copied onto itself\r\n        0 file(s) copied\r\n", {}},
      {"COPY", 1, "Required parameter missing\r\n", {}},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(RunC(c.line, &out), c.rc) << c.line;
    if (c.output) {
      EXPECT_EQ(out, c.output) << c.line;
    }
    for (const auto& [file, content] : c.files) EXPECT_EQ(m_.Read(file), content) << c.line;
  }
}

TEST_F(Command, SystemRunsALineThroughComspec) {
  EXPECT_EQ(DosSystem("COPY REEL001.DBF \\JOB2\\X.DBF > NUL"), 0);
  EXPECT_EQ(m_.Read("c/JOB2/X.DBF"), "table one");
  EXPECT_EQ(DosSystem("dosprobe exit:3"), 3);
  EXPECT_EQ(DosSystem("COPY NOSUCH.DBF X > NUL"), 1);
  std::string log = m_.Read("state/exec.log");
  EXPECT_NE(log.find("spawn C:\\NK\\COMMAND.COM dir=C:\\JOB args=\"C:\\NK\\COMMAND.COM\" \"/C\" \"dosprobe exit:3\""),
            std::string::npos)
      << log;
}

TEST_F(Command, InteractiveSessionWithTheOtherBuiltIns) {
  std::string out;
  int rc = Run({"COMMAND"}, &out,
               "REN REEL001.DBF FIRST.DBF\n"
               "REN AUD?001.MIX AUD?001.OLD\n"
               "DEL REEL002.DBF\n"
               "DEL NOSUCH.*\n"
               "MD SUB\n"
               "CD SUB\n"
               "CD\n"
               "CD ..\n"
               "RD SUB\n"
               "RD NOSUCH\n"
               "TYPE NOTE.TXT\n"
               "ECHO done\n"
               "ECHO.\n"
               "A:\n"
               "CD C:\n"
               "C:\n"
               "echo x; rm -rf /tmp/x\n"
               "NOSUCH arg\n"
               "EXIT\n"
               "ECHO never\n");
  EXPECT_EQ(rc, 1);  // the result of the last line before EXIT
  EXPECT_EQ(out,
            "C:\\JOB>C:\\JOB>C:\\JOB>C:\\JOB>File not found\r\n"
            "C:\\JOB>C:\\JOB>C:\\JOB\\SUB>C:\\JOB\\SUB\r\n"
            "C:\\JOB\\SUB>C:\\JOB>C:\\JOB>Invalid path, not directory,\r\nor directory not empty\r\n"
            "C:\\JOB>line one\r\nline two\r\n"
            "C:\\JOB>done\r\n"
            "C:\\JOB>\r\n"
            "C:\\JOB>A:\\>C:\\JOB\r\n"
            "A:\\>C:\\JOB>x; rm -rf /tmp/x\r\n"
            "C:\\JOB>Bad command or file name\r\n"
            "C:\\JOB>");
  EXPECT_TRUE(Exists("c/JOB/FIRST.DBF"));
  EXPECT_TRUE(Exists("c/JOB/AUD1001.OLD") && Exists("c/JOB/AUD2001.OLD"));
  EXPECT_FALSE(Exists("c/JOB/REEL002.DBF"));
  EXPECT_FALSE(Exists("c/JOB/SUB"));
}

TEST_F(Command, BatchFileWithArguments) {
  Host("c/JOB/MKJOB.BAT",
       "@ECHO OFF\r\n"
       "REM make a job from this one\r\n"
       "MD \\%1\r\n"
       "COPY REEL00?.DBF \\%1 > NUL\r\n"
       "ECHO made %1 from %0 (100%%)\r\n"
       "dosprobe note:%2 exit:6\r\n");
  std::string out;
  // Through COMMAND /C, and as a program started by exec (COMSPEC runs it).
  EXPECT_EQ(RunC("MKJOB NEWJOB hello", &out), 6);
  EXPECT_EQ(out, "made NEWJOB from MKJOB (100%)\r\n");
  EXPECT_EQ(m_.Read("c/NEWJOB/REEL002.DBF"), "table two");
  EXPECT_EQ(Run({"MKJOB", "JOB3", "again"}, &out), 6);
  EXPECT_EQ(out, "made JOB3 from C:\\JOB\\MKJOB.BAT (100%)\r\n");
  EXPECT_EQ(m_.Read("c/JOB3/REEL001.DBF"), "table one");
  std::string notes = m_.Read("c/NOTES.TXT");
  EXPECT_NE(notes.find("hello cwd=C:\\JOB"), std::string::npos) << notes;
  EXPECT_NE(notes.find("again cwd=C:\\JOB"), std::string::npos) << notes;
  // A batch started from a batch does not return to it.
  Host("c/JOB/FIRST.BAT", "@ECHO OFF\r\nECHO first\r\nSECOND x\r\nECHO never\r\n");
  Host("c/JOB/SECOND.BAT", "ECHO second %1\r\n");
  EXPECT_EQ(RunC("FIRST", &out), 0);
  EXPECT_EQ(out, "first\r\nsecond x\r\n");
  // Batch lines are shown while ECHO is on.
  Host("c/JOB/SHOW.BAT", "ECHO hi\r\n@ECHO quiet\r\n");
  EXPECT_EQ(RunC("SHOW", &out), 0);
  EXPECT_EQ(out, "C:\\JOB>ECHO hi\r\nhi\r\nquiet\r\n");
}

}  // namespace

namespace {

// DIR lists with the machine's clock; VER names the DOS.
TEST_F(Command, DirAndVer) {
  std::string out;
  ASSERT_EQ(RunC("ECHO made > MADE.TXT", &out), 0);
  EXPECT_EQ(RunC("DIR MADE.TXT", &out), 0);
  EXPECT_NE(out.find(" Directory of C:\\JOB\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("MADE     TXT         6 03-06-95   9:00a\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("        1 file(s)          6 bytes\r\n"), std::string::npos) << out;
  EXPECT_EQ(RunC("DIR", &out), 0);
  EXPECT_NE(out.find(".              <DIR>"), std::string::npos) << out;
  EXPECT_NE(out.find("REEL001  DBF         9"), std::string::npos) << out;
  EXPECT_EQ(RunC("DIR *.XYZ", &out), 1);
  EXPECT_NE(out.find("File not found"), std::string::npos) << out;
  EXPECT_EQ(RunC("VER", &out), 0);
  EXPECT_EQ(out, "\r\nDOS Version 5.00\r\n\r\n");
}

// Standard input from a file and through a pipe, whose file in TMP goes
// again when the line is done.
TEST_F(Command, InputRedirectionAndPipes) {
  Host("c/JOB/IN.TXT", "ECHO from the file\r\nVER\r\n");
  std::string out;
  EXPECT_EQ(RunC("COMMAND < IN.TXT", &out), 0);
  EXPECT_NE(out.find("from the file\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("DOS Version 5.00"), std::string::npos) << out;
  EXPECT_EQ(RunC("TYPE IN.TXT | COMMAND > PIPED.TXT", &out), 0);
  EXPECT_EQ(out, "");
  EXPECT_NE(m_.Read("c/JOB/PIPED.TXT").find("from the file\r\n"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_empty(m_.Path("c/TMP")));
  EXPECT_EQ(RunC("COMMAND < NOSUCH.TXT", &out), 1);
  EXPECT_EQ(out, "File not found\r\n");
  EXPECT_EQ(RunC("TYPE NOTE.TXT | NOSUCH", &out), 1);
  EXPECT_EQ(out, "Bad command or file name\r\n");
}

// A batch file that names itself hands over to itself: no nesting, no
// crash, until the machine's chain limit stops it; CALL comes back.
TEST_F(Command, SelfCallingBatchRunsUntilTheChainLimit) {
  Host("c/JOB/LOOP.BAT", "@ECHO OFF\r\nLOOP\r\n");
  std::string out;
  EXPECT_EQ(RunC("LOOP", &out), kExitChainDepth) << out;
  EXPECT_NE(m_.Read("state/faults.log").find("the chain is stopped"), std::string::npos);
  Host("c/JOB/OUTER.BAT", "@ECHO OFF\r\nCALL INNER one\r\nECHO back\r\n");
  Host("c/JOB/INNER.BAT", "ECHO inner %1\r\n");
  EXPECT_EQ(RunC("OUTER", &out), 0);
  EXPECT_EQ(out, "inner one\r\nback\r\n");
}

// Command lines never reach a host shell: what a shell would take as
// commands is text, or a name DOS cannot find.
TEST_F(Command, NoLineReachesAHostShell) {
  std::string marker = m_.Path("pwned");
  struct Case {
    std::string line;
    int rc;
    const char* output;
  } cases[] = {
      {"nosuch; touch " + marker, 1, "Bad command or file name\r\n"},
      {"nosuch && touch " + marker, 1, "Bad command or file name\r\n"},
      {"touch " + marker, 1, "Bad command or file name\r\n"},
      {"ECHO $(touch " + marker + ")", 0, nullptr},
      {"ECHO `touch " + marker + "` | cat", 1, "Bad command or file name\r\n"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(RunC(c.line, &out), c.rc) << c.line;
    if (c.output) {
      EXPECT_EQ(out, c.output) << c.line;
    }
    EXPECT_FALSE(HostFileExists(marker)) << c.line;
  }
  EXPECT_EQ(DosSystem("x | touch " + marker), 1);
  EXPECT_FALSE(HostFileExists(marker));
}

// Standard input that stays open with nothing in it: COMMAND waits no
// longer than the wall-clock watchdog lets it.
TEST(CommandInput, ASilentPipeEndsWithTheWatchdog) {
  TestMachine m(IniTextSet(TestMachine::DefaultIniText(), "machine", "wall_watchdog", "2"), false);
  int p[2];
  ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);  // the program gets only the read end
  ProgramRun run(m.dir(), "nkmachine", {"run", "COMMAND"}, {}, p[0]);
  close(p[0]);
  EXPECT_EQ(run.Wait(), kExitWatchdog) << run.out();
  close(p[1]);
  // With input it runs the lines and ends with its end.
  ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);  // the program gets only the read end
  ProgramRun lines(m.dir(), "nkmachine", {"run", "COMMAND"}, {}, p[0]);
  close(p[0]);
  ASSERT_EQ(write(p[1], "ECHO piped\nVER\n", 15), 15);
  close(p[1]);
  EXPECT_EQ(lines.Wait(), 0) << lines.out();
  EXPECT_NE(lines.out().find("piped\r\n"), std::string::npos) << lines.out();
}

// Ctrl-C in the host terminal stops a batch file that loops for ever.
TEST(CommandInput, CtrlCStopsALoopingBatch) {
  TestMachine m(IniTextSet(TestMachine::DefaultIniText(), "machine", "chain_limit", "0"), false);
  std::ofstream(m.Path("c/LOOP.BAT"), std::ios::binary) << "@ECHO OFF\r\nDOSPROBE note:round\r\nLOOP\r\n";
  ProgramRun run(m.dir(), "nkmachine", {"run", "COMMAND", "/C", "LOOP"});
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (m.Read("c/NOTES.TXT").size() < 400 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // The host terminal sends it to the whole chain.
  run.SignalGroup(SIGINT);
  run.Wait();
  size_t rounds = m.Read("c/NOTES.TXT").size();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(m.Read("c/NOTES.TXT").size(), rounds) << "the loop has ended";
  EXPECT_EQ(m.Read("state/faults.log").find("stack"), std::string::npos);
}

}  // namespace
