// The executive's device services: expanded memory per task, the mouse's
// event, the speaker, the clock, the CD-ROM device and system values; the
// critical-error prompt and the task table.
#include <regex>
#include <string>

#include "board/rtx/rtx.h"
#include "board/rtx/rtx_internal.h"
#include "board/znv_board.h"
#include "platform/dos/dos_device.h"
#include "platform/input/keyboard.h"
#include "platform/input/mouse.h"
#include "platform/machine/clock.h"
#include "platform/machine/cpu.h"
#include "platform/machine/machine.h"
#include "tests/rtx/rtx_test_util.h"

namespace {

std::string EmsIni(int pages) {
  return IniTextSet(TestMachine::DefaultIniText(), "ems", "pages", std::to_string(pages));
}

TEST_F(RtxTest, VemsChoosesTheUsablePagesOfTheFrame) {
  Boot(EmsIni(8));
  // The variable must be set before the set-up, which reads from it which pages of the frame may
  // be used. The tasks then number the usable pages from 0, so slot 0 here is the frame's page 1.
  StdEnvSetForTest("VEMS", "1,2");
  ASSERT_EQ(RtxInit(), 0);
  uint16_t pages = 0, st = 0, seg = 0, n = 0;
  ASSERT_EQ(RtxEmsSetup(&pages, &st), 0);
  EXPECT_EQ(pages, 8) << "every free page";
  RtxSysGet(35, &seg);
  RtxSysGet(44, &n);
  // The frame starts at segment 0xE000 and a page is 16 KB, or 0x400 paragraphs, so its second
  // page is at 0xE400.
  EXPECT_EQ(seg, 0xE400) << "from the frame's second page";
  EXPECT_EQ(n, 2);
  int16_t prev = 0;
  // Two usable pages allow slots 0 and 1, and eight logical pages allow 0 to 7. Both calls are one
  // past the end.
  EXPECT_EQ(RtxEmsMap(2, 0, &prev, &st), kRtxBadArgument);
  EXPECT_EQ(RtxEmsMap(1, 8, &prev, &st), kRtxBadArgument);
  EXPECT_EQ(RtxEmsMap(1, 3, &prev, &st), 0);
  EXPECT_EQ(prev, -1);
  int16_t table[2] = {};
  RtxSysGet(45, table);
  EXPECT_EQ(table[1], 3);
  EXPECT_EQ(RtxEmsSetup(&pages, &st), kRtxBusy);
}

TEST_F(RtxTest, WithNoFreePageSetUpSucceedsAndMappingIsRefused) {
  Boot(EmsIni(4));
  Regs a;
  // Function 43h of interrupt 67h allocates expanded memory pages, with the count in BX.
  a.ax = 0x4300;
  a.bx = 4;
  Int86(0x67, a);  // someone else holds every page
  ASSERT_EQ(a.ah(), 0);
  ASSERT_EQ(RtxInit(), 0);
  // The count starts at 9 so that the 0 expected below must have been written by the call.
  uint16_t pages = 9, st = 0;
  EXPECT_EQ(RtxEmsSetup(&pages, &st), 0);
  EXPECT_EQ(pages, 0);
  int16_t prev = 0;
  EXPECT_EQ(RtxEmsMap(0, 0, &prev, &st), kRtxNotThere);
  // The slot's range is checked before the lack of pages: slot 0 gives kRtxNotThere, while slot 4
  // is a bad argument even though nothing could be mapped.
  EXPECT_EQ(RtxEmsMap(4, 0, &prev, &st), kRtxBadArgument) << "four usable pages";
  uint16_t seg;
  EXPECT_EQ(RtxSysGet(35, &seg), kRtxEmsError);
}

// Each task writes its own logical page through the frame's page 0.
std::string g_seen;
void PageUser(RtxTaskArgs a) {
  int16_t prev;
  uint16_t st;
  RtxEmsMap(0, a.w[0], &prev, &st);
  // The wait lets the other task map its page in the same slot. The byte read afterwards shows
  // whether the switch back restored this task's mapping.
  RtxYield(1, kRtxEventTimeout, 2, 0);
  g_seen += char('0' + Peek8(0xE0000));
  if (a.w[1]) RtxEmsMap(0, -1, &prev, &st);  // keeps the page shown, stops getting it back
  RtxYield(1, kRtxEventTimeout, 2, 0);
  g_seen += char('0' + Peek8(0xE0000));
}

TEST_F(RtxTest, EachTaskGetsItsOwnPagesBackWhenItRuns) {
  Boot(EmsIni(4));
  ASSERT_EQ(RtxInit(), 0);
  uint16_t pages = 0, st = 0;
  ASSERT_EQ(RtxEmsSetup(&pages, &st), 0);
  int16_t prev;
  for (int16_t p = 1; p <= 2; ++p) {
    RtxEmsMap(0, p, &prev, &st);
    // Each logical page gets its own number as its first byte, which is the digit PageUser later
    // reads.
    Poke8(0xE0000, uint8_t(p));
  }
  // The main task gives its slot up as well, or its own page would come back whenever it runs.
  RtxEmsMap(0, -1, &prev, &st);
  g_seen.clear();
  RtxTask* t;
  RtxTaskCreate(PageUser, &t, 1, 0, {{1, 1}});
  // The one-tick wait staggers the tasks. Task 1 maps page 1 and sleeps two ticks, and task 2 maps
  // page 2 in between. The reads then alternate: task 1, task 2, task 1, task 2.
  RtxYield(1, kRtxEventTimeout, 1, 0);
  RtxTaskCreate(PageUser, &t, 1, 0, {{2, 0}});
  ASSERT_TRUE(SleepUntil([] { return g_seen.size() == 4; }));
  // Task 1 sees page 1 after task 2 mapped page 2; once it gave its slot
  // up, it sees what task 2 left shown.
  EXPECT_EQ(g_seen, "1222");
}

// Each task maps its own board address into the VRAM window and writes
// its mark there; after a switch it must see its own mapping again.
std::string g_board_seen;
void BoardUser(RtxTaskArgs a) {
  FarPtr p;
  // The first argument counts steps of 4 KB of board memory: 0x4 becomes 0x4000 and 0x8 becomes
  // 0x8000.
  VramMapPtr(uint32_t(a.w[0]) << 12, &p);
  Poke8(Linear(p), uint8_t(a.w[1]));
  RtxYield(1, kRtxEventTimeout, 2, 0);
  g_board_seen += char('0' + Peek8(Linear(p)));
}

TEST_F(RtxTest, ASwitchKeepsEachTasksBoardMapping) {
  ASSERT_EQ(RtxInit(), 0);
  // As when the executive runs the video library.
  g_rtx.board_kept = true;
  // The mapping calls need an entry point, which is taken from the interrupt vector one above the
  // board's software interrupt base.
  VramSetEntry(GetVector(uint8_t(ZnvGetSwIntBase() + 1)));
  g_board_seen.clear();
  RtxTask* t;
  RtxTaskCreate(BoardUser, &t, 1, 0, {{0x4, 1}});
  RtxTaskCreate(BoardUser, &t, 1, 0, {{0x8, 2}});
  ASSERT_TRUE(SleepUntil([] { return g_board_seen.size() == 2; }));
  // Were the mapping not restored on a switch, the first task could find the second's mark and the
  // result would not be "12".
  EXPECT_EQ(g_board_seen, "12");
  g_rtx.board_kept = false;
}

int g_mouse_wakes = 0;
void MouseWaiter(RtxTaskArgs) {
  // There is no timeout here, so the count below can rise only through the mouse event.
  RtxYield(1, kRtxEventMouse);
  ++g_mouse_wakes;
}

TEST_F(RtxTest, AMouseMoveWakesATaskWaitingForEventSix) {
  // Vector 74h belongs to IRQ 12, the PS/2 mouse, and 0Ch to IRQ 4, a serial port. Only the first
  // may change on this machine.
  FarPtr driver74 = GetVector(0x74), bios0c = GetVector(0x0C);
  ASSERT_EQ(RtxInit(), 0);
  EXPECT_FALSE(GetVector(0x74) == driver74) << "start-up set the mouse up: its interrupt is the executive's";
  EXPECT_TRUE(GetVector(0x0C) == bios0c);
  // With an event mask now; the vector hooked at start-up is kept.
  ASSERT_EQ(RtxMouseSetup(1, 0, 639, 0, 479, 8, 8, 10, 20), 0);
  g_mouse_wakes = 0;
  RtxTask* t;
  RtxTaskCreate(MouseWaiter, &t, 1, 0);
  // One tick lets the waiter start and reach its wait. The count is still 0 then, so the set-up by
  // itself wakes nobody.
  RtxYield(1, kRtxEventTimeout, 1, 0);
  EXPECT_EQ(g_mouse_wakes, 0);
  MouseSendPacket(100, 200, 0);
  ASSERT_TRUE(SleepUntil([] { return g_mouse_wakes == 1; }, 5));
  int16_t x = 0, y = 0, mask = 0;
  RtxSysGet(31, &x);
  RtxSysGet(32, &y);
  RtxSysGet(33, &mask);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 200);
  EXPECT_EQ(mask, 1);
  int16_t nx = 300;
  // Only x is written; the mouse must move to 300 and keep its y of 200.
  EXPECT_EQ(RtxSysSet(31, &nx), 0);
  int mx, my;
  uint16_t b;
  MouseGetState(&mx, &my, &b);
  EXPECT_EQ(mx, 300);
  EXPECT_EQ(my, 200);
  RtxExit();
  EXPECT_TRUE(GetVector(0x74) == driver74);
}

