// vidres start-up: options, messages, the driver header and refusals that
// leave nothing behind; a second program finds the driver and calls it.
#include <gtest/gtest.h>

#include "drivers/vidres/vd_state.h"
#include "platform/board/vram.h"
#include "platform/dos/dos_device.h"
#include "platform/machine/ports.h"
#include "tests/drivers/drivers_test_util.h"

namespace {

// Runs the driver programs inside fresh machines and judges them by exit code, printed text,
// interrupt vectors and the words stored around the handlers. An installed driver stays resident
// after its program ends, so the test itself can call it through interrupt B with a frame in DOS
// memory. A refused start must return 1, say why and leave the vectors as they were. Refused runs
// get a script that presses Enter, because the program waits for a key before it ends.
bool Contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

TEST(VidresInstall, InstallsResidentAndASecondProgramCallsIt) {
  auto m = DriverMachine();
  RunResult r = RunProgram(*m, "VIDRES", {"-N"});
  EXPECT_EQ(r.rc, 0) << r.out;
  EXPECT_TRUE(Contains(r.out,
                       "Norrik 2.1 Video Driver (02/26/93) based on: \r\nKinetra (TM) II Video Driver Version "
                       "2.20.08 10/02/91\r\n"))
      << r.out;
  EXPECT_TRUE(Contains(r.out, "Video Driver installed\r\n")) << r.out;
  // The header in front of the handler of INT B.
  FarPtr v = GetVector(BaseInt());
  uint32_t entry = Linear(v);
  EXPECT_EQ(Peek16(entry - 2), 0xABCD);
  EXPECT_EQ(PeekFar(entry - 6), v);
  EXPECT_EQ(Peek16(entry - 12), 0x72);  // IRQ 10
  // This test process is a later program: it calls the status service.
  uint32_t mem = Scratch();
  uint32_t block = mem + 0x100;
  EXPECT_EQ(VidCallAt(mem, 2, {Off(block), Seg(block)}), 0u);
  EXPECT_EQ(Peek16(block + 38), 1);  // display mode 1, video monitor
  EXPECT_EQ(Peek16(block + 40), 1);
  EXPECT_EQ(Peek16(block + 42), 1536);
  EXPECT_EQ(Peek16(block + 10), 1);  // the default port is shown
  EXPECT_EQ(Peek16(block + 12), 0);
  EXPECT_EQ(Peek32(block + 16), 0x2000u);
  EXPECT_EQ(VidCallAt(mem, 46, {}), 64u);
}

TEST(VidresInstall, OptionsAcceptedAndRefused) {
  struct Case {
    std::vector<std::string> args;
    int rc;
    const char* says;
  };
  // The -M cases stand on both edges of the range: 2000 and 4000 are taken, 1FFF and 4001 refused.
  // A slash and a small letter serve as well as -M, and -K with -N is refused in either order.
  const Case cases[] = {
      {{"-M2000"}, 0, "Video Driver installed"},
      {{"/m4000"}, 0, "Video Driver installed"},
      {{"-M1FFF"}, 1, "illegal option: -M1FFF"},
      {{"-M4001"}, 1, "illegal option: -M4001"},
      {{"-M12345"}, 1, "illegal option: -M12345"},
      {{"-M"}, 1, "illegal option: -M"},
      {{"-X"}, 1, "illegal option: -X"},
      {{"?"}, 1, "?       prints this message, but does NOT install this driver."},
      {{"-K2", "-N"}, 1, "*** Can't specify both -K and -N.\r\n*** Video driver NOT installed.\r\n"},
      {{"-N", "-K2"}, 1, "*** Can't specify both -K and -N."},
      {{"-S", "-N"}, 1, "*** Can't specify -S with -N, -Y or -P."},
  };
  for (const Case& c : cases) {
    auto m = DriverMachine();
    FarPtr before = GetVector(BaseInt());
    RunResult r = RunProgram(*m, "VIDRES", c.args, "key Enter\n");
    EXPECT_EQ(r.rc, c.rc) << c.args[0] << r.out;
    EXPECT_TRUE(Contains(r.out, c.says)) << c.args[0] << ": " << r.out;
    if (c.rc != 0) {
      EXPECT_EQ(GetVector(BaseInt()), before) << c.args[0];
      EXPECT_EQ(VdSegment(), 0) << c.args[0];
      EXPECT_FALSE(Contains(r.out, "Video Driver installed")) << c.args[0];
    }
  }
}

TEST(VidresInstall, KeyingIndexAndLaterOptionWins) {
  auto m = DriverMachine();
  RunResult r = RunProgram(*m, "VIDRES", {"-N", "-Kab"}, "key Enter\n");
  ASSERT_EQ(r.rc, 1);  // -K after -N
  // The same machine as the refused run, which must not stand in the way of a later install.
  r = RunProgram(*m, "VIDRES", {"-Kab", "-S"});
  ASSERT_EQ(r.rc, 0) << r.out;
  // The text ab gives index FFh, not ABh.
  EXPECT_EQ(Vd()->key_index, 0xFF);
  EXPECT_EQ(Vd()->option_flags & 1, 1);
  EXPECT_EQ(Vd()->monitor_kind, 2);
  EXPECT_EQ(Vd()->single, 1);
}

TEST(VidresInstall, WithoutTheVramDeviceNothingIsInstalled) {
  // With the board switched off there is no VRAM device to name B, so the start-up has no
  // interrupt to take.
  auto m = DriverMachine({{"enabled", "no"}});
  FarPtr before = GetVector(0x60);
  RunResult r = RunProgram(*m, "VIDRES", {}, "key Enter\n");
  EXPECT_EQ(r.rc, 1);
  EXPECT_TRUE(Contains(r.out,
                       "\r\nVideo driver: *** VRAM driver not found;*** Video driver NOT installed.\r\n"
                       "*** Press any key to continue . . . \r\n"))
      << r.out;
  EXPECT_EQ(GetVector(0x60), before);
}

}  // namespace

