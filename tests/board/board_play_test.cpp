// The board with the resident video driver, as a play uses it: the display
// processor started through the driver's services runs a list that decodes
// a tagged frame and draws a caption, the driver shows the buffer, and the
// monitor's trace reads the tag and the caption back; a buffer shown before
// its decode ran is traced as it was, then decoded.
#include <gtest/gtest.h>

#include <vector>

#include "platform/board/ap.h"
#include "platform/board/monitor.h"
#include "tests/board/dp_test_util.h"
#include "tests/drivers/drivers_test_util.h"

namespace {

constexpr uint32_t kList = 0x1F8000, kFont = 0x1E0000, kFrame = 0x180000;
constexpr uint32_t kLuma = 0x010000, kChroma = 0x0C7000, kLuma2 = 0x050000, kChroma2 = 0x0D0000;

std::vector<uint16_t> Planes(uint32_t luma, uint32_t chroma) {
  std::vector<uint16_t> w;
  for (uint32_t a : {luma, chroma, chroma + 0x80}) TestList::Addr(&w, a);
  return w;
}

TEST(BoardPlay, DriverStartedListDecodesAndTheShownBufferReachesTheMonitor) {
  BoardRegister();
  BoardSimRegister();
  auto m = DriverMachine({{"dram", "2M"}});
  RunResult vidres = RunProgram(*m, "VIDRES", {});
  ASSERT_EQ(vidres.rc, 0) << vidres.out;
  ASSERT_TRUE(BoardLoadRoutines(0));
  uint16_t height = 0;
  ASSERT_TRUE(BoardLoadBuiltinFont(0, kFont, &height));
  std::vector<uint8_t> pic(kCodecRawBytes), frame(kCodecMaxFrame);
  CodecTestPicture(pic.data(), 3, 7);
  uint32_t size = CodecEncode(pic.data(), nullptr, frame.data());
  ASSERT_TRUE(BoardWriteBlock(0, kFrame, frame.data(), size));

  uint32_t mem = Scratch();
  auto call = [&](uint16_t code, std::initializer_list<uint16_t> args) { return VidCallAt(mem, code, args); };
  // The engine's start: halt, the first command's address, run.
  TestList l(kList);
  call(0x12, {});
  call(0x18, {kDpStartLow, uint16_t(kList + 4), 0});
  call(0x18, {kDpStartHigh, uint16_t((kList + 4) >> 16), 0});
  call(0x11, {0xFFFF});
  std::vector<uint16_t> decode = Planes(kLuma, kChroma);
  std::vector<uint16_t> dst = Planes(kLuma, kChroma);
  decode.insert(decode.end(), dst.begin(), dst.end());
  decode.insert(decode.end(), {512, 256, 256});
  TestList::Addr(&decode, kFrame);
  decode.insert(decode.end(), {0, 22, 0, 22});
  l.Command(decode, kDpDecodePredicted);
  TextCmd(l, kFont, kLuma + 512 * 200 + 40, "00:00:01:05", height);
  Sti();
  ASSERT_TRUE(WaitDone(l)) << DpGetStatus(0).last_error;

  // A 512 x 480 screen whose ports show buffer 0 and buffer 1.
  uint32_t d = mem + 0x100;
  ArenaFill(d, 0, 48);
  Poke16(d + 30, 512);
  Poke16(d + 32, 480);
  Poke16(d + 34, 8);
  uint16_t screen = uint16_t(call(4, {Off(d), Seg(d)}));
  ASSERT_FALSE(screen & 0x8000);
  auto port_of = [&](uint32_t luma, uint32_t chroma) {
    uint32_t p = mem + 0x300;
    ArenaFill(p, 0, 22);
    Poke32(p + 6, luma);
    Poke16(p + 10, 0xFFFF);
    Poke32(p + 14, chroma);
    Poke16(p + 18, 0xFFFF);
    return uint16_t(call(8, {Off(p), Seg(p), screen}));
  };
  uint16_t port = port_of(kLuma, kChroma);
  ASSERT_FALSE(port & 0x8000);
  ASSERT_FALSE(call(9, {port}) & 0x8000);
  WaitFields(3);

  EXPECT_FALSE(DpGetStatus(0).error) << "showing a port leaves the running list alone";
  EXPECT_TRUE(DpGetStatus(0).running);
  std::string log = m->Read("state/monitor.log");
  EXPECT_NE(log.find("screen 010000 chroma 0C7000 pitch 512"), std::string::npos) << log;
  EXPECT_NE(log.find("tag 3:7 text \"00:00:01:05\""), std::string::npos) << log;

  // Buffer 1 shown right after its decode was handed over: the monitor
  // sees it as it was, then decoded once the processor is done.
  CodecTestPicture(pic.data(), 3, 8);
  size = CodecEncode(pic.data(), nullptr, frame.data());
  ASSERT_TRUE(BoardWriteBlock(0, kFrame, frame.data(), size));
  decode = Planes(kLuma2, kChroma2);
  dst = Planes(kLuma2, kChroma2);
  decode.insert(decode.end(), dst.begin(), dst.end());
  decode.insert(decode.end(), {512, 256, 256});
  TestList::Addr(&decode, kFrame);
  decode.insert(decode.end(), {0, 22, 0, 22});
  uint16_t port2 = port_of(kLuma2, kChroma2);
  ASSERT_FALSE(port2 & 0x8000);
  l.Command(decode, kDpDecodePredicted);
  ASSERT_EQ(call(9, {port2}), 1u) << "on a VGA monitor a show takes effect at once";
  ASSERT_TRUE(WaitDone(l)) << DpGetStatus(0).last_error;
  WaitFields(2);
  log = m->Read("state/monitor.log");
  size_t shown = log.find("screen 050000 chroma 0D0000 pitch 512 crc");
  ASSERT_NE(shown, std::string::npos) << log;
  EXPECT_EQ(log.substr(log.find(" tag ", shown), 6), " tag -") << log;
  EXPECT_NE(log.find("tag 3:8", shown), std::string::npos) << log;
  EXPECT_NE(log.find("tag 3:7 text \"00:00:01:05\""), std::string::npos) << log;
}

}  // namespace