TEST_F(RtxTest, WithoutAMouseSetUpIsRefused) {
  Boot(IniTextSet(TestMachine::DefaultIniText(), "input", "mouse", "none"));
  ASSERT_EQ(RtxInit(), 0);
  EXPECT_EQ(RtxMouseSetup(1, 0, 639, 0, 479, 8, 8, 0, 0), kRtxNoMouse);
  int16_t x = 1;
  EXPECT_EQ(RtxSysSet(31, &x), kRtxNoMouse);
}

TEST_F(RtxTest, SpeakerClockAndTicks) {
  ASSERT_EQ(RtxInit(), 0);
  RtxSpeakerOn(1000);
  // Machine time has to pass between on and off so that the tone has a length.
  ClockCharge(100000);
  RtxSpeakerOff();
  // 1193800 / 1000 = 1193, which the timer's 1193182 Hz turn into 1000 Hz.
  EXPECT_NE(machine_->Read("state/speaker.log").find("tone 1000 Hz"), std::string::npos);
  int h, m, s;
  RtxClockRead(&h, &m, &s);
  EXPECT_EQ(h, 9);
  EXPECT_EQ(m, 0);
  // The low word comes first. BIOS interrupt 1Ah, function 0, returns the count with its high word
  // in CX and its low word in DX. The tolerance of 2 allows for ticks that pass in between.
  RtxSetTicks(0x1234, 0x0001);
  Regs r;
  r.ax = 0;
  Int86(0x1A, r);
  EXPECT_EQ(r.cx, 1);
  EXPECT_NEAR(r.dx, 0x1234, 2);
  uint16_t largest = 0;
  EXPECT_EQ(RtxSysGet(37, &largest), 0);
  EXPECT_GT(largest, 0x1000);
  EXPECT_EQ(RtxSysGet(99, &largest), kRtxBadArgument);
}

