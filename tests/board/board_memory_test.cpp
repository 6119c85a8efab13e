// Board memory: one DRAM for every program of the machine, its size from
// machine.ini, and the board absent when it is turned off.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <string>

#include "platform/board/board.h"
#include "platform/machine/arena.h"
#include "tests/board/board_test_util.h"

namespace {

TEST(BoardMemory, TwoProgramsAndThisOneSeeTheSameBoardMemory) {
  auto m = BoardMachine();
  std::string out;
  ASSERT_EQ(m->Run("board_test_prog", "write 123456 frame-from-the-first-program", &out), 0) << out;
  ASSERT_EQ(m->Run("board_test_prog", "read 123456 20", &out), 0) << out;
  EXPECT_EQ(out, "read: frame-from-the-first-program\n");

  // This process's window aliases the same file: a pointer taken before the
  // next program runs sees what that program writes.
  Regs r = VramMapCall(0x200000);
  ASSERT_FALSE(r.carry());
  char* p = reinterpret_cast<char*>(ArenaPtr(MakeFar(r.dx, r.bx), 32));
  std::memcpy(p, "written here", 12);
  ASSERT_EQ(m->Run("board_test_prog", "read 200000 c", &out), 0) << out;
  EXPECT_EQ(out, "read: written here\n");
  ASSERT_EQ(m->Run("board_test_prog", "write 200000 rewritten-by-a-child", &out), 0) << out;
  EXPECT_EQ(std::string(p, 18), "rewritten-by-a-chi");
}

TEST(BoardMemory, SizeComesFromMachineIni) {
  struct Case {
    const char* dram;
    uint32_t bytes;
  } cases[] = {{"4M", 4u << 20}, {"2M", 2u << 20}, {"512K", 512u << 10}};
  for (const Case& c : cases) {
    auto m = BoardMachine({{"dram", c.dram}});
    ASSERT_TRUE(BoardPresent(0)) << c.dram;
    EXPECT_EQ(BoardTotal(0), c.bytes) << c.dram;
    EXPECT_EQ(BoardAvailable(0), c.bytes) << c.dram;
    struct stat st {};
    ASSERT_EQ(stat(m->Path("board0.bin").c_str(), &st), 0);
    EXPECT_EQ(uint64_t(st.st_size), c.bytes) << c.dram;
    // The last byte is reachable, the first byte past the end is not.
    EXPECT_FALSE(VramMapCall(c.bytes - 1).carry()) << c.dram;
    Regs past = VramMapCall(c.bytes);
    EXPECT_TRUE(past.carry()) << c.dram;
    EXPECT_EQ(past.ax, 0x8B02) << c.dram;
  }
}

TEST(BoardMemory, AllocationIsTopDownAndLowersAvailable) {
  auto m = BoardMachine({{"dram", "2M"}});
  std::string out;
  ASSERT_EQ(m->Run("board_test_prog", "alloc 2000", &out), 0) << out;
  EXPECT_EQ(out, "alloc: 1FE000\n");
  EXPECT_EQ(BoardAvailable(0), 0x1FE000u);
  // Sizes round up to 16 bytes; a later program allocates below.
  ASSERT_EQ(m->Run("board_test_prog", "alloc 5", &out), 0) << out;
  EXPECT_EQ(out, "alloc: 1FDFF0\n");

  // Requests around what is left (1FDFF0h): the exact fit is the last one
  // that succeeds.
  struct Ask {
    uint32_t bytes;
    uint16_t error;  // 0: allocated
    uint32_t left;
  } asks[] = {{0x200000, 0x8B03, 0x1FDFF0},  // 2 MB: more than is left
              {0x1FDFF1, 0x8B03, 0x1FDFF0},  // one byte more, rounded up past the end
              {0, 0x8B08, 0x1FDFF0},         // zero bytes
              {0x1FDFF0, 0, 0},              // exactly what is left
              {1, 0x8B03, 0}};
  for (const Ask& a : asks) {
    Regs r;
    r.cx = uint16_t(a.bytes);
    r.si = uint16_t(a.bytes >> 16);
    r = VramTestCall(0x0B05, r);
    EXPECT_EQ(r.carry(), a.error != 0) << std::hex << a.bytes;
    uint32_t got = r.carry() ? r.ax : (uint32_t(r.dx) << 16) | r.bx;
    EXPECT_EQ(got, a.error ? a.error : 0u) << std::hex << a.bytes << ": the error, or the exact fit at 0";
    EXPECT_EQ(BoardAvailable(0), a.left) << std::hex << a.bytes;
  }
}

TEST(BoardMemory, WithoutABoardThereIsNoDriverNorMemory) {
  auto m = BoardMachine({{"enabled", "no"}});
  EXPECT_FALSE(BoardPresent(0));
  EXPECT_EQ(BoardDriverSegment(0), 0);
  Regs r;
  r.dx = 0x1234;
  r = VramTestCall(0x0800, r);
  EXPECT_EQ(r.dx, 0x1234) << "INT B+1 keeps the BIOS's return-only handler";
  struct stat st {};
  EXPECT_NE(stat(m->Path("board0.bin").c_str(), &st), 0);
}

}  // namespace

