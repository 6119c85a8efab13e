// The Vid library against the resident video driver: the board search,
// status values, colour packing, ports and screens with their driver
// objects, the attribute flags, colour tables, hooks and the wrappers.
#include <gtest/gtest.h>

#include <cstring>

#include "board/vid/vid_internal.h"
#include "tests/boardlib/boardlib_test_util.h"

namespace {

// A 12-byte driver header in front of a fake INT B handler of board 1,
// naming board 0's driver entry (so the search finds a second board).
void FakeSecondBoard() {
  // The 12 bytes in front of board 0's handler are copied to scratch memory and board 1's vector
  // is pointed just past the copy, so the header again sits directly before the handler address.
  // Nothing is written at that address itself: the vector is there for the search to read, not to
  // be raised.
  uint8_t b0 = BaseInt(), b1 = uint8_t(BoardGetConfig(1).base_int);
  uint32_t hdr0 = Linear(GetVector(b0)) - 12;
  uint32_t at = Scratch(2);
  uint8_t hdr[12];
  ArenaRead(hdr0, hdr, 12);
  ArenaWrite(at, hdr, 12);
  SetVector(b1, FarFromLinear(at + 12));
}

// Each case builds its own machine, because the search result depends on the devices and the
// driver present when VidBoardInit runs. A version mismatch gives C301h yet still leaves one
// usable board, while E303h and E302h leave none, so a nonzero status alone does not mean that no
// board was found.
TEST(VidBoards, SearchFindsBoardsBehindTheSignature) {
  struct Case {
    const char* name;
    std::initializer_list<std::pair<const char*, const char*>> keys;
    bool vidres;
    bool fake_second;
    const char* version;
    uint16_t status;
    int boards;
  } cases[] = {
      {"one board", {}, true, false, nullptr, 0, 1},
      {"our version", {}, true, false, "2.20.14", 0, 1},
      {"another version still finds the board", {}, true, false, "2.20.13", 0xC301, 1},
      {"no VRAM device", {{"enabled", "no"}}, false, false, nullptr, 0xE303, 0},
      {"a VRAM device without the driver", {}, false, false, nullptr, 0xE302, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoardLibMachine bm(c.keys, c.vidres ? std::vector<std::string>{"-N"} : std::vector<std::string>{"no"});
    EXPECT_EQ(uint16_t(VidBoardInit(c.version)), c.status);
    EXPECT_EQ(VidBoardCount(), c.boards);
    // The current board is an index, so 0 means the first board and -1 means none.
    EXPECT_EQ(VidBoardCurrent(), c.boards ? 0 : -1);
  }
}

// The machine is put together by hand because board 1 needs its own memory size. With 2 MB there
// and 4 MB on board 0, the VRAM total tells which board's driver answered a call.
TEST(VidBoards, SelectSetsTheVideoAndVramEntries) {
  BoardRegister();
  DriversRegister();
  std::string text = IniTextSet(TestMachine::DefaultIniText(), "board1", "dram", "2M");
  TestMachine m(text);
  ASSERT_EQ(RunProgram(m, "VIDRES", {"-N"}).rc, 0);
  BoardLibFresh();
  // Board 1's INT B has no signature in front of it: one board.
  EXPECT_EQ(VidBoardInit(nullptr), 0);
  EXPECT_EQ(VidBoardCount(), 1);
  EXPECT_EQ(uint16_t(VidBoardSelect(1)), 0x8308);

  // The library starts afresh before the second search, which has to count again: the same
  // VidBoardInit gave 1 above and gives 2 once the copied header is in place.
  BoardLibFresh();
  FakeSecondBoard();
  EXPECT_EQ(VidBoardInit(nullptr), 0);
  ASSERT_EQ(VidBoardCount(), 2);
  uint8_t b1 = uint8_t(BoardGetConfig(1).base_int);
  // Setting 5001h selects the board just as VidBoardSelect does. The VRAM entry must follow it,
  // and it is the vector one above the board's base interrupt.
  EXPECT_EQ(VidSet(0, 0x5001, 1), 0);
  EXPECT_TRUE(VramEntry() == GetVector(uint8_t(b1 + 1)));
  int16_t cur = 0, count = 0;
  VidGet(0, 0x5001, &cur);
  VidGet(0, 0x5002, &count);
  EXPECT_EQ(cur, 1);
  EXPECT_EQ(count, 2);
  // The VRAM wrappers now reach board 1's driver: its 2 MB.
  uint32_t total = 0;
  EXPECT_EQ(VramIntInfo(kVramInfoTotal, &total), 0);
  EXPECT_EQ(total, 0x200000u);
  EXPECT_EQ(VidBoardSelect(0), 0);
  EXPECT_TRUE(VramEntry() == GetVector(uint8_t(BaseInt() + 1)));
  EXPECT_EQ(VramIntInfo(kVramInfoTotal, &total), 0);
  EXPECT_EQ(total, 0x400000u);
  // The driver's far entry lies 6 bytes before the handler, halfway into the 12-byte header.
  // FakeSecondBoard copies it along, so both boards name the same driver entry.
  EXPECT_TRUE(VidDrvEntry() == PeekFar(Linear(GetVector(BaseInt())) - 6));
}

// The support layer's driver link starts the Vid library when no entry is
// known yet: the library's board start is the one VidDrvCallInit runs.
TEST(VidBoards, TheDriverLinkStartsTheLibrary) {
  {
    // The inner block ends this machine before the one without a driver is built. No VidBoardInit
    // is called here, hence the -1 before the driver call and the 0 after it.
    BoardLibMachine bm;
    EXPECT_EQ(VidBoardCurrent(), -1);
    EXPECT_NE(VidDrvCallInit(46), 0xFFFFFFFFu);
    EXPECT_EQ(VidBoardCount(), 1);
    EXPECT_EQ(VidBoardCurrent(), 0);
  }
  BoardLibMachine none({}, {"no"});
  EXPECT_EQ(VidDrvCallInit(46), 0xFFFFFFFFu);
  // The failed start is reported twice: by the all-ones return value and by one log entry. The log
  // keeps signed 16-bit values, so the status needs the cast to compare equal.
  EXPECT_EQ(StdLogged(), std::vector<int16_t>{int16_t(0xE302)});
}

// The size of the variable passed to VidGet must fit the code. In these tests the 4xxxh and 5xxxh
// codes take a 16-bit variable, the 8xxxh, 9xxxh and Cxxxh codes a 32-bit one.
TEST(VidSettings, StatusValuesComeFromTheDriversStatusBlock) {
  BoardLibMachine bm;
  struct Case {
    uint16_t code;
    int16_t value;
  } cases[] = {
      {0x4401, 12}, {0x4403, 25}, {0x4404, 512}, {0x4405, 6}, {0x4406, 512}, {0x4407, 2},
      {0x440A, 1},  {0x440B, 1},  {0x440C, 0},   {0x440D, 0}, {0x440E, 1},   {0x4411, 512}, {0x4412, 480},
  };
  for (const Case& c : cases) {
    // The start value -99 is in no row, so a call that returns 0 without storing anything still
    // fails, even where the expected value is 0.
    int16_t v = -99;
    EXPECT_EQ(VidGet(0, c.code, &v), 0) << std::hex << c.code;
    EXPECT_EQ(v, c.value) << std::hex << c.code;
  }
  uint32_t total = 0, avail = 0, diff = 0;
  EXPECT_EQ(VidGet(0, 0x8402, &total), 0);
  EXPECT_EQ(VidGet(0, 0x8408, &avail), 0);
  EXPECT_EQ(VidGet(0, 0x8409, &diff), 0);
  EXPECT_EQ(total, 0x400000u);
  EXPECT_EQ(diff, total - avail);
  uint32_t reserved = 0;
  EXPECT_EQ(VidGet(0, 0x9006, &reserved), 0);
  EXPECT_EQ(reserved, 64u);
  int16_t v = 0;
  // Codes that cannot be read, or cannot be set, give the same 8308h as a bad argument.
  EXPECT_EQ(uint16_t(VidGet(0, 0x4402, &v)), 0x8308);
  EXPECT_EQ(uint16_t(VidGet(0, 0x5005, &v)), 0x8308);
  EXPECT_EQ(uint16_t(VidSet(0, 0x4001, 0)), 0x8308);
}

// A colour holds Y in its low byte, then V, then U. At 16 bits the fields are 5, 5 and 6 bits
// wide: for 808010h, 80h >> 3 is 10h and gives 8000h and 400h in the two upper fields, 10h >> 2 is
// 4, together 8404h. At 8 bits, kinds 1 and 2 set and clear bit 0, kinds 3 and 4 set and clear bit
// 16.
TEST(VidColors, PackAndUnpack) {
  struct Case {
    int bits, kind;
    uint32_t value;
    uint16_t status;
    uint32_t packed;
  } cases[] = {
      {16, 0, 0x808010, 0, 0x8404}, {32, 0, 0x123456, 0, 0x123456}, {8, 0, 0x808010, 0, 0x808010},
      {8, 1, 0x808010, 0, 0x808011}, {8, 2, 0x808011, 0, 0x808010}, {8, 3, 0x808010, 0, 0x818010},
      {8, 4, 0x818010, 0, 0x808010}, {8, 5, 0x808010, 0x8308, 0},   {24, 0, 0x808010, 0x8308, 0},
  };
  for (const Case& c : cases) {
    // The marker DEADh must survive a refused depth or kind: on 8308h the output is left alone.
    uint32_t out = 0xDEAD;
    EXPECT_EQ(uint16_t(VidColorPack(&out, c.bits, c.kind, c.value)), c.status) << c.bits << " " << c.kind;
    EXPECT_EQ(out, c.status ? 0xDEADu : c.packed) << c.bits << " " << c.kind;
  }
  uint32_t back = 0;
  // The way back is exact only because the bits dropped by packing were zero: 10h << 3 is 80h and
  // 4 << 2 is 10h. At 8 bits the colour arrives as low word and high word, 8010h and 0080h.
  EXPECT_EQ(VidColorUnpack(0x8404, 0, 16, 0, &back), 0);
  EXPECT_EQ(back, 0x808010u);
  EXPECT_EQ(VidColorUnpack(0x8010, 0x0080, 8, 0, &back), 0);
  EXPECT_EQ(back, 0x808010u);
  EXPECT_EQ(uint16_t(VidColorUnpack(0, 0, 4, 0, &back)), 0x8308);
}

TEST(VidColors, WrappersPassArgumentsInTheTablesOrder) {
  BoardLibMachine bm;
  uint16_t y = 0, v = 0, u = 0;
  EXPECT_EQ(VidRgbToYvu(&y, &v, &u, 255, 0, 0), 0);
  EXPECT_EQ(y, 81);
  // Whole words are compared, with their high bytes of FFh. The low bytes are EFh, 239, for V and
  // 5Ah, 90, for U.
  EXPECT_EQ(v, 0xFFEF);
  EXPECT_EQ(u, 0xFF5A);
  // Black must give three zeros, so the outputs start at 1 to show that they are written.
  uint16_t r = 1, g = 1, b = 1;
  EXPECT_EQ(VidYvuToRgb(16, 128, 128, &r, &g, &b), 0);
  EXPECT_EQ(r + g + b, 0);
  EXPECT_EQ(VidYvuIn(&y, &v, &u, 1, 2, 3), 0);
  // One number checks all three places at once: any swap of Y, V and U would give other digits
  // than 123.
  EXPECT_EQ(y * 100 + v * 10 + u, 123);
  // A component above 255: 8308h, nothing written.
  y = v = u = 7;
  EXPECT_EQ(uint16_t(VidRgbToYvu(&y, &v, &u, 256, 0, 0)), 0x8308);
  EXPECT_EQ(y + v + u, 21);
  // Indexed parameters and routine entries go both ways.
  EXPECT_EQ(VidParmSetIdx(0x100, 0x1234, 0), 0);
  uint32_t p = 0;
  EXPECT_EQ(VidParmGetIdx(0x100, &p), 0);
  // Only the low word is compared, as that is the half set to 1234h above.
  EXPECT_EQ(p & 0xFFFF, 0x1234u);
  const uint16_t words[3] = {0x1111, 0x2222, 0x3333};
  uint16_t got[3] = {};
  EXPECT_EQ(VidRoutineSet(5, words), 0);
  EXPECT_EQ(VidRoutineGet(5, got), 0);
  EXPECT_EQ(std::memcmp(words, got, sizeof words), 0);
  EXPECT_EQ(uint16_t(VidDLRun(2001)), 0x8308);
}

// A port attached as a "9" bitmap is shown, with its screen built.
struct Shown {
  // The order matters. The port gets its bitmap and its settings first, since a port on a shown
  // screen refuses changes with 830Dh. The checks are EXPECT because gtest's ASSERT macros cannot
  // be used in a constructor. No VidBoardInit is needed before it: the library starts on first
  // use.
  VidHandle port = 0, screen = 0;
  Shown() {
    EXPECT_EQ(VidPortCreate(&port), 0);
    EXPECT_EQ(VidPortAttach(port, 0x100000, 0x110000, 256, 240, 8, 4), 0);
    EXPECT_EQ(VidSet(port, 0x4107, 256), 0);
    EXPECT_EQ(VidSet(port, 0x4109, 256), 0);
    EXPECT_EQ(VidSet(port, 0x410A, 128), 0);
    EXPECT_EQ(VidScrCreate(&screen, 1, &port), 0);
    // Unlike the other calls here, a successful show returns a value above 0, so a check for 0
    // would be wrong.
    EXPECT_GT(VidScrShow(screen), 0);
  }
};

TEST(VidPorts, ANewPortHasTheDefaultDescriptors) {
  BoardLibMachine bm;
  ASSERT_EQ(VidBoardInit(nullptr), 0);
  EXPECT_EQ(VidBlack(), 0x808010u);
  VidHandle h = 0;
  ASSERT_EQ(VidPortCreate(&h), 0);
  VidPort* p = VidPortOf(h);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::memcmp(p->tag, "PRTS", 4), 0);
  // Handles 0 and 1 are the driver's default screen and port. The sum of 2 below says that both
  // flags are set, so a new port counts as built although no object was made for it.
  EXPECT_EQ(p->screen_handle, 0);
  EXPECT_EQ(p->port_handle, 1);
  EXPECT_EQ(p->has_screen + p->has_port, 2);
  uint32_t sd = VidSd(p), pd = VidPd(p);
  EXPECT_LT(sd, 0xA0000u) << "descriptors in DOS memory";
  // The first word is the offset of the colour table, which begins right behind the 42-byte head.
  EXPECT_EQ(Peek16(sd), 42);
  EXPECT_EQ(Peek16(sd + 2) + Peek16(sd + 4), 2);
  EXPECT_EQ(Peek32(sd + 8), 0x808010u);
  EXPECT_EQ(Peek16(sd + 40), 0);
  // Entry 5: slot 5, 0, black Y V U, 5.
  const uint8_t entry5[6] = {5, 0, 0x10, 0x80, 0x80, 5};
  uint8_t got[6];
  // Table entries are 6 bytes long, so entry 5 starts 30 bytes into the table.
  ArenaRead(sd + 42 + 30, got, 6);
  EXPECT_EQ(std::memcmp(got, entry5, 6), 0);
  const uint16_t port_words[11] = {2, 0, 1, 0, 0, 0xFFFF, 0, 0, 0, 0xFFFF, 0};
  for (int k = 0; k < 11; ++k) EXPECT_EQ(Peek16(pd + 2 * uint32_t(k)), port_words[k]) << "port word " << 2 * k;
  // The default objects are never freed: a free of the port calls nothing.
  EXPECT_EQ(VidPortFree(h), 0);
  EXPECT_EQ(VidPortOf(h), nullptr);
  EXPECT_EQ(uint16_t(VidSet(h, 0x4102, 1)), 0x830A) << "a freed port is not valid";
}

// Flags 02h and 04h come back with 20h added when given alone, while 0Ch and 28h come back
// unchanged. Depth 9 is accepted by both sets and refused only when the flags are read, so the
// status in the table belongs to the VidGet.
TEST(VidPorts, AttributeFlagsReadBackByDepth) {
  BoardLibMachine bm;
  struct Case {
    uint32_t flags;
    uint16_t depth;
    uint16_t status;
    uint32_t back;
  } cases[] = {
      {0x08, 8, 0, 0x08},   {0x28, 8, 0, 0x28},     {0x04, 8, 0, 0x24},       {0x02, 8, 0, 0x22},
      {0x0C, 8, 0, 0x0C},   {0x01, 32, 0, 0x01},    {0x1C0, 16, 0, 0x1C0},    {0x00, 9, 0x8308, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    VidHandle h = 0;
    ASSERT_EQ(VidPortCreate(&h), 0);
    EXPECT_EQ(VidSet(h, 0x4104, c.depth), 0);
    EXPECT_EQ(VidSet(h, 0x8105, c.flags), 0);
    uint32_t back = 0;
    EXPECT_EQ(uint16_t(VidGet(h, 0x8105, &back)), c.status);
    if (!c.status) {
      EXPECT_EQ(back, c.back);
    }
    const VidPort* p = VidPortOf(h);
    EXPECT_EQ(Peek16(VidSd(p) + 28), Peek16(VidSd(p) + 6)) << "display flags follow word 6";
    EXPECT_EQ(VidPortFree(h), 0);
  }
}

TEST(VidPorts, ShownScreensKeepTheirObjects) {
  BoardLibMachine bm;
  Shown s;
  const VidPort* p = VidPortOf(s.port);
  EXPECT_EQ(p->has_screen + p->has_port, 2);
  // The defaults end at port 1, so a handle of 2 or more proves that the driver made an object for
  // this port.
  EXPECT_GE(p->port_handle, 2);
  uint32_t shown = 0;
  EXPECT_EQ(VidGet(0, 0xC801, &shown), 0);
  EXPECT_EQ(shown, s.screen);
  int16_t height = 0;
  EXPECT_EQ(VidGet(s.port, 0x4103, &height), 0);
  EXPECT_EQ(height, 240);
  // Nothing of the shown screen may change or go.
  EXPECT_EQ(uint16_t(VidScrFree(s.screen)), 0x830D);
  EXPECT_EQ(uint16_t(VidSet(s.port, 0x4102, 320)), 0x830D);
  EXPECT_EQ(uint16_t(VidPortFree(s.port)), 0x830B);
  // A free of everything keeps it too.
  VidHandle other = 0;
  // VidScrFreeAll frees ports as well as screens. This port belongs to no screen, so it goes while
  // the shown screen stays.
  ASSERT_EQ(VidPortCreate(&other), 0);
  EXPECT_EQ(VidScrFreeAll(), 0);
  EXPECT_EQ(VidPortOf(other), nullptr);
  EXPECT_NE(VidScreenOf(s.screen), nullptr);
  // After the blank show it goes.
  EXPECT_GT(VidScrShow(0), 0);
  EXPECT_EQ(VidScrFree(s.screen), 0);
  EXPECT_EQ(VidScreenOf(s.screen), nullptr);
  EXPECT_EQ(VidPortFree(s.port), 0);
  uint32_t frame = Scratch(2);
  EXPECT_EQ(uint16_t(VidDrvCall(10, {Off(frame), Seg(frame)})), 1) << "the driver shows its port 1";
}

TEST(VidPorts, ADisplayModeChangeForgetsTheShownScreenAndEveryDriverObject) {
  BoardLibMachine bm;
  Shown s;
  // Mode 1 is the value a fresh machine already reports for 440Ah, so even a set to the same mode
  // drops the driver objects. The library's own port and screen stay valid and only lose both
  // flags, which is why the screen can be freed below without a blank show.
  EXPECT_EQ(VidSet(0, 0x440A, 1), 0);
  uint32_t shown = 1;
  VidGet(0, 0xC801, &shown);
  EXPECT_EQ(shown, 0u);
  const VidPort* p = VidPortOf(s.port);
  EXPECT_EQ(p->has_screen + p->has_port, 0);
  EXPECT_EQ(VidScrFree(s.screen), 0);
  // A refused mode keeps everything: 4 needs -K.
  Shown t;
  EXPECT_EQ(uint16_t(VidSet(0, 0x440A, 4)), 0x8310);
  VidGet(0, 0xC801, &shown);
  EXPECT_EQ(shown, t.screen);
}

TEST(VidPorts, TheNextProgramAdoptsTheShownScreen) {
  BoardLibMachine bm;
  Shown s;
  // The handle is noted before the resets, since the port that holds it belongs to the library
  // state they discard.
  uint16_t port_handle = VidPortOf(s.port)->port_handle;
  // A program that follows starts with nothing of this one's library.
  VidResetForTest();
  ObjRefResetForTest();
  ZnvResetForTest();
  EXPECT_EQ(VidBoardInit(nullptr), 0);
  uint32_t shown = 0;
  VidGet(0, 0xC801, &shown);
  ASSERT_NE(shown, 0u);
  const VidPort* p = VidPortOf(VidScreenPort(VidScreenOf(shown)));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->port_handle, port_handle);
  int16_t width = 0;
  EXPECT_EQ(VidGet(VidScreenPort(VidScreenOf(shown)), 0x4102, &width), 0);
  EXPECT_EQ(width, 256);
  EXPECT_EQ(uint16_t(VidScrFree(shown)), 0x830D);
}

TEST(VidPorts, ScreensTakeOnePortAndValidPortsOnly) {
  BoardLibMachine bm;
  VidHandle p = 0, s = 0;
  ASSERT_EQ(VidPortCreate(&p), 0);
  // The same valid port is given twice, so the refusal can only come from the count of 2.
  VidHandle two[2] = {p, p};
  EXPECT_EQ(uint16_t(VidScrCreate(&s, 2, two)), 0x8308);
  VidHandle bad = 0x12345678;
  EXPECT_EQ(uint16_t(VidScrCreate(&s, 1, &bad)), 0x830A);
  EXPECT_EQ(s, 0u);
  EXPECT_EQ(uint16_t(VidScrBuild(p)), 0x830A) << "a port is not a screen";
}

TEST(VidClut, EveryArgumentIsCheckedBeforeTheObjectsAreReleased) {
  BoardLibMachine bm;
  VidHandle h = 0;
  ASSERT_EQ(VidPortCreate(&h), 0);
  ASSERT_EQ(VidPortAttach(h, 0x100000, 0, 256, 240, 8, 0), 0);
  uint32_t sd = VidSd(VidPortOf(h));
  uint8_t before[kVidScreenDescBytes], after[kVidScreenDescBytes];
  ArenaRead(sd, before, sizeof before);
  // No table yet: 830Eh, nothing changed.
  EXPECT_EQ(uint16_t(VidPortSetClut(h, 3, 0x123456)), 0x830E);
  uint32_t v = 0;
  EXPECT_EQ(uint16_t(VidPortGetClut(h, 3, &v)), 0x830E);
  ArenaRead(sd, after, sizeof after);
  EXPECT_EQ(std::memcmp(before, after, sizeof before), 0);
  // With the table, built: bad arguments keep the driver objects.
  ASSERT_EQ(VidSet(h, 0x8105, 8), 0);
  VidHandle s = 0;
  ASSERT_EQ(VidScrCreate(&s, 1, &h), 0);
  ASSERT_EQ(VidScrBuild(s), 0);
  struct Case {
    int index;
    uint32_t value;
    uint16_t status;
  } bad_cases[] = {{16, 0x10, 0x8308}, {-1, 0x10, 0x8308}, {3, 0x1000000, 0x8308}};
  for (const Case& c : bad_cases) {
    EXPECT_EQ(uint16_t(VidPortSetClut(h, c.index, c.value)), c.status);
    EXPECT_EQ(VidPortOf(h)->has_port, 1) << c.index;
  }
  EXPECT_EQ(VidPortSetClut(h, 3, 0x123456), 0);
  EXPECT_EQ(VidPortOf(h)->has_port + VidPortOf(h)->has_screen, 0) << "a change releases the objects";
  EXPECT_EQ(VidPortGetClut(h, 3, &v), 0);
  EXPECT_EQ(v, 0x123456u);
  // Entry 3 starts at 3 * 6 = 18 and begins with its slot number. 123456h is stored low byte
  // first, 56h, 34h, 12h, and the slot number follows again, so the last word reads 0312h.
  EXPECT_EQ(Peek16(sd + 42 + 18), 3);
  EXPECT_EQ(Peek16(sd + 42 + 20), 0x3456);
  EXPECT_EQ(Peek16(sd + 42 + 22), 0x0312);
  EXPECT_EQ(uint16_t(VidPortGetClut(h, 16, &v)), 0x8308);
  // The driver takes the table.
  EXPECT_EQ(VidScrBuild(s), 0);
}

// The thunks below keep a pointer to one of these, so it has to outlive them.
struct HookCounts {
  int enter = 0, leave = 0;
};

TEST(VidHooks, EnterAndLeaveBracketTheWalksAndTheDriver) {
  BoardLibMachine bm;
  ASSERT_EQ(VidBoardInit(nullptr), 0);
  HookCounts n;
  FarPtr enter = ThunkLocal([](Regs&, void* c) { ++static_cast<HookCounts*>(c)->enter; }, &n);
  FarPtr leave = ThunkLocal([](Regs&, void* c) { ++static_cast<HookCounts*>(c)->leave; }, &n);
  EXPECT_EQ(VidSet(0, 0xC203, FarValue(enter)), 0);
  EXPECT_EQ(VidSet(0, 0xC204, FarValue(leave)), 0);
  // Setting the hooks goes through the library too and may already have called them, perhaps enter
  // without leave, so counting starts here.
  n = HookCounts{};
  VidHandle h = 0;
  ASSERT_EQ(VidPortCreate(&h), 0);
  EXPECT_EQ(n.enter, 1) << "the list append";
  EXPECT_EQ(n.leave, 1);
  int16_t v = 0;
  VidGet(0, 0x4401, &v);
  EXPECT_EQ(n.enter, 2) << "the driver calls them around its service";
  EXPECT_EQ(VidScrFreeAll(), 0);
  EXPECT_EQ(n.enter, n.leave);
  // Two calls were counted before, so freeing everything must bracket at least three more steps.
  EXPECT_GE(n.enter, 5);
  // Reset: all four back to null, in the library and in the driver.
  EXPECT_EQ(VidResetAll(), 0);
  n = HookCounts{};
  VidGet(0, 0x4401, &v);
  ASSERT_EQ(VidPortCreate(&h), 0);
  EXPECT_EQ(n.enter + n.leave, 0);
  ThunkFreeLocal(enter);
  ThunkFreeLocal(leave);
}

}  // namespace

namespace {

// Out of memory at every allocation a new port makes: 8305h, no handle,
// nothing left behind in the list or the reference table.
TEST(VidPorts, AFailedCreateLeavesNothingBehind) {
  BoardLibMachine bm;
  ASSERT_EQ(VidBoardInit(nullptr), 0);
  // The count is taken after the start, so references the library holds for itself are not
  // mistaken for a leak.
  int live = ObjRefLive();
  for (int n = 0;; ++n) {
    SCOPED_TRACE(n);
    VidHandle h = 1;
    // Each round lets the failure strike one allocation later, until the create gets through and
    // ends the loop. h starts at 1 to show that a failed create sets it to 0.
    DosFaultSet(kDosFaultAlloc, n);
    StdStatus st = VidPortCreate(&h);
    DosFaultClear();
    if (st == 0) {
      EXPECT_EQ(ObjRefLive(), live + 2) << "the port and its node";
      break;
    }
    EXPECT_EQ(uint16_t(st), 0x8305);
    EXPECT_EQ(h, 0u);
    EXPECT_EQ(ObjRefLive(), live);
    EXPECT_EQ(g_vid.head, 0u);
    // This bound ends the test if the create never succeeds.
    ASSERT_LT(n, 10);
  }
}

}  // namespace