namespace {

TEST(DriversBoot, ANewMachineRunsTheDriversItNames) {
  // Both registrations come before the machine is built, because building it already runs the
  // drivers named in its settings. The value -N is passed on as the option of VIDRES, seen below
  // as display mode 1.
  BoardRegister();
  DriversRegister();
  std::string text = TestMachine::DefaultIniText();
  text = IniTextSet(text, "drivers", "vidres", "-N");
  text = IniTextSet(text, "drivers", "audres", "yes");
  TestMachine m(text);
  uint32_t entry = Linear(GetVector(BaseInt()));
  EXPECT_EQ(Peek16(entry - 2), 0xABCD);
  EXPECT_EQ(Peek16(Linear(GetVector(uint8_t(BaseInt() + 2))) - 2), 0x1289);
  uint32_t mem = Scratch();
  uint32_t block = mem + 0x100;
  EXPECT_EQ(VidCallAt(mem, 2, {Off(block), Seg(block)}), 0u);
  EXPECT_EQ(Peek16(block + 38), 1);
  EXPECT_EQ(AudCallAt(mem, 17, {}) & 0xFFFF, 2u);
}

}  // namespace

namespace {

TEST(VidresInstall, ADeviceNamedVramxIsNotTaken) {
  auto m = DriverMachine();
  // A hand-made DOS device header in two paragraphs: attribute 8000h marks a character device, the
  // name takes eight bytes at 0Ah and the word at 12h is the B it offers. VRAMX shares four
  // letters with VRAM, so a comparison that stops there could take 50h.
  uint32_t hdr = Scratch(2);
  ArenaFill(hdr, 0, 32);
  Poke16(hdr + 4, 0x8000);
  ArenaWrite(hdr + 0x0A, "VRAMX\0\0\0", 8);
  Poke16(hdr + 0x12, 0x50);
  DosAddDevice(FarFromLinear(hdr));
  FarPtr v50 = GetVector(0x50);
  ASSERT_EQ(RunProgram(*m, "VIDRES", {}).rc, 0);
  EXPECT_EQ(GetVector(0x50), v50);
  EXPECT_EQ(Peek16(Linear(GetVector(0x60)) - 2), 0xABCD);
}

TEST(VidresInstall, ASecondCopyChainsToWhatTheFirstChainedTo) {
  auto m = DriverMachine();
  FarPtr original = GetVector(0x72);
  ASSERT_EQ(RunProgram(*m, "VIDRES", {}).rc, 0);
  FarPtr first = GetVector(0x72);
  ASSERT_NE(first, original);
  EXPECT_EQ(Peek16(Linear(first) - 2), 0x2BDB);
  EXPECT_EQ(PeekFar(Linear(first) + 8), original);
  ASSERT_EQ(RunProgram(*m, "VIDRES", {"-N"}).rc, 0);
  FarPtr second = GetVector(0x72);
  ASSERT_NE(second, first);
  // The new copy takes over the first one's chain pointer; linking to first would keep the old
  // copy in the interrupt's path.
  EXPECT_EQ(PeekFar(Linear(second) + 8), original);
  // The board interrupt still counts frames for the new copy.
  uint32_t mem = Scratch();
  uint16_t before = uint16_t(VidCallAt(mem, 39, {}));
  WaitFields(3);
  // The counter has 16 bits and can read FFFFh before the first frame, so it may wrap in between:
  // from FFFFh to 2 the difference is -65533, which the outer cast turns into 3.
  EXPECT_EQ(uint16_t(uint16_t(VidCallAt(mem, 39, {})) - before), 3);
}

}  // namespace