namespace {

// The processor's state is the machine's: a command handed over just
// before another program runs is carried out, and the list goes on after.
TEST(BoardPlay, AListKeepsRunningAcrossAnotherProgram) {
  BoardRegister();
  BoardSimRegister();
  auto m = DriverMachine({{"dram", "2M"}});
  ASSERT_TRUE(BoardLoadRoutines(0));
  TestList l(kList);
  StartAt(kList + 4);
  l.Command({uint16_t(kLuma), uint16_t(kLuma >> 16), 512, 1, 8, 8, 33, 1, 0, 648}, kDpFill);
  RunResult audres = RunProgram(*m, "AUDRES", {});
  ASSERT_EQ(audres.rc, 0) << audres.out;
  ASSERT_TRUE(WaitDone(l));
  EXPECT_EQ(Byte(kLuma + 512 * 7 + 7), 33);
  l.Command({uint16_t(kLuma), uint16_t(kLuma >> 16), 512, 1, 8, 8, 44, 1, 0, 648}, kDpFill);
  ASSERT_TRUE(WaitDone(l));
  EXPECT_EQ(Byte(kLuma), 44);
  EXPECT_TRUE(DpGetStatus(0).running);
}

}  // namespace

namespace {

// The editor's configuration sets a display mode while its list runs, then
// waits for the display processor: a mode set-up gives the lists back as
// it found them, running or halted.
TEST(BoardPlay, AModeSetLeavesTheCommandListsAsItFoundThem) {
  BoardRegister();
  BoardSimRegister();
  auto m = DriverMachine({{"dram", "2M"}});
  ASSERT_EQ(RunProgram(*m, "VIDRES", {}).rc, 0);
  ASSERT_TRUE(BoardLoadRoutines(0));
  uint32_t mem = Scratch();
  auto call = [&](uint16_t code, std::initializer_list<uint16_t> args) { return VidCallAt(mem, code, args); };
  auto fill = [&](TestList& l, uint8_t v) {
    l.Command({uint16_t(kLuma), uint16_t(kLuma >> 16), 512, 1, 8, 8, v, 1, 0, 648}, kDpFill);
  };
  TestList l(kList);
  call(0x12, {});
  call(0x18, {kDpStartLow, uint16_t(kList + 4), 0});
  call(0x18, {kDpStartHigh, uint16_t((kList + 4) >> 16), 0});
  call(0x11, {0xFFFF});
  Sti();
  fill(l, 1);
  ASSERT_TRUE(WaitDone(l));
  ASSERT_EQ(call(0x24, {0}), 0u);
  fill(l, 2);
  ASSERT_TRUE(WaitDone(l)) << "a running list runs on after the mode set-up";
  EXPECT_EQ(Byte(kLuma), 2);
  call(0x12, {});
  ASSERT_EQ(call(0x24, {0}), 0u);
  fill(l, 3);
  EXPECT_FALSE(WaitDone(l, 20000)) << "a halted list stays halted";
  EXPECT_EQ(Byte(kLuma), 2);
  call(0x11, {0xFFFF});
  ASSERT_TRUE(WaitDone(l));
  EXPECT_EQ(Byte(kLuma), 3);
}

}  // namespace

namespace {

// audres's query and probe get the audio processor's answers: the boot ROM
// before the boot program is loaded, the program after.
TEST(BoardPlay, TheAudioProcessorAnswersTheDriversQueriesAndProbe) {
  BoardRegister();
  BoardSimRegister();
  auto m = DriverMachine();
  RunResult audres = RunProgram(*m, "AUDRES", {});
  ASSERT_EQ(audres.rc, 0) << audres.out;
  uint32_t mem = Scratch();
  EXPECT_EQ(AudCallAt(mem, 4, {kApAskState}), kApNotBooted);
  EXPECT_EQ(AudCallAt(mem, 15, {}), kApRomRevision);
  ASSERT_EQ(AudCallAt(mem, 8, {}) & 0xFFFF, 0u);
  EXPECT_EQ(AudCallAt(mem, 4, {kApAskState}), 0u);
  EXPECT_EQ(AudCallAt(mem, 15, {}), kApProgramRevision);
  EXPECT_EQ(AudCallAt(mem, 4, {0x77}) >> 16, 0xFFFFu) << "a word without an answer still times out";
  EXPECT_NE(m->Read("state/audio-fifo.log").find("board 0 reply 0220"), std::string::npos);
}

}  // namespace