namespace {

TEST(BoardMemory, BadSettingsStopTheBootNamingThem) {
  auto m = BoardMachine();
  struct Case {
    const char* key;
    const char* value;
    const char* says;
  } cases[] = {
      {"irq", "12", "[board0] irq = 12: must be 10 or 11"},
      {"fps", "24", "[board0] fps = 24: must be 30 or 25"},
      {"dram", "100K", "[board0] dram = 102400: must be 256K to 15M"},
      {"dram", "1000000", "[board0] dram = 1000000: must be 256K to 15M in steps of 8K"},
      {"interrupt", "10h", "[board0] interrupt = 16: must be 20h to FDh"},
      {"port", "2A1h", "[board0] port = 673: must be 100h to 3C0h, a multiple of 4"},
      {"monitor", "triple", "[board0] monitor = triple: must be dual or single"},
      {"dp_speed", "0", "[board0] dp_speed = 0: must be 1 to 1024 bytes a microsecond"},
  };
  int i = 0;
  for (const Case& c : cases) {
    std::string ini = m->Path("bad" + std::to_string(i) + ".ini");
    std::ofstream(ini, std::ios::binary) << IniTextSet(TestMachine::DefaultIniText(), "board0", c.key, c.value);
    std::string out;
    int rc = m->Run("nkmachine", "create " + m->Path("new" + std::to_string(i++)) + " --ini " + ini, &out);
    EXPECT_NE(rc, 0) << c.key;
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
  }
}

TEST(BoardMemory, FourBoardsHaveTheirOwnMemoryDriverAndDevice) {
  BoardRegister();
  std::string text = TestMachine::DefaultIniText();
  for (const char* sec : {"board1", "board2", "board3"}) text = IniTextSet(text, sec, "dram", "1M");
  TestMachine m(text);
  for (int n = 0; n < 4; ++n) {
    ASSERT_TRUE(BoardPresent(n)) << n;
    uint8_t b = BoardGetConfig(n).base_int;
    EXPECT_EQ(b, 0x60 - 4 * n);
    EXPECT_EQ(Peek16(uint32_t(BoardDriverSegment(n)) * 16 + 0x12), b);
    // Each board's driver moves to its own DRAM; boards 0 and 1 map it
    // into windows of their own, boards 2 and 3 have none.
    Poke8(0x30000, uint8_t(0xB0 + n));
    Regs t{.bx = 0x100, .cx = 1, .dx = 0, .si = 0x8000, .di = 0, .es = 0x3000};
    t.ax = 0x0600;
    Int86(uint8_t(b + 1), t);
    ASSERT_FALSE(t.carry()) << n;
    Regs r;
    r.dx = 0;
    r.bx = 0x100;
    r.ax = 0;
    Int86(uint8_t(b + 1), r);
    EXPECT_EQ(r.carry(), n >= 2) << n;
    EXPECT_EQ(r.carry() ? r.ax : r.dx, n == 0 ? 0xC800 : n == 1 ? 0xD800 : 0x8B06) << n;
  }
  for (int n = 0; n < 4; ++n) EXPECT_EQ(BoardRead8(n, 0x100), 0xB0 + n) << n;
  EXPECT_EQ(BoardTotal(3), 1u << 20);
}

}  // namespace
