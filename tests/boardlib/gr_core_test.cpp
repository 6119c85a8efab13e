// The Gr core: start-up with its options, the board record it fills, the
// field codes of both records, board switching and its undo, the frame
// count, the fatal report.
#include <gtest/gtest.h>

#include "board/gr/gr_internal.h"
#include "tests/boardlib/boardlib_test_util.h"

namespace {

// Each row starts the library on a fresh machine, because GrInit does its work only once. VGRO is
// read by position as check, clip and fatal wait, and a missing number keeps its default: "0"
// turns off check alone and leaves clip 1 and wait 0.
TEST(GrInit, StartsOnceWithTheOptionsOfVgro) {
  struct Case {
    const char* vgro;
    const char* version;
    uint16_t status;
    int check, clip, wait;
  } cases[] = {
      {nullptr, nullptr, 1, 1, 1, 0},
      {"0 0 1", nullptr, 1, 0, 0, 1},
      {"0", nullptr, 1, 0, 1, 0},
      {"", "2.20.14", 1, 1, 1, 0},
      {nullptr, "2.20.13", 0xC815, 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vgro ? c.vgro : "no VGRO");
    BoardLibMachine bm;
    if (c.vgro) StdEnvSetForTest("VGRO", c.vgro);
    // Statuses are signed and these codes have the top bit set, so the cast to uint16_t lets them
    // be compared in hex. The 2.20.13 row returns C815h yet must pass every check below, so that
    // status does not stop the start.
    EXPECT_EQ(uint16_t(GrInit(c.version)), c.status);
    EXPECT_EQ(GrG()->check, c.check);
    EXPECT_EQ(GrG()->clip, c.clip);
    EXPECT_EQ(GrG()->fatal_wait, c.wait);
    EXPECT_EQ(GrG()->no_section, 1);
    EXPECT_EQ(GrG()->boards, 1);
  }
  // A second start changes nothing and says so; so does one after GrExit.
  BoardLibMachine bm;
  ASSERT_EQ(GrInit(nullptr), 1);
  // A marker: clip is 1 by default, so a second GrInit that read its options again would overwrite
  // this 0.
  GrG()->clip = 0;
  GrBoardState before = *GrB();
  EXPECT_EQ(uint16_t(GrInit(nullptr)), 0xC816);
  EXPECT_EQ(GrG()->clip, 0);
  EXPECT_EQ(std::memcmp(&before, GrB(), sizeof before), 0);
  EXPECT_EQ(GrExit(), 1);
  // GrExit does not clear the started state, so a program cannot start the library again by
  // exiting first.
  EXPECT_EQ(uint16_t(GrInit(nullptr)), 0xC816);
}

TEST(GrInit, ExitWithoutInitAndTheVidReset) {
  BoardLibMachine bm;
  EXPECT_EQ(uint16_t(GrExit()), 0xE814);
  EXPECT_TRUE(StdLogged().empty()) << "not logged";
  ASSERT_EQ(GrInit(nullptr), 1);
  VidHandle port = 0;
  ASSERT_EQ(VidPortCreate(&port), 0);
  EXPECT_EQ(GrExit(), 1);
  EXPECT_EQ(uint16_t(VidPortFree(port)), 0x830A) << "GrExit freed every port";
}

TEST(GrInit, TheBoardRecordComesFromTheVramDriverAndTheVidLibrary) {
  // The expected addresses fit a split of the top 64K bank into thirds. With 4M, 3F0000h to
  // 3FDFFFh is E000h bytes and a third is 4AAAh: func takes two thirds (9554h), cmd one, ending at
  // 3FDFFDh. With 2056K the bank is full and a third is 5555h: func ends at 1FAAA9h, cmd starts at
  // the next multiple of four, 1FAAACh, and stops at the top of memory.
  struct Case {
    const char* dram;
    uint32_t total, avail;
    uint32_t func_start, func_end, cmd_start, cmd_end, work_start, font_start;
  } cases[] = {
      {"2056K", 0x202000, 0x200000, 0x1F0000, 0x1FAAA9, 0x1FAAAC, 0x1FFFFF, 0x1E0000, 0x1EC000},
      {"4M", 0x400000, 0x3FE000, 0x3F0000, 0x3F9553, 0x3F9554, 0x3FDFFD, 0x3E0000, 0x3EC000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dram);
    BoardLibMachine bm({{"dram", c.dram}});
    ASSERT_EQ(GrInit(nullptr), 1);
    const GrBoardState& b = *GrB();
    EXPECT_EQ(b.vram_total, c.total);
    EXPECT_EQ(b.vram_avail, c.avail);
    EXPECT_EQ(b.vram_top, c.avail - 1);
    EXPECT_EQ(b.func_start, c.func_start);
    EXPECT_EQ(b.func_end, c.func_end);
    EXPECT_EQ(b.cmd_start, c.cmd_start);
    EXPECT_EQ(b.cmd_end, c.cmd_end);
    EXPECT_EQ(b.work_start, c.work_start);
    // End addresses are inclusive. Work (C000h bytes) and font (4000h bytes) together fill the 64K
    // bank just below func.
    EXPECT_EQ(b.work_end, c.work_start + 0xBFFF);
    EXPECT_EQ(b.font_start, c.font_start);
    EXPECT_EQ(b.font_end, c.font_start + 0x3FFF);
    EXPECT_EQ(b.func_cur, b.func_start);
    EXPECT_EQ(b.cmd_cur, b.cmd_start);
    EXPECT_EQ(b.timeout, 10000u);
    EXPECT_EQ(b.window_size, 16384u);
    EXPECT_EQ(b.vram_variant, 2);
    EXPECT_EQ(b.vram_irq, 10);
    EXPECT_EQ(b.vid_8409, c.total - c.avail);
  }
  BoardLibMachine bm;
  ASSERT_EQ(GrInit(nullptr), 1);
  const GrBoardState& b = *GrB();
  EXPECT_EQ(b.mram_cnt, 512);
  EXPECT_EQ(b.mram_elem, 6);
  EXPECT_EQ(b.dram_cnt, 512);
  EXPECT_EQ(b.dram_elem, 2);
  EXPECT_EQ(b.clut_cnt, 16);
  EXPECT_EQ(b.color_space, 2);
  EXPECT_EQ(b.monitor, 1);
  EXPECT_EQ(b.vid_4401, 12);
  EXPECT_EQ(b.chip_speed, 25);
  EXPECT_EQ(b.rop_count, 17);
  int16_t code = 0;
  ASSERT_TRUE(GrRopCode(4, &code));
  EXPECT_EQ(uint16_t(code), 0x1440) << "the V1 column";
  ASSERT_TRUE(GrRopCode(16, &code));
  EXPECT_EQ(uint16_t(code), 0x11C0);
  // Valid indexes run from 0 to rop_count - 1, so 17 is the first one refused.
  EXPECT_FALSE(GrRopCode(17, &code));
  // The processor stays halted: the last start word is the halt.
  uint32_t status = 0;
  EXPECT_EQ(VidParmGet(128, &status), 0);
}

TEST(GrFields, CodesOfBothRecords) {
  BoardLibMachine bm;
  ASSERT_EQ(GrInit(nullptr), 1);
  // The top two bits of a code give the size (0 byte, 1 word, 2 dword, 3 pointer), 2000h selects
  // the board record and the low byte is the offset: A078h is the dword at 78h of the board
  // record. In the get column 0 stands for any status that is not negative.
  struct Case {
    const char* name;
    uint16_t code;
    int32_t value;
    uint16_t set, get;
  } cases[] = {
      {"a word of the global record", 0x400A, 0, StdOk, 0},
      {"beyond the global record", 0x4038, 1, 0x881E, 0x881F},
      {"a dword ending past the record", 0x8036, 1, 0x881E, 0x881F},
      {"a byte code", 0x0008, 1, 0x881F, 0x881E},
      {"a pointer code", 0xC014, 1, 0x881F, 0x810D},
      {"the last word a code reaches in the board record", 0x60FE, 5, StdOk, 0},
      {"offsets are the low byte only", 0x617A, 6, StdOk, 0},
      {"the time-out", 0xA078, 500, StdOk, 0},
      {"a buffer start (the move comes with the microcode)", 0xA00C, 0x100000, 0x881F, 0},
      {"a code between the buffer codes", 0xA00A, 0, 0x881F, 0},
      {"past the buffer codes", 0xA028, 7, StdOk, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one machine, so accepted values stay for later rows. The copies are taken
    // anew for each row, to prove that a refused set changes neither record.
    GrGlobals g = *GrG();
    GrBoardState b = *GrB();
    StdStatus st = GrSet(c.code, c.value);
    EXPECT_EQ(uint16_t(st), c.set);
    if (st < 0) {
      EXPECT_EQ(std::memcmp(&g, GrG(), sizeof g), 0);
      EXPECT_EQ(std::memcmp(&b, GrB(), sizeof b), 0);
    }
    int32_t out = -1;
    st = GrGet(c.code, &out);
    if (c.get) {
      EXPECT_EQ(uint16_t(st), c.get);
    } else {
      EXPECT_GE(st, 0);
      if (c.set == StdOk) {
        // A word code is compared by its low 16 bits only, since the upper half of out may still
        // hold its initial -1.
        EXPECT_EQ((c.code >> 14) == 1 ? int16_t(out) : out, c.value);
      }
    }
  }
  // With Check off the record bounds still hold.
  EXPECT_EQ(GrSet(0x4008, 0), StdOk);
  EXPECT_EQ(uint16_t(GrSet(0x40FE, 1)), 0x881E);
  EXPECT_EQ(GrB()->v2, 0) << "0x617A is offset 7Ah, not V2";
}

TEST(GrFields, VideoStateAndDisplayGoThroughTheVidLibrary) {
  BoardLibMachine bm;
  ASSERT_EQ(GrInit(nullptr), 1);
  EXPECT_EQ(GrSet(0x609E, 1), 1);
  EXPECT_EQ(GrB()->video_state, 1);
  EXPECT_EQ(GrB()->max_res_x, 1536);
  EXPECT_EQ(GrB()->max_digi_y, 480);
  // Mode 2 needs a VGA monitor: the driver's refusal, nothing stored.
  EXPECT_EQ(uint16_t(GrSet(0x609E, 2)), 0x8310);
  EXPECT_EQ(GrB()->video_state, 1);
  EXPECT_EQ(GrSet(0x609C, 0), 1);
  EXPECT_EQ(GrB()->display, 1) << "key mode 0 reads back as 1 without -K";
}

TEST(GrBoards, SwitchingStartsANewBoardOnceAndUndoesAFailure) {
  BoardRegister();
  DriversRegister();
  TestMachine m(IniTextSet(TestMachine::DefaultIniText(), "board1", "dram", "2M"));
  // VIDRES has to run before the header is copied, because the bytes copied lie just in front of
  // the handler it installs.
  ASSERT_EQ(RunProgram(m, "VIDRES", {"-N"}).rc, 0);
  BoardLibFresh();
  // Board 1: the same driver behind a header copy in front of its INT B.
  uint8_t b1 = uint8_t(BoardGetConfig(1).base_int);
  uint32_t at = Scratch(2);
  uint8_t hdr[12];
  ArenaRead(Linear(GetVector(BaseInt())) - 12, hdr, 12);
  ArenaWrite(at, hdr, 12);
  // Only the 12 header bytes are copied, with no handler behind them. The vector points just past
  // them because the driver's header is looked for in front of the interrupt's target.
  SetVector(b1, FarFromLinear(at + 12));
  ASSERT_EQ(GrInit(nullptr), 1);
  ASSERT_EQ(GrG()->boards, 2);
  EXPECT_EQ(uint16_t(GrSetBoard(2)), 0x8801);
  EXPECT_EQ(uint16_t(GrSetBoard(-1)), 0x8801);
  // First use of board 1 fills its record from its own VRAM driver.
  EXPECT_EQ(GrSet(0x4010, 1), 1);
  EXPECT_EQ(GrG()->board, 1);
  EXPECT_EQ(GrB()->vram_total, 0x200000u);
  EXPECT_EQ(GrB()->v1, 0) << "a new board starts from a zero record";
  EXPECT_EQ(GrB()->mram_cnt, 512) << "the driver's value";
  EXPECT_EQ(GrSet(0x6098, 5), StdOk);  // ClutCnt of board 1
  EXPECT_EQ(GrSetBoard(0), 1);
  EXPECT_EQ(GrB()->vram_total, 0x400000u);
  EXPECT_EQ(GrB()->clut_cnt, 16);
  EXPECT_EQ(GrB()->v1, 1);
  // The Vid library keeps its own current board, which must follow each switch, or its calls would
  // reach the wrong driver.
  EXPECT_EQ(VidBoardCurrent(), 0);
  EXPECT_EQ(GrSetBoard(1), 1);
  EXPECT_EQ(GrB()->clut_cnt, 5) << "switching back copies, it does not start again";
  EXPECT_EQ(GrSetBoard(0), 1);

  // A board whose start fails leaves board 0 as it was.
  GrResetForTest();
  VidResetForTest();
  ZnvResetForTest();
  FarPtr failing = ThunkLocal([](Regs& r, void*) { r.ax = 0x830E; r.dx = 0; }, nullptr);
  // Words 6 and 8 of the header hold the offset and segment of the driver's entry. Only board 1's
  // copy is changed, so GrInit on board 0 still succeeds.
  Poke16(at + 6, failing.off);
  Poke16(at + 8, failing.seg);
  ASSERT_EQ(GrInit(nullptr), 1);
  GrBoardState before = *GrB();
  EXPECT_EQ(uint16_t(GrSetBoard(1)), 0x830E);
  EXPECT_EQ(GrG()->board, 0);
  EXPECT_EQ(VidBoardCurrent(), 0);
  EXPECT_EQ(std::memcmp(&before, GrB(), sizeof before), 0);
  // A failed start must not mark the board as started, or this second call would switch to a
  // record that was never filled.
  EXPECT_EQ(uint16_t(GrSetBoard(1)), 0x830E) << "and starts it again next time";
  // The thunk is freed last, as board 1's header points at it until then.
  ThunkFreeLocal(failing);
}

TEST(GrCore, FrameCountFatalAndMemory) {
  BoardLibMachine bm;
  ASSERT_EQ(GrInit(nullptr), 1);
  // Four fields are two interlaced frames, enough to reach a count of 1 and far short of 1000.
  WaitFields(4);  // the count runs from the driver's last show (FFFEh)
  EXPECT_EQ(uint16_t(GrFrameCountCheck(-1)), 0x8801);
  EXPECT_EQ(GrFrameCountCheck(0), 1);
  EXPECT_EQ(GrFrameCountCheck(1), 1);
  EXPECT_EQ(GrFrameCountCheck(1000), 0);
  GrSet(0x4008, 0);
  EXPECT_EQ(GrFrameCountCheck(-1), 1) << "without Check a negative count is simply reached";
  // A fatal status is logged; FatalWait 0 waits for nothing.
  StdErrSet(3, 0);
  EXPECT_EQ(uint16_t(GrFatal(StdStat(0xE814))), 0xE814);
  // The whole log is compared, so the fatal status must be there exactly once and alone.
  EXPECT_EQ(StdLogged(), std::vector<int16_t>{int16_t(0xE814)});
  void* p = nullptr;
  EXPECT_EQ(GrMemAlloc(100, &p), 1);
  // Byte 99 is the last of the 100, so this catches a block that is not cleared to its end.
  EXPECT_EQ(static_cast<uint8_t*>(p)[99], 0);
  EXPECT_EQ(GrMemFree(p), 1);
  EXPECT_EQ(uint16_t(GrMemAlloc(0, &p)), 0x8817);
}

}  // namespace

namespace {

// Every status the two libraries raise has a text in their message files
// (installed on the machine like the others).
TEST(GrMessages, EveryCodeOfTheLibrariesHasItsText) {
  BoardLibMachine bm;
  for (uint16_t code : {0x8800, 0x8801, 0x8802, 0x8817, 0x881E, 0x881F, 0x8828, 0x8829, 0x882C, 0x8833, 0x883D,
                        0x883E, 0x8859, 0xC815, 0xC816, 0xC834, 0xE814, 0xE83B, 0x8305, 0x8308, 0x830A, 0x830B,
                        0x830D, 0x830E, 0xC301, 0xE302, 0xE303}) {
    std::string text = StdErrText(StdStat(code));
    EXPECT_FALSE(text.empty()) << std::hex << code;
    // Text alone is not enough: one that says "unavailable" counts as a missing message.
    EXPECT_EQ(text.find("unavailable"), std::string::npos) << std::hex << code << ": " << text;
  }
  EXPECT_STREQ(StdErrText(StdStat(0xC816)), "GrInit called a second time");
}

}  // namespace