// A CD-ROM driver of the test's own: it answers IOCTL input 0 with its
// header and 14 with a value, keeps the control blocks and the READ LONG
// request it gets.
struct FakeCd {
  FarPtr header;
  FarPtr request;
  std::vector<uint8_t> control;
  std::vector<uint8_t> read_long;
};
// The driver's two handlers reach the test's FakeCd through this pointer, so it must be set before
// the first request is sent.
FakeCd* g_cd = nullptr;
constexpr ThunkId kCdStrategy = 0x7F45, kCdInterrupt = 0x7F46;

// DOS calls a device driver in two steps: the strategy routine only notes the request's address
// from ES:BX, and the interrupt routine then carries the request out.
void CdStrategy(Regs& r, void*) { g_cd->request = MakeFar(r.es, r.bx); }

void CdInterrupt(Regs&, void*) {
  uint32_t rq = Linear(g_cd->request);
  // In a request the command is at +2, the status word at +3 and the buffer address at +0Eh.
  // Command 3 is IOCTL input, 12 IOCTL output and 80h READ LONG. For IOCTL the buffer's first byte
  // is the code, and an answer goes in after it.
  uint8_t cmd = Peek8(rq + 2);
  uint32_t buf = Linear(PeekFar(rq + 0x0E));
  if (cmd == 3 && Peek8(buf) == 0) PokeFar(buf + 1, g_cd->header);
  if (cmd == 3 && Peek8(buf) == 14) Poke32(buf + 1, 0xCAFE);
  if (cmd == 12) {
    g_cd->control.resize(9);
    ArenaRead(buf, g_cd->control.data(), 9);
  }
  if (cmd == 0x80) {
    g_cd->read_long.resize(0x1B);
    ArenaRead(rq, g_cd->read_long.data(), 0x1B);
  }
  // 0x0100 is the done bit without an error. RtxCdReadLong hands this status word back to its
  // caller.
  Poke16(rq + 3, 0x0100);
}

