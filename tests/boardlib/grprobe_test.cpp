// GRPROBE on fresh machines with the drivers installed at boot, run
// through nkmachine run: its output, the monitor trace, exit codes.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/machine/ini.h"
#include "tests/machine/program_runs.h"
#include "tests/support/test_machine.h"

namespace {

// The default machine's drivers, with `keys` as (section, key, value).
std::string Ini(std::vector<std::vector<std::string>> keys = {}) {
  std::string text = TestMachine::DefaultIniText();
  text = IniTextSet(text, "drivers", "vidres", "-N");
  text = IniTextSet(text, "drivers", "audres", "yes");
  for (auto& k : keys) text = IniTextSet(text, k[0], k[1], k[2]);
  return text;
}

bool Has(const std::string& text, const std::string& line) { return text.find(line) != std::string::npos; }

TEST(GrProbe, VidFindsTheBoardAndShowsATaggedPicture) {
  TestMachine m(Ini(), false);
  ProgramRun run(m.dir(), "nkmachine", {"run", "GRPROBE", "vid"});
  ASSERT_EQ(run.Wait(), 0) << run.out();
  const std::string& out = run.out();
  for (const char* line : {"VidBoardInit C301h\n", "boards 1\n", "VidGet 4401 0 12\n", "VidGet 4404 0 512\n",
                           "VidGet 4405 0 6\n", "VidGet 4406 0 512\n", "VidGet 440E 0 1\n",
                           "pack16 8404 unpack 808010 pack8 818010\n", "VidScrShow 1\n", "free shown 830Dh\n",
                           "free 0\n", "VidPortFree 0\n", "shown port 1\n"})
    EXPECT_TRUE(Has(out, line)) << line << "\n" << out;
  std::string monitor = m.Read("state/monitor.log");
  EXPECT_TRUE(Has(monitor, "screen 100000 chroma 110000 pitch 256 crc ")) << monitor;
  EXPECT_TRUE(Has(monitor, " tag 46:7")) << monitor;
}

TEST(GrProbe, GrStartsAndPrintsTheBoardBuffers) {
  TestMachine m(Ini({{"board0", "dram", "2056K"}}), false);
  ProgramRun run(m.dir(), "nkmachine", {"run", "GRPROBE", "gr"});
  ASSERT_EQ(run.Wait(), 0) << run.out();
  const std::string& out = run.out();
  for (const char* line : {
           "GrInit 1\n",
           "GrPrint: Graphics 2.20.14 11/19/91;\n",
           " Options: Check 1, Clip 1; FatalWait 0;\n",
           "  Vram:  Total 0x202000, Avail 0x200000;\n",
           "  Video: Color YVU (2); Monitor NTSC (1); ExtDigi 0; ExtVga 0;\n",
           "  Video: ChipSpeed 25, ClutCnt 16; V1 1, V2 0;\n",
           "  Chip:  MramCnt 512, ElemSize 6; DramCnt 512, ElemSize 2;\n",
           " Func  Buff: Start v1f0000; Size 43690 (0xaaaa); End v1faaa9;\n",
           "  Font Buff: Start v1ec000; Size 16384 (0x4000); End v1effff;\n",
           "  Work Buff: Start v1e0000; Size 49152 (0xc000); End v1ebfff;\n",
           "  Cmd  Buff: Start v1faaac; Size 21844 (0x5554); End v1fffff;\n",
           "GrInit again C816h\n",
           "GrSet 4038 881Eh\n",
           "GrGet 4038 881Fh\n",
           "Bm Fmt 9Y; VRAM Addr 0x100000; X,YLen 256 240; Pitch 256; Bits 8;\n"
           " Addr2 0x110000; Len2 64 60; Pitch2 256; Addr3 0x110080; Ratio 4;\n",
           "GrExit 1\n",
       })
    EXPECT_TRUE(Has(out, line)) << line << "\n" << out;
  EXPECT_FALSE(Has(out, "FATAL ERROR")) << "FatalWait is off";
  EXPECT_FALSE(Has(out, " Boards:")) << "one board";
}

TEST(GrProbe, TheDefaultBoardKeepsTheTopBankForMicrocodeAndLists) {
  TestMachine m(Ini(), false);
  ProgramRun run(m.dir(), "nkmachine", {"run", "GRPROBE", "gr"});
  ASSERT_EQ(run.Wait(), 0) << run.out();
  EXPECT_TRUE(Has(run.out(), " Func  Buff: Start v3f0000;")) << run.out();
  EXPECT_TRUE(Has(run.out(), "End v3fdffd;\n")) << run.out();
}

TEST(GrProbe, OptionsFromVgroAndAFatalStatusWaitsForOneKey) {
  TestMachine m(Ini({{"dos", "env.VGRO", "0 0 1"}}), false);
  std::string script = m.Path("keys.txt");
  FILE* f = std::fopen(script.c_str(), "w");
  std::fputs("key enter\nkey z\n", f);
  std::fclose(f);
  ProgramRun run(m.dir(), "nkmachine", {"run", "GRPROBE", "gr"}, {"NK_SCRIPT=" + script});
  ASSERT_EQ(run.Wait(), 0) << run.out();
  const std::string& out = run.out();
  EXPECT_TRUE(Has(out, " Options: Check 0, Clip 0; FatalWait 1;\n")) << out;
  EXPECT_TRUE(Has(out, "** FATAL ERROR: Press any key to continue\a")) << out;
  EXPECT_TRUE(Has(out, "next key z\n")) << "the fatal wait took the Enter only\n" << out;
}

// Under the executive: a Ctrl-C while the video driver waits (service 37,
// for its release slots) is held by the driver-enter routine the executive
// registered with the Vid library, and stops the program as the call
// returns, with the task table.
TEST(GrProbe, ACtrlCDuringADriverWaitStopsTheProgramAfterTheCall) {
  TestMachine m(Ini(), false);
  ProgramRun run(m.dir(), "nkmachine", {"run", "GRPROBE", "ctrlc"});
  EXPECT_EQ(run.Wait(), 1) << run.out();
  const std::string& out = run.out();
  EXPECT_TRUE(Has(out, "RtxInit 0\n")) << out;
  size_t waiting = out.find("waiting\n"), ctrl_c = out.find("^C");
  ASSERT_NE(waiting, std::string::npos) << out;
  EXPECT_GT(ctrl_c, waiting) << "the Ctrl-C came during the call\n" << out;
  EXPECT_FALSE(Has(out, "after the call")) << out;
  std::regex table(R"(\nCurrent tick = [0-9a-f]+\n\n  Task  Levl Size Used Resume   Ems pages    BegTic EndTic    Event map\n\*Task000 )");
  EXPECT_TRUE(std::regex_search(out, table)) << out;
  EXPECT_TRUE(Has(out, "exit hook\n")) << out;
}

// Under the executive, two tasks write QVF files through the QVF library
// a frame at a time: both read back intact, every line is whole, and the
// second task's failed open is logged under its name.
TEST(GrProbe, TwoTasksWriteQvfFilesThroughTheLibrary) {
  TestMachine m(Ini(), false);
  ProgramRun run(m.dir(), "nkmachine", {"run", "GRPROBE", "tasks"});
  ASSERT_EQ(run.Wait(), 0) << run.out();
  const std::string& out = run.out();
  EXPECT_TRUE(Has(out, "C:\\TASK1.QVF intact\n")) << out;
  EXPECT_TRUE(Has(out, "C:\\TASK2.QVF intact\n")) << out;
  EXPECT_TRUE(std::regex_search(out, std::regex(R"(\n    Task002 +Qfl +Failure +6  0x8606 )"))) << out;
  // The writers took turns, and no line is mixed with another.
  EXPECT_TRUE(Has(out, "task 1 frame 0 written 700\ntask 2 frame 0 written 700\ntask 1 frame 1 written 700\n")) << out;
  const std::regex whole(
      R"(RtxInit 0|create 0|task [12] frame [0-5] written 700|close [12] 0|open missing 8606h|C:\\TASK[12]\.QVF intact|grprobe tasks:|    Task +Subsystem.*|    -+|    Task002 .*|exit hook)");
  std::istringstream lines(out);
  int writes = 0;
  for (std::string line; std::getline(lines, line);) {
    EXPECT_TRUE(std::regex_match(line, whole)) << "[" << line << "]";
    writes += line.find(" written ") != std::string::npos;
  }
  EXPECT_EQ(writes, 12);
  EXPECT_GT(m.Read("c/TASK2.QVF").size(), 6u * 700) << "a QVF file on the machine's drive";
}

}  // namespace
