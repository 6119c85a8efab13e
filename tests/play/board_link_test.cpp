// The engine's board link on a machine with the resident video driver:
// attach and detach, the frame clock, the board interrupt chained to the
// driver's handler, the callback error reaching the main thread, and the
// port transfers.
#include <gtest/gtest.h>

#include <functional>

#include "board/znv_board.h"
#include "drivers/vidres/vd_state.h"
#include "platform/machine/clock.h"
#include "platform/machine/cpu.h"
#include "platform/machine/ports.h"
#include "play/play_board.h"
#include "play/play_pic.h"
#include "play/play_ports.h"
#include "tests/drivers/drivers_test_util.h"
#include "tests/play/play_test_util.h"

namespace {

struct Board {
  std::unique_ptr<TestMachine> m;
  SysHeader h{};
  explicit Board(std::initializer_list<std::pair<const char*, const char*>> keys = {}, bool vidres = true) {
    m = DriverMachine(keys);
    if (vidres) {
      EXPECT_EQ(RunProgram(*m, "VIDRES", {}).rc, 0);
    }
    ZnvResetForTest();
    h = TestHeader();
    PlayBoardUseHeader(&h);
    Sti();
  }
  ~Board() {
    if (PlayBoardAttached()) PlayBoardDetach();
  }
};

void RunFor(uint64_t us) {
  uint64_t until = ClockNow() + us;
  while (ClockNow() < until) HostYield();
}

TEST(PlayBoard, AttachCountsFramesAndDetachPutsTheLineBack) {
  for (bool masked : {false, true}) {
    Board b;
    uint8_t v = 0x72;
    if (masked) PlayPicMask(v);
    FarPtr before = GetVector(v);
    PlayBoardAttach();
    EXPECT_EQ(PlayBoardVector(), v);
    EXPECT_NE(GetVector(v), before);
    EXPECT_FALSE(PlayPicMasked(v));
    PlayResetFrameClock();
    uint16_t driver_frames = Vd()->frame_count;
    int32_t t0 = PlayFrameClock(), irq0 = PlayBoardIrqCount();
    RunFor(1000000);
    EXPECT_EQ(PlayFrameStatus() & 0x4000, 0x4000);
    int32_t ticks = PlayFrameClock() - t0;
    EXPECT_GE(ticks, 59);
    EXPECT_LE(ticks, 61);
    // The engine's count rises while the driver counts its frames and
    // calls back: the driver's handler is chained, not replaced.
    EXPECT_GE(PlayBoardIrqCount() - irq0, 59);
    EXPECT_EQ(uint16_t(Vd()->frame_count - driver_frames), ticks);
    // A wait of 0 frames only moves the mark.
    uint64_t now = ClockNow();
    int32_t mark = PlayWaitFrames(0);
    EXPECT_EQ(ClockNow(), now);
    EXPECT_EQ(mark, PlayFrameClock());
    EXPECT_GE(PlayWaitFrames(3), mark + 3);
    PlayBoardDetach();
    EXPECT_EQ(GetVector(v), before) << masked;
    EXPECT_EQ(PlayPicMasked(v), masked);
    EXPECT_EQ(Vd()->hook[0], 0);  // no callback any more
    // The detach wrote the display block's command word through the
    // board's register path, so the board took it.
    EXPECT_EQ(BoardRead16(0, kDisplayRegisterBlock + 26) & ~0x4000, 0x0804);
  }
}

TEST(PlayBoard, InterruptLineElevenTakesVector73h) {
  Board b({{"irq", "11"}});
  PlayBoardAttach();
  EXPECT_EQ(PlayBoardVector(), 0x73);
  EXPECT_EQ(PlayWaitBoardIrq(), 0);
  EXPECT_EQ(PlayBoardStatus() & 0x4000, 0x4000);
}

TEST(PlayBoard, StopsThatComeFromTheMainThread) {
  {
    // A callback without its frame flag (a display-processor error) only
    // marks it; the next wait stops.
    Board b;
    PlayBoardAttach();
    PlayResetFrameClock();
    EXPECT_EQ(StopCode([] { PlayFrameCallback(0x1000); }), 0);
    EXPECT_EQ(StopCode([] { PlayWaitFrames(1); }), kFatalFrameCallback);
    EXPECT_EQ(StopCode([] { PlayWaitFrames(1); }), 0);
  }
  {
    // No callback comes: the reset gives up after half a second.
    Board b;
    PlayBoardAttach();
    PlayPicMask(PlayBoardVector());
    uint64_t t0 = ClockNow();
    EXPECT_EQ(StopCode([] { PlayResetFrameClock(); }), kFatalFrameCallback);
    EXPECT_GE(ClockNow() - t0, kPlayWaitLimitUs);
    EXPECT_EQ(PlayWaitBoardIrq(), -1);
  }
  {
    // Without the video driver nothing is called.
    Board b({}, false);
    FarPtr v = GetVector(0x72);
    EXPECT_EQ(StopCode([] { PlayBoardAttach(); }), kFatalFrameCallback);
    EXPECT_FALSE(PlayBoardAttached());
    EXPECT_EQ(GetVector(0x72), v);
  }
}

TEST(PlayBoard, PortTransfersMoveWholeWordsAndReadBack) {
  Board b({}, false);
  PlayDerivePorts(b.h);
  EXPECT_EQ(PlayPort(3), 2 * PlayPort(1) - PlayPort(2));
  uint32_t buf = Scratch(4);
  FarPtr host = FarFromLinear(buf);
  const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ArenaWrite(buf, bytes, 8);
  const uint32_t addr = 0x12340;
  BoardWriteBlock(0, addr, std::vector<uint8_t>(16, 0xEE).data(), 16);
  PlayPortWriteSelect(uint16_t(addr), uint16_t(addr >> 16));
  PlayPortWriteWords(host, PlayWordsOf(5));
  PlayPortWriteEnd();
  uint8_t got[8];
  BoardReadBlock(0, addr, got, 8);
  EXPECT_EQ(std::vector<uint8_t>(got, got + 8), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 0xEE, 0xEE}));
  // Port 2 writes as port 1 does.
  PlayPortWriteSelect2(uint16_t(addr + 8), uint16_t(addr >> 16));
  PlayPortWriteWords2(host, 1);
  PlayPortWriteEnd2();
  BoardReadBlock(0, addr + 8, got, 2);
  EXPECT_EQ(got[0], 1);
  EXPECT_EQ(got[1], 2);
  // Back through port 3 and port 4.
  ArenaFill(buf, 0, 8);
  PlayPortReadSelect(uint16_t(addr), uint16_t(addr >> 16));
  PlayPortReadWords(host, 3);
  EXPECT_EQ(Peek16(buf + 4), 0x0605);
  PlayPortReadSelect3(uint16_t(addr + 2), uint16_t(addr >> 16));
  EXPECT_EQ(PlayPortReadWord3(), 0x0403);
  PlayPortReadWords3(host, 1);
  EXPECT_EQ(Peek16(buf), 0x0605);
}

}  // namespace
