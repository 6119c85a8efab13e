/*
 * Checks the 16 MB arena through its far-pointer arithmetic, its peek and poke accessors, file
 * pages mapped into it, and the named slots and driver segments handed out from it. The pointer
 * arithmetic runs without a machine; the other tests each build their own TestMachine and work on
 * its memory.
 */
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/machine/arena.h"
#include "platform/machine/machine.h"
#include "tests/support/test_machine.h"

TEST(Arena, FarPointersAndNormalForm) {
  EXPECT_EQ(Linear(MakeFar(0x1234, 0x0010)), 0x12350u);
  // 1000:1234 is linear 0x11234; the normal form moves all but the low four bits into the segment,
  // giving 1123:0004.
  FarPtr n = Normalise(MakeFar(0x1000, 0x1234));
  EXPECT_EQ(n.seg, 0x1123);
  EXPECT_EQ(n.off, 0x0004);
  EXPECT_EQ(Linear(MakeFar(0xFFFF, 0xFFFF)), 0x10FFEFu);  // the high memory area
  // The offset is the linear address less the segment's base: 0xE1000 - 0xE0000 = 0x1000.
  FarPtr s = FarInSegment(0xE1000, 0xE000);
  EXPECT_EQ(s.off, 0x1000);
}

TEST(Arena, AccessorsAreLittleEndianAndShared) {
  TestMachine m;
  Poke32(0x7000, 0x11223344);
  EXPECT_EQ(Peek8(0x7000), 0x44);
  EXPECT_EQ(Peek16(0x7002), 0x1122);
  PokeFar(0x7010, MakeFar(0xC800, 0x0012));
  EXPECT_EQ(Peek16(0x7010), 0x0012);
  EXPECT_EQ(Peek16(0x7012), 0xC800);
  // Another mapping of ram.bin (a second program) sees the bytes at once.
  int fd = open(m.Path("ram.bin").c_str(), O_RDONLY);
  uint8_t b[4];
  // The file offset equals the linear address, so the low byte 0x44 comes first.
  ASSERT_EQ(pread(fd, b, 4, 0x7000), 4);
  close(fd);
  EXPECT_EQ(b[0], 0x44);
  EXPECT_EQ(b[3], 0x11);
}

TEST(Arena, OutOfRangeAccessIsAMachineFault) {
  TestMachine m;
  // The word's first byte is the arena's last, so only its second falls outside; EXPECT_EXIT runs
  // each access in a child process, and the test goes on.
  EXPECT_EXIT(Peek16(kArenaSize - 1), testing::ExitedWithCode(kExitFault), "outside the 16 MB address space");
  EXPECT_EXIT(ArenaPtr(kArenaSize, 1), testing::ExitedWithCode(kExitFault), "outside");
}

TEST(Arena, RemapAliasesTheFile) {
  TestMachine m;
  std::string path = m.Path("pages.bin");
  int fd = open(path.c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_EQ(ftruncate(fd, 3 * 16384), 0);
  uint8_t one = 1, two = 2;
  ASSERT_EQ(pwrite(fd, &one, 1, 0), 1);
  ASSERT_EQ(pwrite(fd, &two, 1, 16384), 1);
  // Taken once, before any remap; every later check reads through this same pointer.
  uint8_t* frame = ArenaPtr(kEmsFrameBase, 16384);
  ASSERT_EQ(ArenaRemap(kEmsFrameBase, 16384, fd, 0), 0);
  EXPECT_EQ(frame[0], 1);
  // The same host pointer sees the next page after a remap: no copies.
  ASSERT_EQ(ArenaRemap(kEmsFrameBase, 16384, fd, 16384), 0);
  EXPECT_EQ(frame[0], 2);
  frame[1] = 9;
  uint8_t back = 0;
  ASSERT_EQ(pread(fd, &back, 1, 16385), 1);
  EXPECT_EQ(back, 9);
  // The same page twice in the frame.
  ASSERT_EQ(ArenaRemap(kEmsFrameBase + 16384, 16384, fd, 16384), 0);
  frame[2] = 7;
  EXPECT_EQ(frame[16384 + 2], 7);
  ASSERT_EQ(ArenaRestore(kEmsFrameBase, 2 * 16384), 0);
  // The arena's own memory is back, which this test never wrote, so neither page's bytes remain.
  EXPECT_EQ(frame[0], 0);
  close(fd);
}

TEST(MachineState, SlotsAreStableAndSized) {
  TestMachine m;
  uint32_t a = MachineStateSlot("TESTA", 10);
  uint32_t b = MachineStateSlot("TESTB", 3);
  EXPECT_NE(a, b);
  EXPECT_EQ(MachineStateSlot("TESTA", 10), a);
  EXPECT_GE(a, kMachineStateBase);
  // Asking for a known name with another size is a fault, not a resize.
  EXPECT_EXIT(MachineStateSlot("TESTA", 11), testing::ExitedWithCode(kExitFault), "has 10 bytes");
  uint16_t s1 = MachineDriverSegment("DRV1", 100);
  uint16_t s2 = MachineDriverSegment("DRV2", 16);
  EXPECT_GE(s1, kDriverAreaBase / 16);
  // Segments count 16-byte paragraphs: 100 bytes round up to 7, so DRV2 starts 7 further on.
  EXPECT_EQ(s2, s1 + 7);
  EXPECT_EQ(MachineDriverSegment("DRV1", 100), s1);
}
