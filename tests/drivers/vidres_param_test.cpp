// The parameter block services and the colour conversions.
#include <gtest/gtest.h>

#include "drivers/vidres/vd_state.h"
#include "platform/board/board_state.h"
#include "tests/drivers/drivers_test_util.h"

namespace {

// Each test gets its own machine with the driver loaded without options, and places its buffers at
// offsets from mem. The load is checked with EXPECT because ASSERT cannot be used in a
// constructor, so a test goes on even if the load failed.
struct Fixture {
  std::unique_ptr<TestMachine> m;
  uint32_t mem = 0;
  Fixture() {
    m = DriverMachine();
    EXPECT_EQ(RunProgram(*m, "VIDRES", {}).rc, 0);
    mem = Scratch();
  }
  uint32_t Call(uint16_t code, std::initializer_list<uint16_t> args) { return VidCallAt(mem, code, args); }
  // Reads the board directly rather than through service 20, so a fault in the driver's own
  // reading cannot hide a wrong write.
  uint16_t Param(int n) { return BoardRead16(0, kBoardParamPage + 2 * uint32_t(n)); }
};

// A row holds the service, three inputs, the result and three output words. Service 28 gives its
// second and third outputs with a high byte of FFh: black yields 16, FF80h, FF80h, where the low
// byte 80h is the 128 that service 29 takes to turn 16, 128, 128 back into 0, 0, 0.
TEST(VidresColour, ConversionsGiveTheDocumentedValues) {
  Fixture f;
  uint32_t out = f.mem + 0x400;
  struct Case {
    uint16_t code, a, b, c;
    uint16_t result, x, y, z;
  } cases[] = {
      {28, 0, 0, 0, 0, 16, 0xFF80, 0xFF80},
      {28, 255, 255, 255, 0, 235, 0xFF80, 0xFF80},
      {28, 255, 0, 0, 0, 81, 0xFFEF, 0xFF5A},
      {29, 16, 128, 128, 0, 0, 0, 0},
      {29, 235, 128, 128, 0, 255, 254, 255},
      {44, 16, 128, 128, 0, 0, 127, 128},
      {43, 0, 127, 128, 0, 16, 127, 129},
      {43, 255, 255, 0, 0, 235, 166, 0},      // U clamped at 0
      {43, 255, 255, 255, 0, 235, 255, 158},  // V clamped at 255
      {41, 1, 2, 3, 0, 1, 2, 3},
      {42, 255, 0, 7, 0, 255, 0, 7},
      {28, 256, 0, 0, kVdBadArg, 0xAAAA, 0xAAAA, 0xAAAA},
      {29, 0, 256, 0, kVdBadArg, 0xAAAA, 0xAAAA, 0xAAAA},
      {43, 0, 0, 256, kVdBadArg, 0xAAAA, 0xAAAA, 0xAAAA},
      {44, 300, 0, 0, kVdBadArg, 0xAAAA, 0xAAAA, 0xAAAA},
  };
  for (const Case& c : cases) {
    // AAAAh marks the outputs as unwritten: a refused call must leave all three so, and a
    // successful one must replace them.
    for (int k = 0; k < 3; ++k) Poke16(out + 2 * uint32_t(k), 0xAAAA);
    // Each output is passed as its own far pointer, offset before segment, which makes nine
    // argument words.
    uint32_t r =
        f.Call(c.code, {c.a, c.b, c.c, Off(out), Seg(out), Off(out + 2), Seg(out + 2), Off(out + 4), Seg(out + 4)});
    EXPECT_EQ(uint16_t(r), c.result) << c.code << " " << c.a << "," << c.b << "," << c.c;
    EXPECT_EQ(Peek16(out), c.x) << c.code << " " << c.a << "," << c.b << "," << c.c;
    EXPECT_EQ(Peek16(out + 2), c.y) << c.code << " " << c.a << "," << c.b << "," << c.c;
    EXPECT_EQ(Peek16(out + 4), c.z) << c.code << " " << c.a << "," << c.b << "," << c.c;
  }
}

// Service 17 clears bit 0 of the start word (803Dh to 803Ch) and service 18 sets it again. The
// argument of 17 goes to parameter 19, except that FFFFh leaves the parameter alone.
TEST(VidresParam, RunHaltAndIndexChecks) {
  Fixture f;
  EXPECT_EQ(BoardRecOf(0)->start_word, 0x803D);  // as the set-up left it
  // Service 21 takes the index, then the value as low and high word. The 77 is there to show
  // whether FFFFh below keeps it.
  ASSERT_EQ(f.Call(21, {19, 77, 0}), 0u);
  EXPECT_EQ(f.Call(17, {0xFFFF}), 0u);
  EXPECT_EQ(f.Param(19), 77);
  EXPECT_EQ(BoardRecOf(0)->start_word, 0x803C);
  EXPECT_EQ(f.Call(18, {}), 0u);
  EXPECT_EQ(BoardRecOf(0)->start_word, 0x803D);
  // One past the last index: refused before parameter 19 or the start word is touched.
  EXPECT_EQ(f.Call(17, {2001}), kVdBadArg);
  EXPECT_EQ(f.Param(19), 77);
  EXPECT_EQ(BoardRecOf(0)->start_word, 0x803D);
  EXPECT_EQ(f.Call(17, {12}), 0u);
  EXPECT_EQ(f.Param(19), 12);
  // Read back sign-extended; indices past 2000 refused.
  uint32_t out = f.mem + 0x400;
  // The high word given is 0, yet FFFFFFFEh comes back: a parameter keeps only 16 bits, and
  // service 20 extends their sign, so FFFEh reads as -2.
  ASSERT_EQ(f.Call(21, {1500, 0xFFFE, 0}), 0u);
  EXPECT_EQ(f.Call(20, {1500, Off(out), Seg(out)}), 0u);
  EXPECT_EQ(Peek32(out), 0xFFFFFFFEu);
  EXPECT_EQ(f.Call(21, {2001, 1, 0}), kVdBadArg);
  EXPECT_EQ(f.Call(20, {2001, Off(out), Seg(out)}), kVdBadArg);
}

// Service 22 passes three words through parameters 18 down to 16, the first word in 18 and the
// third in 16, with the entry's index in parameter 3. Service 23 reads the same entry back in the
// original order.
TEST(VidresParam, RoutineEntriesAndIndexedParameters) {
  Fixture f;
  uint32_t w = f.mem + 0x400;
  Poke16(w, 0x1111);
  Poke16(w + 2, 0x2222);
  Poke16(w + 4, 0x3333);
  ASSERT_EQ(f.Call(22, {Off(w), Seg(w), 5}), 0u);
  EXPECT_EQ(f.Param(18), 0x1111);
  EXPECT_EQ(f.Param(16), 0x3333);
  EXPECT_EQ(f.Param(3), 5);
  uint32_t back = f.mem + 0x410;
  // Cleared so that the words compared below can only come from the service.
  ArenaFill(back, 0, 6);
  ASSERT_EQ(f.Call(23, {5, Off(back), Seg(back)}), 0u);
  EXPECT_EQ(Peek16(back), 0x1111);
  EXPECT_EQ(Peek16(back + 2), 0x2222);
  EXPECT_EQ(Peek16(back + 4), 0x3333);
  EXPECT_EQ(f.Call(22, {Off(w), Seg(w), 2001}), kVdBadArg);
  EXPECT_EQ(f.Call(23, {uint16_t(-2), Off(back), Seg(back)}), kVdBadArg);
  // Indexed parameters keep parameter 28.
  ASSERT_EQ(f.Call(21, {28, 9, 0}), 0u);
  // Index 1FCh with the value 4321h; the 9 put into parameter 28 beforehand must still be there
  // afterwards.
  ASSERT_EQ(f.Call(24, {0x1FC, 0x4321, 0}), 0u);
  EXPECT_EQ(f.Param(28), 9);
  ASSERT_EQ(f.Call(25, {0x1FC, Off(back), Seg(back)}), 0u);
  EXPECT_EQ(Peek32(back), 0x4321u);
}

TEST(VidresParam, LoadRoutineEntriesFromBoardMemory) {
  Fixture f;
  constexpr uint32_t kArray = 0x40000;
  // Each word holds its own position in the array, so a value read back tells which word was
  // loaded. There is one entry of three words more than a single call accepts.
  for (uint32_t k = 0; k < 342 * 3; ++k) BoardWrite16(0, kArray + 2 * k, uint16_t(k));
  // The board address goes in as low and high word, followed by the first index and the number of
  // entries. 342 entries are one too many.
  EXPECT_EQ(f.Call(32, {uint16_t(kArray), uint16_t(kArray >> 16), 10, 342}), kVdUnsupported);
  // The count is allowed by itself, but entries 1700 to 2040 would run past index 2000.
  EXPECT_EQ(f.Call(32, {uint16_t(kArray), uint16_t(kArray >> 16), 1700, 341}), kVdUnsupported);
  EXPECT_EQ(f.Call(32, {uint16_t(kArray), uint16_t(kArray >> 16), 10, 0}), kVdUnsupported);
  ASSERT_EQ(f.Call(32, {uint16_t(kArray), uint16_t(kArray >> 16), 10, 341}), 0u);
  uint32_t back = f.mem + 0x410;
  // 341 entries from index 10 end at 350. That last one is entry 340 of the array, so its words
  // are 1020 to 1022.
  ASSERT_EQ(f.Call(23, {350, Off(back), Seg(back)}), 0u);
  EXPECT_EQ(Peek16(back), 340 * 3);
  EXPECT_EQ(Peek16(back + 4), 340 * 3 + 2);
}

TEST(VidresService, UnsupportedCodesChangeNothing) {
  Fixture f;
  uint16_t start = BoardRecOf(0)->start_word;
  for (uint16_t code : {5, 6, 7, 26, 27, 31, 33, 34, 35, 48, 49, 300, 0xFFFF})
    EXPECT_EQ(f.Call(code, {1, 2, 3}), kVdUnsupported) << code;
  EXPECT_EQ(BoardRecOf(0)->start_word, start);
  // Service 45 answers with the end of the driver's memory less 64, so the check follows mem_end
  // wherever the set-up placed it.
  EXPECT_EQ(f.Call(45, {}), Vd()->mem_end - 64);
  EXPECT_EQ(Vd()->mem_end - Vd()->mem_start, 0x2000u);
}

TEST(VidresService, MappingServicesPassTheVramDriverThrough) {
  Fixture f;
  uint32_t ptr = f.mem + 0x400;
  // Board address 21234h is passed as low word 1234h and high word 2; the far pointer to it is
  // stored at ptr.
  ASSERT_EQ(f.Call(13, {0x1234, 0x0002, Off(ptr), Seg(ptr)}), 0u);
  FarPtr p = PeekFar(ptr);
  Poke16(Linear(p), 0xBEEF);
  EXPECT_EQ(BoardRead16(0, 0x21234), 0xBEEF);
  EXPECT_EQ(f.Call(13, {0, 0x00A0, Off(ptr), Seg(ptr)}), 0x8B02u);  // past the board's memory
  // The caller's mapping survives services that reach board memory.
  uint32_t d = f.mem + 0x100;
  ArenaFill(d, 0, 64);
  Poke16(d + 30, 256);
  Poke16(d + 32, 240);
  Poke16(d + 34, 8);
  ASSERT_FALSE(VdFailed(f.Call(4, {Off(d), Seg(d)})));
  // Making a screen and reading a parameter are the services that reach board memory here; p,
  // taken before them, must still show the word written through it.
  uint32_t out = f.mem + 0x500;
  ASSERT_EQ(f.Call(20, {7, Off(out), Seg(out)}), 0u);
  EXPECT_EQ(Peek16(Linear(p)), 0xBEEF);
}

}  // namespace