TEST_F(RtxTest, TheCdRomCallsReachTheDeviceDriver) {
  RegisterHandler(kCdStrategy, "test cd strategy", CdStrategy);
  RegisterHandler(kCdInterrupt, "test cd interrupt", CdInterrupt);
  FakeCd cd;
  g_cd = &cd;
  uint16_t seg = MachineDriverSegment("TESTCD", 0x40);
  uint32_t at = uint32_t(seg) * 16;
  ArenaFill(at, 0, 0x40);
  // The device header has its attributes at +4, the strategy and interrupt offsets at +6 and +8,
  // and a name padded with blanks to eight characters at +10. The two thunks must lie at the
  // offsets given here.
  Poke16(at + 4, 0xC800);
  Poke16(at + 6, 0x20);
  Poke16(at + 8, 0x28);
  ArenaWrite(at + 10, "CD1     ", 8);
  ThunkPlace(at + 0x20, kCdStrategy);
  ThunkPlace(at + 0x28, kCdInterrupt);
  cd.header = MakeFar(seg, 0);
  DosAddDevice(cd.header);
  ASSERT_EQ(RtxInit(), 0);
  EXPECT_TRUE(RtxCdOpen() == cd.header);
  // The last argument packs two values: 0x00030002 asks for 2 sectors with an interleave size of
  // 3.
  EXPECT_EQ(RtxCdReadLong(MakeFar(0x3000, 0x10), 0x12345, 0x00030002), 0x0100);
  ASSERT_EQ(cd.read_long.size(), 0x1Bu);
  EXPECT_EQ(cd.read_long[2], 0x80);
  EXPECT_EQ(cd.read_long[0x0D], 0) << "addressing mode";
  EXPECT_EQ(cd.read_long[0x0E] | cd.read_long[0x0F] << 8, 0x10);
  EXPECT_EQ(cd.read_long[0x10] | cd.read_long[0x11] << 8, 0x3000);
  EXPECT_EQ(cd.read_long[0x12], 2) << "sectors from the low word";
  EXPECT_EQ(cd.read_long[0x14] | cd.read_long[0x15] << 8 | cd.read_long[0x16] << 16, 0x12345);
  EXPECT_EQ(cd.read_long[0x19], 3) << "interleave size from the high word";
  EXPECT_EQ(RtxCdControl(7, 1), 0);
  // Byte 0 is the control code, followed by two 32-bit values with the low byte first, here 7 and
  // 1.
  EXPECT_EQ(cd.control, (std::vector<uint8_t>{7, 7, 0, 0, 0, 1, 0, 0, 0}));
  uint32_t v = 0;
  EXPECT_EQ(RtxCdQuery(&v), 0);
  EXPECT_EQ(v, 0xCAFEu);
  RtxExit();
  EXPECT_EQ(cd.control, (std::vector<uint8_t>{5, 0, 0, 0, 0, 0, 0, 0, 0})) << "shut-down sends code 5";
}

TEST_F(RtxTest, AFailedCdOpenSaysSoAndLaterCallsDoNothing) {
  ASSERT_EQ(RtxInit(), 0);
  {
    // The inner block ends the capture of standard error before the file is read.
    Capture err(2, "C:\\ERR.TXT");
    EXPECT_TRUE(RtxCdOpen().IsNull());
  }
  EXPECT_EQ(machine_->Read("c/ERR.TXT"), "couldn't open cd\r\n");
  // The value is preset so that a query without a device can be seen to leave it alone, although
  // it returns 0.
  uint32_t v = 5;
  EXPECT_EQ(RtxCdReadLong(MakeFar(0x3000, 0), 0, 1), 0);
  EXPECT_EQ(RtxCdControl(1, 1), 0);
  EXPECT_EQ(RtxCdQuery(&v), 0);
  EXPECT_EQ(v, 5u);
}

