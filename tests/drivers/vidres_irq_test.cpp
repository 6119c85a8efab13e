// The board interrupt as the video driver serves it: frames counted, the
// frame callback called with the status word, hooks around services, a
// display-processor error reported once, and a show left to the next frame.
#include <gtest/gtest.h>

#include "drivers/vidres/vd_state.h"
#include "platform/board/board_state.h"
#include "platform/machine/pic.h"
#include "platform/machine/ports.h"
#include "tests/drivers/drivers_test_util.h"

namespace {

struct Calls {
  int count = 0;
  uint16_t ax = 0, word = 0, ds = 0;
};

void Record(Regs& r, void* ctx) {
  auto* c = static_cast<Calls*>(ctx);
  ++c->count;
  c->ax = r.ax;
  c->word = Peek16(Linear(MakeFar(r.es, r.bx)));
  c->ds = r.ds;
}

struct Fixture {
  std::unique_ptr<TestMachine> m;
  uint32_t mem = 0;
  explicit Fixture(std::vector<std::string> opts = {}) {
    m = DriverMachine();
    EXPECT_EQ(RunProgram(*m, "VIDRES", opts).rc, 0);
    mem = Scratch();
  }
  uint32_t Call(uint16_t code, std::initializer_list<uint16_t> args) { return VidCallAt(mem, code, args); }
  uint32_t SetHooks(FarPtr frame, FarPtr enter, FarPtr leave) {
    return Call(0, {frame.off, frame.seg, 0, 0, enter.off, enter.seg, leave.off, leave.seg});
  }
};

TEST(VidresInterrupt, FramesCountedAndTheCallbackGetsTheStatus) {
  Fixture f;
  Calls cb;
  FarPtr thunk = ThunkLocal(Record, &cb);
  ASSERT_EQ(f.SetHooks(thunk, {}, {}), 0u);
  uint16_t before = uint16_t(f.Call(39, {}));
  WaitFields(5);
  EXPECT_EQ(uint16_t(uint16_t(f.Call(39, {})) - before), 5);
  EXPECT_EQ(cb.count, 5);
  EXPECT_EQ(cb.ax & 0x4000, 0x4000);
  EXPECT_EQ(cb.word, cb.ax);
  EXPECT_EQ(cb.ds, VdSegment());
  EXPECT_EQ(f.Call(40, {}), 0u);  // no interrupt carried bit 2000h
  // A child program runs (its frames are counted by the driver): this
  // program's callback is not called there, and is again afterwards.
  RunResult child = RunProgram(*f.m, "DRVPROBE", {});
  EXPECT_EQ(child.rc, 0) << child.out;
  EXPECT_EQ(cb.count, 5);
  WaitFields(2);
  EXPECT_EQ(cb.count, 7);
  // A callback whose code is gone is dropped, never called.
  ThunkFreeLocal(thunk);
  WaitFields(2);
  EXPECT_EQ(cb.count, 7);
  EXPECT_EQ(Vd()->hook[0], 0);
}

// The board shares its line: an interrupt with no board cause latched (the
// last field's was taken by its handler) belongs to another device. It is
// passed on to the handler that had the vector before, and no frame is
// counted for it.
TEST(VidresInterrupt, AForeignInterruptOnTheSharedLineIsPassedOnNotCounted) {
  auto m = DriverMachine();
  int foreign = 0;
  FarPtr previous;
  ThunkLocalHook(
      0x72,
      [](Regs&, void* ctx) {
        ++*static_cast<int*>(ctx);
        Out8(0xA0, 0x62);  // the other device's handler ends its interrupt
        Out8(0x20, 0x62);
      },
      &foreign, &previous);
  ASSERT_EQ(RunProgram(*m, "VIDRES", {}).rc, 0);
  uint32_t mem = Scratch();
  WaitFields(2);
  EXPECT_EQ(foreign, 0) << "the board's own interrupts are not passed on";
  uint16_t frames = uint16_t(VidCallAt(mem, 39, {}));
  uint16_t others = Vd()->other_count;
  Cli();
  PicRaise(BoardGetConfig(0).irq);
  Sti();
  ClockPoll();
  EXPECT_EQ(foreign, 1);
  EXPECT_EQ(uint16_t(VidCallAt(mem, 39, {})), frames);
  EXPECT_EQ(uint16_t(Vd()->other_count - others), 1);
  WaitFields(1);
  EXPECT_EQ(uint16_t(uint16_t(VidCallAt(mem, 39, {})) - frames), 1);
  EXPECT_EQ(foreign, 1);
}

TEST(VidresInterrupt, EnterAndLeaveHooksRunAroundEveryService) {
  Fixture f;
  Calls enter, leave;
  FarPtr e = ThunkLocal(Record, &enter), l = ThunkLocal(Record, &leave);
  ASSERT_EQ(f.SetHooks({}, e, l), 0u);
  EXPECT_EQ(enter.count, 0);  // set by this very call: only the leave hook
  EXPECT_EQ(leave.count, 1);
  f.Call(39, {});
  f.Call(46, {});
  EXPECT_EQ(enter.count, 2);
  EXPECT_EQ(leave.count, 3);
  ASSERT_EQ(f.SetHooks({}, {}, {}), 0u);
  f.Call(39, {});
  EXPECT_EQ(enter.count, 3);
  EXPECT_EQ(leave.count, 3);
}

TEST(VidresInterrupt, DisplayProcessorErrorIsReportedOnceAndStopsTheOutput) {
  Fixture f;
  uint16_t h = 0, saved = 0;
  DosCreate("C:\\ERR.TXT", 0, &h);
  DosDup(1, &saved);
  DosForceDup(h, 1);
  DosClose(h);
  Cli();
  BoardSetStatus(0, 0x1000, 0x1000);
  PicRaise(BoardGetConfig(0).irq);
  Sti();
  EXPECT_EQ(BoardControlPort(0) & 0x81, 0);
  f.Call(39, {});
  f.Call(39, {});
  DosForceDup(saved, 1);
  DosClose(saved);
  EXPECT_EQ(f.m->Read("c/ERR.TXT"), "Video driver: *** VRAM corrupted (v2sd1)\r\n");
}

TEST(VidresInterrupt, LateShowWaitsForTheNextFrame) {
  Fixture f({"-N"});
  uint32_t d = f.mem + 0x100;
  ArenaFill(d, 0, 64);
  Poke16(d + 30, 256);
  Poke16(d + 32, 240);
  Poke16(d + 34, 8);
  uint16_t screen = uint16_t(f.Call(4, {Off(d), Seg(d)}));
  uint32_t pd = f.mem + 0x180;
  ArenaFill(pd, 0, 22);
  Poke16(pd + 8, 5);  // bitmap at 50000h
  Poke16(pd + 10, 0xFFFF);
  Poke16(pd + 18, 0xFFFF);
  uint16_t port = uint16_t(f.Call(8, {Off(pd), Seg(pd), screen}));
  ASSERT_FALSE(VdFailed(port));
  // The beam between lines 220 and 240 of the shown 240-line screen.
  WaitFields(1);
  uint32_t out = f.mem + 0x400;
  for (int k = 0; k < 2000; ++k) {
    f.Call(20, {7, Off(out), Seg(out)});
    int line = int(Peek32(out));
    if (line > 222 && line < 238) break;
    Cli();
    ClockCharge(30);
    Sti();
  }
  ASSERT_EQ(f.Call(9, {port}), 2u);
  EXPECT_EQ(f.Call(39, {}), 0xFFFEu);
  EXPECT_NE(BoardRead16(0, kBoardParamPage + 2 * 215), 5);
  WaitFields(1);
  EXPECT_EQ(BoardRead16(0, kBoardParamPage + 2 * 215), 5);
  EXPECT_EQ(f.Call(39, {}), 0xFFFFu);
  WaitFields(1);
  EXPECT_EQ(f.Call(39, {}), 0u);
}

}  // namespace

