// audres: installation and its commands, as words in the audio processor's
// FIFO, boot bytes, replies and board memory.
#include <gtest/gtest.h>

#include <vector>

#include "drivers/audres/ad_state.h"
#include "platform/board/board_state.h"
#include "tests/drivers/drivers_test_util.h"

namespace {

// Runs AUDRES inside a fresh machine and checks its commands by what reaches the board and what
// comes back in AX and DX. A test lays argument words in DOS memory and raises interrupt B + 2;
// Capture stores the resulting words and boot bytes in these globals and can answer like the audio
// processor. The globals outlive a test, so Fixture resets the captured words, the byte count and
// the answering word. The capture log test sets no hook and reads the machine's log file instead.
std::vector<uint16_t> g_words;
int g_boot_bytes = 0;
uint16_t g_first_boot_byte = 0;
uint16_t g_answer_to = 0xFFFF, g_answer = 0;

void Capture(int n, BoardAudioKind kind, uint16_t v) {
  if (kind == kAudioCommandWord) {
    g_words.push_back(v);
    if (v == g_answer_to) BoardAudioReply(n, g_answer);
    // The probe's second question is armed after the first is answered: 13h gets DEADh, then 14h
    // will get 5678h. Swapping the two steps would send 5678h as the answer to 13h.
    if (v == 0x13 && g_answer_to == 0x13) g_answer_to = 0x14, g_answer = 0x5678;
  } else if (kind == kAudioBootByte) {
    if (g_boot_bytes++ == 0) g_first_boot_byte = v;
  }
}

// An installed audio driver with its output captured. The hook goes in after the program has run,
// so whatever installation sends is not recorded; the destructor takes it out before the machine
// in m is destroyed.
struct Fixture {
  std::unique_ptr<TestMachine> m;
  uint32_t mem = 0;
  Fixture() {
    m = DriverMachine();
    RunResult r = RunProgram(*m, "AUDRES", {});
    EXPECT_EQ(r.rc, 0) << r.out;
    EXPECT_EQ(r.out, "\r\nKinetra (TM) II Audio Driver Version 2.20.14 11/19/91\r\nAudio Driver Installed\r\n");
    mem = Scratch();
    g_words.clear();
    g_boot_bytes = 0;
    g_answer_to = 0xFFFF;
    BoardSetAudioHook(Capture);
  }
  ~Fixture() { BoardSetAudioHook(nullptr); }
  uint32_t Call(uint8_t cmd, std::initializer_list<uint16_t> args) { return AudCallAt(mem, cmd, args); }
};

TEST(Audres, InstallsWithItsMarkerAndFindsNoBoardWithoutVram) {
  {
    Fixture f;
    FarPtr v = GetVector(uint8_t(BaseInt() + 2));
    EXPECT_EQ(Peek16(Linear(v) - 2), kAdMarker);
  }
  auto m = DriverMachine({{"enabled", "no"}});
  RunResult r = RunProgram(*m, "AUDRES", {});
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(r.out,
            "\r\nKinetra (TM) II Audio Driver Version 2.20.14 11/19/91\r\n"
            "Vram driver not found.  Audio driver NOT installed.\r\n");
}

TEST(Audres, CommandsSendTheirWords) {
  Fixture f;
  uint32_t block = f.mem + 0x400;
  Poke16(block, 0x0A0A);
  Poke16(block + 2, 0x0B0B);
  // ax is the low result word and sent the exact FIFO traffic. Channels count from 1 but go out
  // from 0: command 10 with 4, 12h, 55h sends 9123h, which ends in 3, then 55h. Command 3 reads
  // its words through a far pointer: a count of 2 sends 33h, 2 and the two words of block, a count
  // of 0 sends 33h and 0.
  struct Case {
    uint8_t cmd;
    std::vector<uint16_t> args;
    uint16_t ax;
    std::vector<uint16_t> sent;
  } cases[] = {
      {2, {7, 8}, 0, {0x2000, 7, 8}},
      {3, {0x33, Off(block), Seg(block), 2}, 0, {0x33, 2, 0x0A0A, 0x0B0B}},
      {3, {0x33, Off(block), Seg(block), 0}, 0, {0x33, 0}},
      {9, {0, 1}, kAdBadChannel, {}},
      {9, {5, 1}, kAdBadChannel, {}},
      {9, {2, 6}, 0, {0x8001, 2}},
      {9, {1, 3}, 0, {0x8000, 1}},
      {10, {4, 0x12, 0x55}, 0, {0x9123, 0x55}},
      {10, {0, 1, 1}, kAdBadChannel, {}},
      {14, {0}, 0, {}},
      {14, {48000}, 0, {0x5000}},
      {14, {44100}, 0, {0x5000}},
      {16, {0, 1, 2, 3}, 0, {0, 1, 2, 3}},
      {16, {9, 1, 2, 3}, 0, {9, 1, 2}},
      {21, {4, 5}, 5, {4, 5}},
      {22, {6}, 6, {6}},
      {23, {1, 2, 3}, 0, {0, 1, 2, 3}},
      {24, {}, 0x4000, {0x4000}},
      {27, {}, 0x7000, {0x7000}},
      {17, {}, 2, {}},
      {19, {}, 44100, {}},
      {11, {}, kAdUnsupported, {}},
      {13, {}, kAdUnsupported, {}},
      {28, {}, kAdUnsupported, {}},
  };
  for (const Case& c : cases) {
    g_words.clear();
    uint32_t at = f.mem;
    for (uint16_t a : c.args) {
      Poke16(at, a);
      at += 2;
    }
    // The arguments are already in the frame; the empty list writes nothing over them.
    uint32_t r = f.Call(c.cmd, {});
    EXPECT_EQ(uint16_t(r), c.ax) << int(c.cmd);
    EXPECT_EQ(g_words, c.sent) << int(c.cmd);
  }
  // The result needs both registers: 529200 is 8 * 65536 + 4912, so DX holds 8 and AX 4912.
  EXPECT_EQ(f.Call(18, {}), 529200u);
}

TEST(Audres, SampleRatesSendTheirFilterBlocks) {
  Fixture f;
  // words counts the whole transfer: 5000h, 1000h, the block length, the block, and 4000h. For
  // 22050 that is 3 + 28 + 1 = 32, and the length word is 32 - 4 = 28. Rate 1 sends nothing and
  // still returns 0.
  struct Case {
    uint16_t rate;
    size_t words;
  } cases[] = {{22050, 3 + 28 + 1}, {11025, 3 + 82 + 1}, {8000, 3 + 106 + 1}, {1, 0}};
  for (const Case& c : cases) {
    g_words.clear();
    EXPECT_EQ(uint16_t(f.Call(14, {c.rate})), 0) << c.rate;
    ASSERT_EQ(g_words.size(), c.words) << c.rate;
    if (c.words == 0) continue;
    EXPECT_EQ(g_words[0], 0x5000);
    EXPECT_EQ(g_words[1], 0x1000);
    EXPECT_EQ(g_words[2], c.words - 4);
    EXPECT_EQ(g_words.back(), 0x4000);
  }
}

TEST(Audres, QueriesTimeOutOrGetTheReply) {
  Fixture f;
  uint32_t r = f.Call(4, {0x77});
  // DX = FFFFh tells a timeout from a reply, which comes back with DX = 0 and the word in AX.
  EXPECT_EQ(r >> 16, 0xFFFFu);  // nobody answers
  g_answer_to = 0x77;
  g_answer = 0x1234;
  r = f.Call(4, {0x77});
  EXPECT_EQ(r, 0x1234u);
  // The probe asks 13h; DEADh makes it ask 14h.
  g_words.clear();
  g_answer_to = 0x13;
  g_answer = 0xDEAD;
  r = f.Call(15, {});
  EXPECT_EQ(g_words, (std::vector<uint16_t>{0x13, 0x14}));
  EXPECT_EQ(r, 0x5678u);
  // Poll: nothing ready.
  EXPECT_EQ(uint16_t(f.Call(5, {Off(f.mem + 0x500)})), 0);
}

TEST(Audres, BootSendsTheProgramByteByByte) {
  Fixture f;
  EXPECT_EQ(uint16_t(f.Call(8, {})), 0);
  EXPECT_EQ(g_boot_bytes, 1 + 64 * 3);
  EXPECT_EQ(g_first_boot_byte, 7);
}

TEST(Audres, BoardWordsAndBlocks) {
  Fixture f;
  EXPECT_EQ(uint16_t(f.Call(0, {0x8000, 0x0001, 0xC0DE})), 0);  // word 18000h = byte 30000h
  EXPECT_EQ(BoardRead16(0, 0x30000), 0xC0DE);
  EXPECT_EQ(uint16_t(f.Call(1, {0x8000, 0x0001})), 0xC0DE);
  EXPECT_EQ(uint16_t(f.Call(0, {0, 0x0050, 1})), 0x8B02);  // outside the board
  // Put three words in copy mode: 0000h, A55Ah follow at the next multiple of 4.
  uint32_t src = f.mem + 0x400;
  for (int k = 0; k < 3; ++k) Poke16(src + 2 * uint32_t(k), uint16_t(0x100 + k));
  uint32_t args = f.mem;
  // Frame of command 6: source offset and segment, board address in words (low, high), count, mode
  // 1 for copy, and a far pointer left 0. Word 1000h is byte 2000h; three words end before 2006h,
  // so the closing pair starts at 2008h.
  const uint16_t put[] = {Off(src), Seg(src), 0x1000, 0, 3, 1, 0, 0};
  for (int k = 0; k < 8; ++k) Poke16(args + 2 * uint32_t(k), put[k]);
  EXPECT_EQ(uint16_t(AudCallAt(args, 6, {})), 0);
  EXPECT_EQ(BoardRead16(0, 0x2000), 0x100);
  EXPECT_EQ(BoardRead16(0, 0x2004), 0x102);
  EXPECT_EQ(BoardRead16(0, 0x2008), 0x0000);
  EXPECT_EQ(BoardRead16(0, 0x200A), 0xA55A);
  // Transfer mode both ways (the buffer above the first 4 KB, where the
  // VRAM driver can tell its segment from a board address).
  uint32_t high = f.mem + 0x1400;
  for (int k = 0; k < 3; ++k) Poke16(high + 2 * uint32_t(k), uint16_t(0x100 + k));
  // In mode 0 the first pointer is 0 and the last two words name the buffer; word 2000h is byte
  // 4000h. Three words fill 4000h to 4005h, so 4006h must still read 0.
  const uint16_t put0[] = {0, 0, 0x2000, 0, 3, 0, Off(high), Seg(high)};
  for (int k = 0; k < 8; ++k) Poke16(args + 2 * uint32_t(k), put0[k]);
  EXPECT_EQ(uint16_t(AudCallAt(args, 6, {})), 0);
  EXPECT_EQ(BoardRead16(0, 0x4002), 0x101);
  EXPECT_EQ(BoardRead16(0, 0x4006), 0);
  uint32_t dst = f.mem + 0x600;
  const uint16_t get0[] = {0, 0, 0x2000, 0, 3, 0, Off(dst), Seg(dst)};
  for (int k = 0; k < 8; ++k) Poke16(args + 2 * uint32_t(k), get0[k]);
  EXPECT_EQ(uint16_t(AudCallAt(args, 7, {})), 0);
  EXPECT_EQ(Peek16(dst + 4), 0x102);
}

TEST(Audres, OutsideCallReachesTheServiceOnInterrupt60h) {
  Fixture f;
  ASSERT_EQ(BaseInt(), 0x60);
  ASSERT_EQ(RunProgram(*f.m, "VIDRES", {}).rc, 0);
  // With B = 60h that service is the video driver: code 30h is unsupported.
  EXPECT_EQ(uint16_t(f.Call(20, {1, 2})), 0x830E);
}

}  // namespace

