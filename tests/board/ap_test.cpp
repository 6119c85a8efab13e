// The audio processor: a ring of tagged blocks played one slot a frame
// period into the audio log, the block length the system's, the mix written
// as WAV at the rate it plays, the FIFO drained into its capture log and
// the driver's queries answered.
#include "platform/board/ap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/board/board_crc.h"
#include "platform/ems/ems.h"
#include "platform/machine/le.h"
#include "tests/board/dp_test_util.h"
#include "tests/disk/disk_tools.h"

namespace {

std::vector<std::string> Lines(const std::string& text, const std::string& key) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) {
    size_t at = l.find(key);
    if (at != std::string::npos) out.push_back(l.substr(at));
  }
  return out;
}

// Every block of the ring tagged (file = channel + 1, frame = 10 + slot),
// its samples 1000; channel 1 at unity, channel 3 at half on the right.
void FillRing(int slots) {
  for (int c = 0; c < kApChannels; ++c)
    for (int s = 0; s < slots; ++s) {
      uint8_t block[kApEntryBytes] = {};
      for (uint32_t i = 0; i < kApEntryBytes / 2; ++i) Put16(block + 2 * i, 1000);
      ApStampTag(block, uint16_t(c + 1), uint16_t(10 + s));
      BoardWriteBlock(0, ApBlockAddress(slots, c, s), block, sizeof block);
    }
  for (int s = 0; s < slots; ++s) {
    Put(kApLevelsAt + 24 * s, 256);
    Put(kApLevelsAt + 24 * s + 2, 256);
    Put(kApLevelsAt + 24 * s + 8 + 2, 128);
  }
}

void WaitPeriods(int k, int fps) {
  uint64_t end = ClockNow() + uint64_t(k) * 1000000 / fps + 1000;
  while (ClockNow() < end) HostYield();
}

TEST(AudioProcessor, PlaysTheRingSlotBySlotIntoTheLog) {
  struct Case {
    const char* fps;
    int rate, slots;
  } cases[] = {{"30", 30, 3}, {"25", 25, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fps);
    BoardRegister();
    BoardSimRegister();
    auto m = BoardMachine({{"fps", c.fps}});
    ASSERT_EQ(ApSlots(0), c.slots);
    FillRing(c.slots);
    ASSERT_TRUE(ApWavStart(0, m->Path("state/mix.wav")));
    WaitPeriods(c.slots + 1, c.rate);
    ApWavStop(0);
    auto lines = Lines(m->Read("state/audio.log"), "slot ");
    ASSERT_GE(lines.size(), size_t(c.slots));
    uint16_t index = Word(kApIndexAt);
    for (size_t i = 0; i < lines.size(); ++i) {
      int s = int((index + c.slots * 8 - (lines.size() - 1 - i)) % c.slots);
      std::string expect = "slot " + std::to_string(s) + " ch1 256/256 1:" + std::to_string(10 + s) +
                           " ch2 0/0 - ch3 0/128 3:" + std::to_string(10 + s) + " ch4 0/0 -";
      EXPECT_EQ(lines[i].substr(0, expect.size()), expect);
    }
    std::string wav = m->Read("state/mix.wav");
    ASSERT_GE(wav.size(), 44u + 4 * kApEntryBytes / 2);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(Get32(reinterpret_cast<const uint8_t*>(wav.data()) + 40), wav.size() - 44);
    const uint8_t* s10 = reinterpret_cast<const uint8_t*>(wav.data()) + 44 + 4 * 10;
    EXPECT_EQ(int16_t(Get16(s10)), 1000);
    EXPECT_EQ(int16_t(Get16(s10 + 2)), 1500);
  }
}

// The shared state "NkFiles!" with the system header's block length word.
void SharedBlockLength(uint16_t bytes) {
  uint16_t h = 0;
  ASSERT_EQ(EmsAllocate(kApSharedPage + 1, &h), kEmsOk);
  ASSERT_EQ(EmsSetName(h, "NkFiles!"), kEmsOk);
  ASSERT_EQ(EmsMapPage(h, kApSharedPage, 0), kEmsOk);
  Poke16(uint32_t(kEmsFrameSegment) * 16 + kApBlockLengthAt, bytes);
}

