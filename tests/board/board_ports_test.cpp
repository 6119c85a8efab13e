// The board's ports: transfer channels, page registers with the window
// accessors they select, the interrupt-line port and the control port.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/board/board.h"
#include "platform/machine/arena.h"
#include "platform/machine/ports.h"
#include "tests/board/board_test_util.h"

namespace {

// Selects a board address on channel port P as the playback engine does.
void Select(uint16_t p, uint32_t addr, uint16_t low_code, uint16_t high_code) {
  uint16_t lo = uint16_t(addr), hi = uint16_t(addr >> 16);
  Out16(uint16_t(p + 2), uint16_t((lo << 8) + low_code));
  Out16(uint16_t(p + 2), uint16_t((lo & 0xFF00) + 0x01));
  Out16(uint16_t(p + 2), uint16_t((hi << 8) + high_code));
}

TEST(BoardPorts, AFiveByteWriteMovesThreeWordsAndReadsBack) {
  auto m = BoardMachine();
  BoardTransferPorts tp = BoardPorts(0);
  uint16_t port3 = uint16_t(2 * tp.port1 - tp.port2);
  EXPECT_EQ(tp.port1, 0x2AC);
  EXPECT_EQ(tp.port2, 0x2A8);
  EXPECT_EQ(port3, 0x2B0);
  EXPECT_EQ(tp.port4, 0x2B4);

  const uint8_t bytes[6] = {'h', 'e', 'l', 'l', 'o', 0xEE};  // 5 bytes, taken up to 3 words
  BoardWrite16(0, 0x3456A, 0x9999);                          // the word after them stays
  Select(tp.port1, 0x34564, 0x40, 0x82);
  OutString16(tp.port1, bytes, (5 + 1) / 2);
  Out16(uint16_t(tp.port1 + 2), 0x0083);
  uint8_t board[8] = {};
  ASSERT_TRUE(BoardReadBlock(0, 0x34564, board, 8));
  EXPECT_EQ(0, std::memcmp(board, bytes, 6));
  EXPECT_EQ(Get16(board + 6), 0x9999);
  EXPECT_EQ(In16(uint16_t(tp.port1 + 2)), 0) << "the end word stops the channel";
  EXPECT_EQ(In16(tp.port1), 0xFFFF);
  Out16(tp.port1, 0x1111);
  EXPECT_EQ(BoardRead16(0, 0x3456A), 0x9999) << "a stopped channel ignores data";

  // Read back through port 3 and, with its own codes, port 4.
  struct Reader {
    uint16_t port, low_code, high_code;
  } readers[] = {{port3, 0x40, 0x92}, {tp.port4, 0xC0, 0x82}};
  for (const Reader& rd : readers) {
    uint8_t back[6] = {};
    Select(rd.port, 0x34564, rd.low_code, rd.high_code);
    InString16(rd.port, back, 3);
    EXPECT_EQ(0, std::memcmp(back, bytes, 6)) << std::hex << rd.port;
  }
  // Port 2 writes with 50h.
  Select(tp.port2, 0x100, 0x50, 0x82);
  Out16(tp.port2, 0xABCD);
  Out16(uint16_t(tp.port2 + 2), 0x0083);
  EXPECT_EQ(BoardRead16(0, 0x100), 0xABCD);
}

TEST(BoardPorts, PageRegistersSelectWhatTheWindowShows) {
  auto m = BoardMachine();
  BoardWrite16(0, 0x6000, 0x6060);
  BoardWrite16(0, kBoardParamPage + 2 * 50, 0x5050);
  Out16(0x2A0, 0x0060);  // slot 0: board address 6000h
  Out16(0x2A2, 0xFE00);  // slot 1: the parameter page
  EXPECT_EQ(In16(0x2A0), 0x0060);
  EXPECT_EQ(In16(0x2A2), 0xFE00);
  EXPECT_EQ(Peek16(kBoardWindowBase), 0x6060);
  EXPECT_EQ(Peek16(kBoardWindowBase + 0x2000 + 100), 0x5050);
  EXPECT_EQ(BoardWindowRead16(0, 1, 100), 0x5050);
  BoardWindowWrite16(0, 1, 102, 0x5151);
  EXPECT_EQ(BoardRead16(0, kBoardParamPage + 2 * 51), 0x5151);
  EXPECT_EQ(Peek16(kBoardWindowBase + 0x2000 + 102), 0x5151) << "the shadow follows";
  // Slot 1 showing the control page; the audio status reads boot-ready.
  Out16(0x2A2, 0xFA00);
  EXPECT_EQ(BoardWindowRead16(0, 1, kCtlAudioStatus) & kAudioBootReady, kAudioBootReady);
}

TEST(BoardPorts, InterruptLinePortAndControlPort) {
  struct Case {
    const char* irq;
    uint8_t bit;
  } cases[] = {{"10", 0}, {"11", 1}};
  for (const Case& c : cases) {
    auto m = BoardMachine({{"irq", c.irq}, {"port", "200h"}});
    EXPECT_EQ(In8(0x204) & 1, c.bit) << c.irq;
    Out8(0x233, 0x81);
    EXPECT_EQ(In8(0x233), 0x81);
    EXPECT_EQ(BoardControlPort(0), 0x81);
  }
}

}  // namespace