namespace {

TEST(VidresInterrupt, ACallerWithInterruptsOffKeepsThemOffThroughout) {
  Fixture f;
  // A new port is shown: the default screen and port wait two frames in
  // their release slots.
  uint32_t d = f.mem + 0x100;
  ArenaFill(d, 0, 64);
  Poke16(d + 30, 256);
  Poke16(d + 32, 240);
  Poke16(d + 34, 8);
  uint16_t screen = uint16_t(f.Call(4, {Off(d), Seg(d)}));
  uint32_t pd = f.mem + 0x180;
  ArenaFill(pd, 0xFF, 22);
  uint16_t port = uint16_t(f.Call(8, {Off(pd), Seg(pd), screen}));
  ASSERT_FALSE(VdFailed(f.Call(9, {port})));
  uint16_t frames = uint16_t(f.Call(39, {}));
  // No frame interrupt can arrive during the wait: it gives up.
  EXPECT_EQ(VidCallAt(f.mem, 37, {}, false), kVdUnsupported);
  EXPECT_FALSE(InterruptsEnabled());
  EXPECT_EQ(Vd()->frame_count, frames);
  // With interrupts on the frames pass and the slots empty.
  EXPECT_EQ(f.Call(37, {}), 0u);
  EXPECT_TRUE(InterruptsEnabled());
}

}  // namespace