// The processor plays the system's block length (A0h of the shared header,
// at most the 888-byte entry): its checksum covers the whole block and the
// WAV file has the rate of L / 2 samples a frame period.
TEST(AudioProcessor, PlaysTheSystemsBlockLengthAtItsRate) {
  struct Case {
    const char* fps;
    int length;  // the shared header's word; -1: no shared state
    int rate;
  } cases[] = {{"30", -1, 13320}, {"30", 736, 11040}, {"25", 882, 11025}, {"30", 2000, 13320}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fps) + " " + std::to_string(c.length));
    BoardRegister();
    BoardSimRegister();
    auto m = BoardMachine({{"fps", c.fps}});
    if (c.length >= 0) SharedBlockLength(uint16_t(c.length));
    uint32_t length = c.length < 0 || c.length > int(kApEntryBytes) ? kApEntryBytes : uint32_t(c.length);
    EXPECT_EQ(ApBlockBytes(), length);
    // Channel 1 of every slot: an untagged block at unity.
    int slots = ApSlots(0);
    for (int s = 0; s < slots; ++s) {
      Put(kApLevelsAt + 24 * s, 256);
      Put(kApLevelsAt + 24 * s + 2, 256);
    }
    ASSERT_TRUE(ApWavStart(0, m->Path("state/mix.wav")));
    int fps = std::atoi(c.fps);
    WaitPeriods(slots, fps);
    // Byte 500 (inside 736 and 882, and the whole entry) changes a checksum.
    BoardWrite8(0, ApBlockAddress(slots, 0, 0) + 500, 0x55);
    for (int s = 1; s < slots; ++s) BoardWrite8(0, ApBlockAddress(slots, 0, s) + 500, 0x55);
    WaitPeriods(slots, fps);
    ApWavStop(0);
    auto lines = Lines(m->Read("state/audio.log"), "slot ");
    ASSERT_GE(lines.size(), size_t(2 * slots - 1));
    auto tag = [](const std::string& l) { return l.substr(l.find("ch1 "), 21); };
    EXPECT_NE(tag(lines.front()), tag(lines.back()));
    std::string out;
    ASSERT_EQ(RunTool({"ffprobe", "-v", "error", "-show_entries", "stream=codec_name,sample_rate,channels", "-of",
                       "default=noprint_wrappers=1", m->Path("state/mix.wav")},
                      &out),
              0)
        << out;
    EXPECT_EQ(out, "codec_name=pcm_s16le\nsample_rate=" + std::to_string(c.rate) + "\nchannels=2\n");
  }
}

TEST(AudioProcessor, TraceChecksumsAreTheCommonCrc32) {
  const char* check = "123456789";
  EXPECT_EQ(BoardCrc32(reinterpret_cast<const uint8_t*>(check), 9), 0xCBF43926u);
  // Continued over two pieces gives the same.
  uint32_t c = BoardCrc32(reinterpret_cast<const uint8_t*>(check), 4);
  EXPECT_EQ(BoardCrc32(reinterpret_cast<const uint8_t*>(check) + 4, 5, c), 0xCBF43926u);
}

TEST(AudioProcessor, SilentSlotsAreNotLoggedAndTheFifoIsCaptured) {
  BoardRegister();
  BoardSimRegister();
  auto m = BoardMachine();
  WaitPeriods(4, 30);
  EXPECT_EQ(m->Read("state/audio.log"), "");
  Put(kBoardControlPage + kCtlAudioFifo, 0x2000);
  Put(kBoardControlPage + kCtlAudioFifo, 0x0123);
  BoardWrite8(0, kBoardControlPage + kCtlAudioBoot, 0x07);
  auto fifo = Lines(m->Read("state/audio-fifo.log"), "board 0 ");
  ASSERT_EQ(fifo.size(), 3u);
  EXPECT_EQ(fifo[0], "board 0 word 2000");
  EXPECT_EQ(fifo[1], "board 0 word 0123");
  EXPECT_EQ(fifo[2], "board 0 boot byte 0007");
  EXPECT_EQ(Word(kBoardControlPage + kCtlAudioStatus) & kAudioFifoFull, 0);
}

}  // namespace
