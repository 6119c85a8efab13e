// Finding the board's drivers and reaching them from the system's code:
// the device-chain search, the VRAM wrappers, files to and from board
// memory and the video driver's far call.
#include "board/znv_board.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/board/board.h"
#include "platform/dos/dos_device.h"
#include "platform/machine/arena.h"
#include "platform/machine/cpu.h"
#include "platform/machine/machine.h"
#include "qvf/std_err.h"
#include "tests/board/board_test_util.h"
#include "tests/support/std_logged.h"

namespace {

std::vector<int16_t> Logged() { return StdLogged(); }

void Fresh() {
  ZnvResetForTest();
  StdErrResetForTest();
  StdErrSet(2, 0);
}

// A character (or block) device header named `name` with base word `b`.
void AddDevice(const char* block, const char (&name)[9], uint16_t attr, uint16_t b) {
  uint16_t seg = MachineDriverSegment(block, 0x20);
  uint32_t at = uint32_t(seg) * 16;
  ArenaFill(at, 0, 0x20);
  Poke16(at + 4, attr);
  ArenaWrite(at + 10, name, 8);
  Poke16(at + 0x12, b);
  DosAddDevice(MakeFar(seg, 0));
}

TEST(ZnvBoard, SearchTakesOnlyVramCharacterDevicesAndCountsBoards) {
  BoardRegister();
  std::string text = IniTextSet(TestMachine::DefaultIniText(), "board1", "dram", "2M");
  TestMachine m(text);
  Fresh();
  AddDevice("DECOY1", "VRAMX\0\0\0", 0x8000, 0x70);    // a fifth letter
  AddDevice("DECOY2", "VRAM\0\0\0\0", 0x0000, 0x71);   // a block device
  AddDevice("DECOY3", "VRA\0\0\0\0\0", 0x8000, 0x72);  // too short
  EXPECT_EQ(ZnvGetSwIntBase(), 0x60);
  vboard = 1;
  EXPECT_EQ(ZnvGetSwIntBase(), 0x5C) << "the second board's device";
  EXPECT_EQ(vboard, 0);
  EXPECT_EQ(ZnvGetSwIntBase(), 0x60) << "the search set vboard back to 0";
  vboard = 2;
  EXPECT_EQ(ZnvGetSwIntBase(), -1);
  // A lower-case name is a match.
  AddDevice("LOWER", "vram\0\0\0\0", 0x8000, 0x50);
  EXPECT_EQ(ZnvGetSwIntBase(), 0x50);
}

int g_vram_calls = 0;

TEST(ZnvBoard, WithoutADeviceTheWrappersFailWithoutAnInterrupt) {
  auto m = BoardMachine({{"enabled", "no"}});
  Fresh();
  g_vram_calls = 0;
  SetVector(0x61, ThunkLocal([](Regs&, void*) { ++g_vram_calls; }, nullptr));
  FarPtr p;
  uint32_t v = 0;
  EXPECT_EQ(ZnvGetSwIntBase(), -1);
  EXPECT_EQ(VramMapPtr(0x1000, &p), -1);
  EXPECT_EQ(VramIntInfo(kVramInfoTotal, &v), -1);
  EXPECT_EQ(VramIntXfer(0, 0x3000, 0, 0, 16, 0), -1);
  EXPECT_EQ(VramLoadFile("C:\\NONE.BIN", 0, 0, 0), 0);
  EXPECT_EQ(g_vram_calls, 0);
  std::vector<int16_t> want(3, kVramNoDevice);
  EXPECT_EQ(Logged(), want);
  EXPECT_EQ(VidDrvCallInit(0x11, {0}), 0xFFFFFFFFu);
  EXPECT_EQ(Logged().back(), kVidNoVram);
}

TEST(ZnvBoard, InformationFieldsAndAllocation) {
  auto m = BoardMachine({{"dram", "2M"}});
  Fresh();
  struct Case {
    uint16_t selector;
    uint32_t want;
  } cases[] = {{kVramInfoIrq, 10},
               {kVramInfoVariant, 2},
               {kVramInfoWindow, 16384},
               {kVramInfoTotal, 2u << 20},
               {kVramInfoAvailable, 2u << 20}};
  for (const Case& c : cases) {
    uint32_t v = 0xDEADBEEF;
    EXPECT_EQ(VramIntInfo(c.selector, &v), 0) << std::hex << c.selector;
    EXPECT_EQ(v, c.want) << std::hex << c.selector;
  }
  uint32_t addr = 0;
  ASSERT_TRUE(BoardAllocate(0, 0x10000, &addr));
  uint32_t avail = 0;
  Regs r;
  r.cx = 0x1000;
  r = VramTestCall(0x0B05, r);
  ASSERT_FALSE(r.carry());
  EXPECT_EQ(VramIntInfo(kVramInfoAvailable, &avail), 0);
  EXPECT_EQ(avail, (2u << 20) - 0x11000);
  uint32_t v = 0;
  EXPECT_EQ(VramIntInfo(0x4004, &v), int16_t(0x810B));
  FarPtr p;
  EXPECT_EQ(VramMapPtr(0x300000, &p), int16_t(0x8B02)) << "beyond DRAM";
  EXPECT_EQ(Logged(), (std::vector<int16_t>{int16_t(0x810B), int16_t(0x8B02)}));
}

std::string HostFile(const TestMachine& m, const char* name) {
  std::ifstream f(m.Path(std::string("c/") + name), std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

TEST(ZnvBoard, FileLoadedIntoBoardMemoryAndSavedBackIsIdentical) {
  auto m = BoardMachine();
  Fresh();
  std::string data(40100, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = char((i * 131) ^ (i >> 7));
  std::ofstream(m->Path("c/DATA.BIN"), std::ios::binary) << data;

  const uint32_t at = 0x12345;  // not on a page boundary
  EXPECT_EQ(VramLoadFile("C:\\DATA.BIN", at, 40000, 100), 40000);
  std::string board(40000, '\0');
  ASSERT_TRUE(BoardReadBlock(0, at, board.data(), 40000));
  EXPECT_TRUE(board == data.substr(100, 40000));
  EXPECT_EQ(VramSaveFile("C:\\OUT.BIN", at, 40000, 0), 40000);
  EXPECT_TRUE(HostFile(*m, "OUT.BIN") == data.substr(100, 40000));

  // Past the end of the file a load stops early; a load of 0 bytes is 0.
  EXPECT_EQ(VramLoadFile("C:\\DATA.BIN", 0, 500, 40000), 100);
  EXPECT_EQ(VramLoadFile("C:\\DATA.BIN", 0, 0, 0), 0);
  // Negative offsets append; positive ones write into the file.
  EXPECT_EQ(VramSaveFile("C:\\OUT.BIN", at, 10, -1), 10);
  EXPECT_EQ(VramSaveFile("C:\\OUT.BIN", at + 20, 4, 2), 4);
  std::string out = HostFile(*m, "OUT.BIN");
  ASSERT_EQ(out.size(), 40010u);
  EXPECT_EQ(out.substr(40000), data.substr(100, 10));
  EXPECT_EQ(out.substr(2, 4), data.substr(120, 4));
  EXPECT_EQ(out.substr(0, 2), data.substr(100, 2));
  // Failures.
  EXPECT_EQ(VramLoadFile("C:\\MISSING.BIN", 0, 10, 0), -1);
  EXPECT_EQ(VramSaveFile("C:\\MISSING.BIN", 0, 10, 5), -1) << "a positive offset needs the file";
}

// A transfer reaching past the end of DRAM moves the board's bytes up to
// the end and fails there; nothing lands where there is no board memory.
TEST(ZnvBoard, FilesStopAtTheEndOfBoardMemory) {
  auto m = BoardMachine({{"dram", "2M"}});
  Fresh();
  const uint32_t end = 2u << 20;
  std::string data(40000, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = char(i * 29 + 3);
  std::ofstream(m->Path("c/DATA.BIN"), std::ios::binary) << data;
  struct Case {
    uint32_t addr;
    int32_t count;
    int32_t result;   // of the load and of the save
    int32_t written;  // bytes that reach board memory and the saved file
  } cases[] = {
      {end - 256, 16384, -1, 256},     // the last 256 bytes of DRAM
      {end - 20000, 30000, -1, 20000},  // pieces of 16384 and 3616, then the end
      {end - 16384, 16384, 16384, 16384},  // exactly to the end
      {end, 10, -1, 0},                    // nothing of it is board memory
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.addr << " " << std::dec << c.count);
    Fresh();
    std::vector<char> zero(uint32_t(c.written));
    ASSERT_TRUE(BoardWriteBlock(0, c.addr, zero.data(), uint32_t(c.written)));
    EXPECT_EQ(VramLoadFile("C:\\DATA.BIN", c.addr, c.count, 0), c.result);
    std::string board(size_t(c.written), '\0');
    ASSERT_TRUE(BoardReadBlock(0, c.addr, board.data(), uint32_t(c.written)));
    EXPECT_TRUE(board == data.substr(0, size_t(c.written)));
    std::ofstream(m->Path("c/OUT.BIN"), std::ios::binary) << "old contents";
    EXPECT_EQ(VramSaveFile("C:\\OUT.BIN", c.addr, c.count, 0), c.result);
    if (c.written)
      EXPECT_TRUE(HostFile(*m, "OUT.BIN") == data.substr(0, size_t(c.written)));
    else
      EXPECT_EQ(HostFile(*m, "OUT.BIN"), "old contents") << "a save past the end leaves the file";
    std::vector<int16_t> want;
    if (c.result < 0) want = {int16_t(0x8B02), int16_t(0x8B02)};
    EXPECT_EQ(Logged(), want);
  }
}

// The VRAM driver's statuses and the wrappers' own have their texts.
TEST(ZnvBoard, VramStatusesHaveMessageTexts) {
  auto m = BoardMachine();
  Fresh();
  struct Case {
    uint16_t status;
    const char* text;
  } cases[] = {{0x8B01, "Unknown VRAM driver function"},
               {0x8B02, "Board address outside the board's memory"},
               {0x8B03, "Not enough board memory, or no VRAM device"},
               {0xEB03, "Not enough board memory, or no VRAM device"},
               {0x8B04, "Mapping state not saved by the VRAM driver"},
               {0x8B05, "Host buffer outside the address space"},
               {0x8B06, "The board has no such memory window"},
               {0x8B08, "Bad argument to the VRAM driver, or no board"}};
  for (const Case& c : cases) EXPECT_STREQ(StdErrText(int16_t(c.status)), c.text) << std::hex << c.status;
}

struct DriverSeen {
  bool interrupts_on = true;
  std::vector<uint16_t> frame;
  uint16_t flags = 0;
};
DriverSeen g_driver;

// A video driver registered the way the resident one is: its 12-byte
// header in front of the INT B handler, the entry far pointer at -6.
void TestVideoEntry(Regs& r, void*) {
  g_driver.interrupts_on = InterruptsEnabled();
  g_driver.flags = r.flags;
  g_driver.frame.clear();
  uint32_t f = Linear(MakeFar(r.es, r.bx));
  for (int i = 0; i < 6; ++i) g_driver.frame.push_back(Peek16(f + 2 * i));
  r.ax = kVidDrvBadArgument;
  r.dx = 0x0001;
}

void InstallTestDriver(uint8_t b, uint16_t signature) {
  RegisterHandler(0x7F20, "test video driver", TestVideoEntry);
  uint16_t seg = MachineDriverSegment("TESTVID", 0x40);
  uint32_t at = uint32_t(seg) * 16;
  ArenaFill(at, 0, 0x40);
  Poke16(at + 0, 0x72);                 // IRQ vector
  PokeFar(at + 2, GetVector(b));        // previous INT B handler
  PokeFar(at + 6, MakeFar(seg, 0x20));  // service entry
  Poke16(at + 10, signature);
  ThunkPlace(at + 12, 0x7F21);  // the INT B handler
  RegisterHandler(0x7F21, "test video INT B", TestVideoEntry);
  ThunkPlace(at + 0x20, 0x7F20);
  SetVector(b, MakeFar(seg, 12));
}

TEST(ZnvBoard, VideoDriverFarCallWithFlagsPushedAndInterruptsOff) {
  auto m = BoardMachine();
  Fresh();
  InstallTestDriver(0x60, 0x1234);  // no signature
  EXPECT_EQ(VidDrvCallInit(0x11, {5}), 0xFFFFFFFFu);
  EXPECT_EQ(Logged(), (std::vector<int16_t>{kVidNoBoard}));

  InstallTestDriver(0x60, kVidDrvSignature);
  Sti();
  uint32_t res = VidDrvCallInit(0x18, {0x1FC, 0x5678, 0x0012});
  EXPECT_EQ(res, 0x00018308u);
  EXPECT_FALSE(g_driver.interrupts_on);
  EXPECT_TRUE(g_driver.flags & kFlagInterrupt) << "the pushed flags had interrupts on";
  EXPECT_EQ(g_driver.frame, (std::vector<uint16_t>{0, 0, 0x18, 0x1FC, 0x5678, 0x0012}));
  EXPECT_TRUE(InterruptsEnabled()) << "the caller's flags come back";
  Cli();
  VidDrvCall(0x12);
  EXPECT_FALSE(g_driver.flags & kFlagInterrupt);
  EXPECT_FALSE(InterruptsEnabled());
  Sti();
  EXPECT_EQ(VidDrvEntry(), MakeFar(MachineDriverSegment("TESTVID", 0x40), 0x20));
}

}  // namespace

namespace {

FarPtr g_request_seen;

TEST(ZnvBoard, DeviceRequestIoctlAndPortWords) {
  auto m = BoardMachine();
  Fresh();
  FarPtr req = MakeFar(0x3000, 0x10);
  EXPECT_EQ(StdDevRequest(req), -1) << "no routine stored yet";
  StdDevSetRoutine(ThunkLocal([](Regs& r, void*) { g_request_seen = r.esbx(); }, nullptr));
  EXPECT_EQ(StdDevRequest(req), 0);
  EXPECT_EQ(g_request_seen, req);

  int32_t info = StdIoctl(1, 0, 0, 0, 0);
  ASSERT_GE(info, 0);
  EXPECT_TRUE((info >> 16) & 0x80) << "standard output is a character device";
  EXPECT_LT(StdIoctl(99, 0, 0, 0, 0), 0) << "a handle that is not open";

  StdOutWord(0x2A2, 0xFA00);
  EXPECT_EQ(StdInWord(0x2A2), 0xFA00);
  EXPECT_EQ(BoardSlotPage(0, 1), kBoardControlPage >> 13);
}

}  // namespace