namespace {

TEST(DriversEndToEnd, AnotherProgramFindsAndCallsBothDrivers) {
  auto m = DriverMachine();
  ASSERT_EQ(RunProgram(*m, "VIDRES", {"-N"}).rc, 0);
  ASSERT_EQ(RunProgram(*m, "AUDRES", {}).rc, 0);
  // DRVPROBE is not told B: it walks the DOS device chain to find it, and it stops polling once
  // the frame counter has gone up by 3.
  RunResult r = RunProgram(*m, "DRVPROBE", {});
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.out,
            "base 60h\nvideo signature ABCDh\naudio marker 1289h\nframes counted 3\nreserved size 64\n"
            "audio version 2\n");
}

}  // namespace

namespace {

// A start-up refused after the board memory was asked for leaves nothing
// hooked; when the hardware set-up fails after the board interrupt was
// hooked, the vector is put back and the line masked before the program
// ends (here the VRAM driver names a board that is not there, so the
// default screen cannot be built).
TEST(VidresInstall, ARefusedStartUpLeavesNothingHooked) {
  struct Case {
    const char* says;
    void (*prepare)();
    bool masks;
  } cases[] = {
      {"\r\nVideo driver: *** VRAM allocation failed;*** Video driver NOT installed.\r\n",
       [] {
         uint32_t addr = 0;
         // Leaves just 1000h free, too little for the driver's request.
         ASSERT_EQ(VramAllocate(0, BoardAvailable(0) - 0x1000, &addr), 0);
       },
       false},
      {"\r\nVideo driver: *** Hardware setup failed;*** Video driver NOT installed.\r\n",
       [] { Poke16(uint32_t(BoardDriverSegment(0)) * 16 + kVramInfoOffset + 2, 3); }, true},
  };
  for (const Case& c : cases) {
    auto m = DriverMachine();
    c.prepare();
    // Bit 2 of port A1h masks IRQ 10. It is cleared first, or the check after the run could pass
    // on a line that was masked all along.
    Out8(0xA1, uint8_t(In8(0xA1) & ~0x04));  // IRQ 10 open before
    FarPtr irq = GetVector(0x72), b = GetVector(0x60);
    RunResult r = RunProgram(*m, "VIDRES", {}, "key Enter\n");
    EXPECT_EQ(r.rc, 1);
    EXPECT_TRUE(Contains(r.out, c.says)) << r.out;
    EXPECT_EQ(GetVector(0x72), irq);
    EXPECT_EQ(GetVector(0x60), b);
    if (c.masks) {
      EXPECT_EQ(In8(0xA1) & 0x04, 0x04) << "the line is masked";
    }
  }
}

}  // namespace