TEST_F(RtxTest, TheCriticalErrorPromptAsksAgainUntilAnAnswerFits) {
  Boot(IniTextSet(TestMachine::DefaultIniText(), "dos", "not_ready", "A"));
  ASSERT_EQ(RtxInit(), 0);
  KbdBufferPut(0x2D78);  // x
  KbdBufferPut(0x2166);  // f
  Regs r;
  {
    Capture out(1, "C:\\OUT.TXT");
    RtxDosBlock name(16);
    // Five bytes are the four characters of the name and the zero that ends it, as DOS function
    // 3Dh expects at DS:DX.
    ArenaWrite(name.at, "A:\\X", 5);
    r.ax = 0x3D00;
    r.ds = name.seg;
    r.dx = 0;
    Int86(0x21, r);
  }
  EXPECT_TRUE(r.carry()) << "fail: the open fails";
  const std::string prompt = "\r\nCritical Error Occurred: Retry, Ignore, Fail? ";
  // Each key is echoed after its prompt. The x fits no choice, so the question is asked again; the
  // f fails the open.
  EXPECT_EQ(machine_->Read("c/OUT.TXT"), prompt + "x" + prompt + "f");
}

TEST_F(RtxTest, AnOverflowOfTheAlternateStackIsWrittenOnTheScreenInRed) {
  ASSERT_EQ(RtxInit(), 0);
  Regs c;
  // Function 03h of interrupt 10h returns the cursor's row in DH, which tells where the message
  // will appear.
  c.set_ah(0x03);
  Int86(0x10, c);
  // The call ends the program, so it runs as a death test in a process of its own.
  EXPECT_EXIT(RtxAltStackOverflow(), testing::ExitedWithCode(1), "");
  // The text page is the machine's memory: what the program wrote stays.
  std::string shown;
  uint32_t row = c.dh() + 1u;  // the text begins with CR LF
  for (uint32_t col = 0; col < 24; ++col) {
    // A row of the text page has 80 cells of two bytes, the character and then its attribute;
    // attribute 4 is red on black. The loop reads one column more than the text's 23 characters,
    // so red text running on would be noticed.
    uint32_t at = 0xB8000 + (row * 80 + col) * 2;
    if (Peek8(at + 1) == 4) shown += char(Peek8(at));
  }
  EXPECT_EQ(shown, "Unexpected RtxAltStkOvr");
}

// The long timeout keeps the task on the timer list while the table is printed.
void Sleeper(RtxTaskArgs) { RtxYield(1, kRtxEventTimeout, 100, 0); }

TEST_F(RtxTest, TheTaskTableListsEveryTaskWithItsMark) {
  StdEnvSetForTest("RTXD", "8000");
  ASSERT_EQ(RtxInit(), 0);
  RtxTask* t;
  RtxTaskCreate(Sleeper, &t, 3, 4096);
  RtxTaskCreate(Sleeper, &t, 4, 512);
  // Two ticks let both tasks start and go to sleep, and they give the current tick of 2 in the
  // heading.
  RtxYield(1, kRtxEventTimeout, 2, 0);
  {
    Capture err(2, "C:\\ERR.TXT");
    RtxTaskPrint(nullptr);
  }
  std::string text = machine_->Read("c/ERR.TXT");
  EXPECT_EQ(text.find("\r\nCurrent tick = 2\r\n\r\n  Task  Levl Size Used Resume   Ems pages    BegTic EndTic    Event map\r\n"), 0u) << text;
  // Two sleepers on the timer list, with their registers and stack words.
  std::regex line(R"(t(Task00[12]) +([34]) +(1000|200) +[0-9a-f]+ +1  -1  -1  -1  -1      0     64 000000000000\r\ncs:ip = [0-9a-f]{4}:[0-9a-f]{4}   flags = 0202\r\n([0-9a-f]{4} ){48}\r\n)");
  // The pattern expects sizes in hexadecimal, 1000 for 4096 and 200 for 512, and likewise an end
  // tick of 64 for the 100-tick sleep. Each sleeper must match once.
  auto begin = std::sregex_iterator(text.begin(), text.end(), line);
  EXPECT_EQ(std::distance(begin, std::sregex_iterator()), 2) << text;
}

}  // namespace