namespace {

TEST(Audres, AFullFifoGivesUpInsteadOfHanging) {
  Fixture f;
  // Sets the status bit that makes the FIFO look full and leaves the others alone; the driver then
  // has to run out its wait.
  BoardRecOf(0)->audio_status = uint16_t(BoardRecOf(0)->audio_status | 0x1000);
  uint64_t t0 = ClockNow();
  EXPECT_EQ(uint16_t(f.Call(22, {5})), kAdTimeout);
  EXPECT_EQ(uint16_t(f.Call(14, {22050})), kAdTimeout);
  EXPECT_TRUE(g_words.empty());
  EXPECT_LT(ClockNow() - t0, 1000000u);
}

}  // namespace

namespace {

// The lines of the audio processor's capture log without time and program.
std::vector<std::string> FifoLog(const TestMachine& m) {
  std::vector<std::string> out;
  std::string text = m.Read("state/audio-fifo.log");
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    std::string line = text.substr(at, end - at);
    // Cuts the two leading fields. A line with fewer than two spaces stays whole, because npos + 1
    // wraps to 0.
    size_t a = line.find(' '), b = line.find(' ', a + 1);
    out.push_back(line.substr(b + 1));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return out;
}

TEST(Audres, CommandsReachTheAudioProcessorsCaptureLog) {
  auto m = DriverMachine();
  ASSERT_EQ(RunProgram(*m, "AUDRES", {}).rc, 0);
  uint32_t mem = Scratch();
  EXPECT_EQ(AudCallAt(mem, 2, {0x11, 0x22}) & 0xFFFF, 0u);
  EXPECT_EQ(AudCallAt(mem, 9, {3, 1}) & 0xFFFF, 0u);
  EXPECT_EQ(AudCallAt(mem, 25, {}) & 0xFFFF, 0x5000u);
  EXPECT_EQ(AudCallAt(mem, 8, {}) & 0xFFFF, 0u);
  std::vector<std::string> log = FifoLog(*m);
  // Checked first so that the slices below stay inside the log: six command words, five boot
  // entries up to control 0, 192 program bytes and the closing control make 204.
  ASSERT_GE(log.size(), 5u + 3 + 1 + 1 + 192 + 2);
  EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 6),
            (std::vector<std::string>{"board 0 word 2000", "board 0 word 0011", "board 0 word 0022",
                                      "board 0 word 8002", "board 0 word 0001", "board 0 word 5000"}));
  // The boot: control 1, 0, 1, the count byte 7, control 0, then the program.
  EXPECT_EQ(std::vector<std::string>(log.begin() + 6, log.begin() + 11),
            (std::vector<std::string>{"board 0 boot control 0001", "board 0 boot control 0000",
                                      "board 0 boot control 0001", "board 0 boot byte 0007",
                                      "board 0 boot control 0000"}));
  EXPECT_EQ(log.back(), "board 0 boot control 0000");
}

}  // namespace
