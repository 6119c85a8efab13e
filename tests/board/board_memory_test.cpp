// Board memory: one DRAM for every program of the machine, its size from
// machine.ini, and the board absent when it is turned off.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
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

  Regs r;
  r.cx = 0;
  r.si = 0x0020;  // 2 MB: more than is left
  r = VramCall(0x0B05, r);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, 0x8B03);
  r = VramCall(0x0B05, Regs{});  // zero bytes
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, 0x8B08);
  EXPECT_EQ(BoardAvailable(0), 0x1FDFF0u) << "failed allocations change nothing";
}

TEST(BoardMemory, WithoutABoardThereIsNoDriverNorMemory) {
  auto m = BoardMachine({{"enabled", "no"}});
  EXPECT_FALSE(BoardPresent(0));
  EXPECT_EQ(BoardDriverSegment(0), 0);
  Regs r;
  r.dx = 0x1234;
  r = VramCall(0x0800, r);
  EXPECT_EQ(r.dx, 0x1234) << "INT B+1 keeps the BIOS's return-only handler";
  struct stat st {};
  EXPECT_NE(stat(m->Path("board0.bin").c_str(), &st), 0);
}

}  // namespace
