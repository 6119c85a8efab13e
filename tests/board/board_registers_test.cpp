// Register pages with side effects, reached through the bus: the parameter
// page's routine table, indexed parameters and start/status word, the
// display register block's ready bit and the audio processor's words.
#include <gtest/gtest.h>

#include <vector>

#include "platform/board/board.h"
#include "platform/board/board_state.h"
#include "platform/machine/clock.h"
#include "tests/board/board_test_util.h"

namespace {

// Words are 16 bits wide, so word n lies 2n bytes into the page: P(18) is kBoardParamPage + 36.
uint32_t P(int word) { return kBoardParamPage + 2u * uint32_t(word); }

TEST(BoardRegisters, RoutineTableAndIndexedParameters) {
  auto m = BoardMachine();
  struct Entry {
    int16_t index;
    uint16_t first, second, third;
  } entries[] = {{-1, 1, 2, 3}, {0, 0x10, 0x20, 0x30}, {2000, 0xA, 0xB, 0xC}, {77, 0xFFFF, 0, 0x8000}};
  // Words 18, 17 and 16 are filled before the index is written, because the index write is what
  // stores the three as one table entry. Index -1 goes out as 0xFFFF.
  for (const Entry& e : entries) {
    BoardWrite16(0, P(18), e.first);
    BoardWrite16(0, P(17), e.second);
    BoardWrite16(0, P(16), e.third);
    BoardWrite16(0, P(kParamRoutineWrite), uint16_t(e.index));
  }
  // Zeroing the three words means the values checked below can only have come from the table, not
  // from the last entry written.
  for (int k = 16; k <= 18; ++k) BoardWrite16(0, P(k), 0);
  for (const Entry& e : entries) {
    BoardWrite16(0, P(kParamRoutineRead), uint16_t(e.index));
    EXPECT_EQ(BoardRead16(0, P(18)), e.first) << e.index;
    EXPECT_EQ(BoardRead16(0, P(17)), e.second) << e.index;
    EXPECT_EQ(BoardRead16(0, P(16)), e.third) << e.index;
  }
  // Indexed parameters: 28 selects, 22 stores and reads.
  BoardWrite16(0, P(kParamIndex), 0x1FC);
  BoardWrite16(0, P(kParamIndexedData), 0x4321);
  BoardWrite16(0, P(kParamIndex), 0x1FD);
  BoardWrite16(0, P(kParamIndexedData), 0x0012);
  // Going back to 0x1FC after storing at 0x1FD shows that each index keeps its own value: 0x4321
  // must survive the write of 0x0012.
  BoardWrite16(0, P(kParamIndex), 0x1FC);
  EXPECT_EQ(BoardRead16(0, P(kParamIndexedData)), 0x4321);
  BoardWrite16(0, P(kParamIndex), 0x1FD);
  EXPECT_EQ(BoardRead16(0, P(kParamIndexedData)), 0x0012);
}

// The start word reads back as the interrupt causes, latched until a read
// takes them, so an interrupt that finds none is not the board's.
TEST(BoardRegisters, StartWordReadsTheLatchedCausesOnce) {
  auto m = BoardMachine();
  BoardWrite16(0, P(kParamStart), kDisplayRun);
  EXPECT_EQ(BoardRead16(0, P(kParamStart)) & 0x0FFF, 0) << "reads give the interrupt causes only";
  // 20,000 microseconds is longer than one field at 60 Hz (about 16,667), so at least one frame
  // cause is latched by the time the loop ends.
  uint64_t end = ClockNow() + 20000;
  while (ClockNow() < end) HostYield();
  EXPECT_EQ(BoardRead16(0, P(kParamStart)), kBoardStatusFrame);
  EXPECT_EQ(BoardRead16(0, P(kParamStart)), 0) << "the read took the cause";
  EXPECT_EQ(BoardRead16(0, kBoardStatusWord), kBoardStatusFrame) << "the status word stays";
  // Causes of different interrupts add up until they are read.
  BoardSetStatus(0, 0x2000, 0x2000);
  // The second cause joins the unread first one: 0x2000 | 0x1000 gives the 0x3000 expected in a
  // single read.
  BoardSetStatus(0, 0x1000, 0x1000);
  EXPECT_EQ(BoardRead16(0, P(kParamStart)), 0x3000);
  EXPECT_EQ(BoardRead16(0, P(kParamStart)), 0);
  EXPECT_LT(BoardRead16(0, P(kParamLine)), 263);
}

// The ready bit is tested through the command word's high byte, at w + 1. The command 0x0804 has
// 0x08 there, so bit 0x40 reflects the block's state and not an echo of the data.
TEST(BoardRegisters, DisplayBlockReadyBitDropsWhileACommandIsTaken) {
  uint32_t w = kBoardDisplayBlock + kDisplayCommandWord;
  {
    auto m = BoardMachine();
    EXPECT_EQ(BoardRead8(0, w + 1) & 0x40, 0x40);
    BoardWrite16(0, w, 0x0804);
    EXPECT_EQ(BoardRead8(0, w + 1) & 0x40, 0);
    EXPECT_EQ(BoardRead16(0, w) & ~kDisplayReady, 0x0804);
    uint64_t end = ClockNow() + kDisplayCommandUs;
    while (ClockNow() < end) HostYield();
    EXPECT_EQ(BoardRead8(0, w + 1) & 0x40, 0x40);
  }
  // The inner scope has already destroyed the first machine, so the two never exist together.
  auto none = BoardMachine({{"display_block", "no"}});
  BoardWrite16(0, w, 0x0804);
  EXPECT_EQ(BoardRead16(0, w), 0) << "a board without the block reads zero there";
}

// Global because the hook lambda captures nothing; the test clears it before installing the hook.
std::vector<std::pair<int, uint16_t>> g_audio;

TEST(BoardRegisters, AudioFifoReplyAndStatus) {
  auto m = BoardMachine();
  g_audio.clear();
  BoardSetAudioHook([](int, BoardAudioKind kind, uint16_t v) { g_audio.push_back({int(kind), v}); });
  uint32_t c = kBoardControlPage;
  BoardWrite8(0, c + kCtlAudioBootCtl, 1);
  BoardWrite8(0, c + kCtlAudioBoot, 7);
  BoardWrite16(0, c + kCtlAudioFifo, 0x5000);
  BoardWrite16(0, c + kCtlAudioFifo, 0x2000);
  // Comparing whole vectors checks the order and the number of hook calls as well as their values.
  std::vector<std::pair<int, uint16_t>> want = {
      {kAudioBootControl, 1}, {kAudioBootByte, 7}, {kAudioCommandWord, 0x5000}, {kAudioCommandWord, 0x2000}};
  EXPECT_EQ(g_audio, want);
  EXPECT_EQ(BoardRead16(0, c + kCtlAudioStatus), kAudioBootReady);
  BoardAudioReply(0, 0xDEAD);
  EXPECT_EQ(BoardRead16(0, c + kCtlAudioStatus), kAudioBootReady | kAudioReplyReady);
  EXPECT_EQ(BoardRead16(0, c + kCtlAudioReply), 0xDEAD);
  EXPECT_EQ(BoardRead16(0, c + kCtlAudioStatus), kAudioBootReady) << "reading the reply takes it";
  // Output registers are plain storage.
  BoardWrite16(0, c + 0x14, 0x06FF);
  EXPECT_EQ(BoardRead16(0, c + 0x14), 0x06FF);
  // Unhooked so that later tests do not append to g_audio.
  BoardSetAudioHook(nullptr);
}

}  // namespace
