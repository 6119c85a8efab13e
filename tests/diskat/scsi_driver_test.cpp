// The SCSI host-adapter driver under the disk layer, on the adapter
// models: start-up with the lines it keeps, reads and writes of stamped
// sectors on three adapters, the command blocks as the adapter sees them,
// failures as error bits, dead adapters, the shut-down's realignment and
// interrupt lines shared with the mouse and the board.
#include <gtest/gtest.h>

#include "disk-at/scsi_driver.h"
#include "platform/disk/disk_units.h"
#include "platform/input/mouse.h"
#include "platform/machine/clock.h"
#include "platform/machine/cpu.h"
#include "platform/machine/ini.h"
#include "platform/machine/machine.h"
#include "platform/machine/pic.h"
#include "platform/machine/ports.h"
#include "play/play_pic.h"
#include "tests/diskat/diskat_machine.h"

namespace {

// The adapters' own record of their mailboxes (the model's "disk.scsi"):
// 8 bytes an adapter, the area's address at 0, the incoming position at 5.
uint32_t ModelRecord(int adapter) { return MachineStateSlot("disk.scsi", 8 * kScsiAdapterCount) + 8u * adapter; }

DiskAdapterTable Adapters(std::initializer_list<int> in_use) {
  DiskAdapterTable t{};
  for (int a : in_use) t.in_use[a] = 1;
  return t;
}

struct Lines {
  FarPtr vectors[kScsiLines];
  bool masked[kScsiLines];
};
Lines SaveLines() {
  Lines l{};
  for (int i = 0; i < kScsiLines; ++i) {
    l.vectors[i] = GetVector(uint8_t(0x71 + i));
    l.masked[i] = PlayPicMasked(uint8_t(0x71 + i));
  }
  return l;
}
void ExpectLinesAsBefore(const Lines& l, const char* when) {
  for (int i = 0; i < kScsiLines; ++i) {
    EXPECT_EQ(GetVector(uint8_t(0x71 + i)), l.vectors[i]) << when << ": IRQ " << 9 + i;
    EXPECT_EQ(PlayPicMasked(uint8_t(0x71 + i)), l.masked[i]) << when << ": IRQ " << 9 + i;
  }
}

class ScsiDriverTest : public ::testing::Test {
 protected:
  explicit ScsiDriverTest(const std::string& ini = AtBusIniText({{"scsi2.irq", "9"}})) : m_(ini) {
    h_ = AtBusHeader();
    DiskUseHeader(&h_);
    Sti();
    for (const char* d : {"disk2", "disk3", "disk4", "disk5"}) StampDisk(d);
    buf_ = TransferBuffer();
  }
  ~ScsiDriverTest() override {
    DiskFaultClear();
    DiskClose();
  }

  TestMachine m_;
  SysHeader h_{};
  uint32_t buf_ = 0;
};

TEST_F(ScsiDriverTest, StartUpTakesEachAdaptersMailboxesAndLineAndKeepsOnlyThoseLines) {
  Lines before = SaveLines();
  ASSERT_EQ(DiskScsiInit(Adapters({0, 2, 5})), 0);
  EXPECT_TRUE(ScsiStarted());
  for (int a : {0, 2, 5}) EXPECT_EQ(ScsiMailboxArea(a), Peek32(ModelRecord(a))) << a;
  EXPECT_NE(ScsiMailboxArea(1), Peek32(ModelRecord(1)));  // not in use: the dummy area
  // Adapter 0 reports bit 2 (IRQ 11), adapter 2 bit 0 (IRQ 9), adapter 5
  // bit 5 (IRQ 14); the other lines are as they were.
  int served[kScsiLines] = {2, -1, 0, -1, -1, 5, -1};
  for (int i = 0; i < kScsiLines; ++i) {
    EXPECT_EQ(ScsiLineAdapter(9 + i), served[i]) << "IRQ " << 9 + i;
    uint8_t v = uint8_t(0x71 + i);
    if (served[i] < 0) {
      EXPECT_EQ(GetVector(v), before.vectors[i]) << "IRQ " << 9 + i;
      EXPECT_EQ(PlayPicMasked(v), before.masked[i]) << "IRQ " << 9 + i;
    } else {
      EXPECT_NE(GetVector(v), before.vectors[i]) << "IRQ " << 9 + i;
      EXPECT_FALSE(PlayPicMasked(v)) << "IRQ " << 9 + i;
    }
  }
  FarPtr hooked = GetVector(0x73);
  EXPECT_EQ(DiskScsiInit(Adapters({0, 2, 5})), 0);  // started once
  EXPECT_EQ(GetVector(0x73), hooked);
  EXPECT_EQ(DiskScsiShutdown(Adapters({0, 2, 5})), 0);
  EXPECT_FALSE(ScsiStarted());
  ExpectLinesAsBefore(before, "after shut-down");
  EXPECT_EQ(DiskScsiShutdown(Adapters({0, 2, 5})), -1);
}

TEST_F(ScsiDriverTest, ReadsAndWritesThroughTheLayerOnEveryAdapter) {
  struct Case {
    int drive;
    int32_t first;
    uint16_t count;
    uint32_t size;
  } cases[] = {
      {kDriveScsi0t0, 0, 1, 512},     {kDriveScsi0t0, 333, 127, 512}, {kDriveScsi0t0, 1000, 128, 512},
      {kDriveScsi0t3, 7, 1, 1024},    {kDriveScsi0t3, 900, 128, 1024}, {kDriveScsi2t0, 2000, 127, 1024},
      {kDriveScsi5t3, 2559, 1, 512},
  };
  for (const Case& c : cases) {
    ArenaFill(buf_, 0xAA, 129 * 1024);
    ASSERT_EQ(DiskRead(1, c.drive, c.first, c.count, uint16_t(c.size), buf_), 0) << c.first;
    EXPECT_EQ(DiskBusy(), 0x0002);
    EXPECT_EQ(DiskWait(), 0) << c.first;
    EXPECT_EQ(FirstBadSector(buf_, c.first, c.count, c.size), -1) << c.first;
    EXPECT_EQ(Peek8(buf_ + c.count * c.size), 0xAA) << c.first;
  }
  // Two slots in flight at once, on two adapters.
  ASSERT_EQ(DiskRead(0, kDriveScsi0t0, 100, 64, 512, buf_), 0);
  ASSERT_EQ(DiskRead(3, kDriveScsi2t0, 200, 32, 1024, buf_ + 0x10000), 0);
  EXPECT_EQ(DiskBusy(), 0x0009);
  EXPECT_EQ(ScsiOutstanding(), 0x0009);
  EXPECT_EQ(DiskWait(), 0);
  EXPECT_EQ(FirstBadSector(buf_, 100, 64, 512), -1);
  EXPECT_EQ(FirstBadSector(buf_ + 0x10000, 200, 32, 1024), -1);
  // A write lands on the disk and reads back.
  for (uint32_t w = 0; w < 4 * 1024; w += 4) Poke32(buf_ + w, 0x7000 + w / 1024);
  ASSERT_EQ(DiskWrite(2, kDriveScsi0t3, 50, 4, 1024, buf_), 0);
  EXPECT_EQ(DiskWait(), 0);
  std::vector<uint8_t> back(5 * 1024);
  ASSERT_EQ(DiskImageRead(DiskByName("disk3")->img, 50, 5, back.data()), 0);
  for (uint32_t s = 0; s < 4; ++s) EXPECT_EQ(Get32(&back[s * 1024 + 1020]), 0x7000 + s);
  EXPECT_EQ(Get32(&back[4 * 1024]), 54u);
  // Bits 4-7 of the first argument ask for the erase-bypass write.
  ASSERT_EQ(DiskWrite(0x12, kDriveScsi0t3, 60, 1, 1024, buf_), 0);
  uint32_t ccb = ScsiCcbAddress(2);
  EXPECT_EQ(Peek8(ccb + 13), 0x04);
  EXPECT_EQ(Peek8(ccb + 18), 0x2A);
  EXPECT_EQ(Peek8(ccb + 19), 0x04);
  EXPECT_EQ(DiskWait(), 0);
  EXPECT_EQ(DiskCurrentMethod(), 'o');
}

TEST_F(ScsiDriverTest, CommandBlocksAreAsTheAdapterReadsThem) {
  ASSERT_EQ(DiskScsiInit(Adapters({0, 2, 5})), 0);
  struct Case {
    const char* what;
    uint8_t operation;
    uint16_t slot, target;
    int32_t block;
    uint16_t count, size;
    uint32_t buffer;
    std::vector<uint8_t> ccb;  // bytes 0-27
  } cases[] = {
      {"erase-bypass write on slot 2", 0x2B, 2, 3, 40, 2, 1024, 0x123450,
       {0x00, 0x68, 10, 0, 0x00, 0x08, 0x00, 0x12, 0x34, 0x50, 0, 0, 0, 0x04, 0, 0, 0, 0,
        0x2A, 0x04, 0, 0, 0, 40, 0, 0x00, 0x02, 0}},
      {"300 blocks of 512", 0x28, 0, 0, 1000, 300, 512, 0x200000,
       {0x00, 0x08, 10, 0, 0x02, 0x58, 0x00, 0x20, 0x00, 0x00, 0, 0, 0, 0x01, 0, 0, 0, 0,
        0x28, 0x00, 0, 0, 0x03, 0xE8, 0, 0x01, 0x2C, 0}},
      {"a block above 24 bits", 0x2C, 1, 0, 0x01234567, 1, 512, 0x200000,
       {0x00, 0x08, 10, 0, 0x00, 0x02, 0x00, 0x20, 0x00, 0x00, 0, 0, 0, 0x02, 0, 0, 0, 0,
        0x2C, 0x00, 0x01, 0x23, 0x45, 0x67, 0, 0x00, 0x01, 0}},
  };
  for (const Case& c : cases) {
    uint32_t ccb = ScsiCcbAddress(c.slot);
    ArenaFill(ccb, 0xEE, sizeof(ScsiCcb));  // what the last use left
    ASSERT_EQ(DiskScsiIssue10(c.operation, c.slot, 0, c.target, c.block, c.count, c.size, c.buffer), 0) << c.what;
    std::vector<uint8_t> got(28);
    ArenaRead(ccb, got.data(), 28);
    EXPECT_EQ(got, c.ccb) << c.what;
    // The slot's outgoing mailbox names the CCB (the adapter has taken it).
    uint32_t out = ScsiMailboxArea(0) + 4u * c.slot;
    EXPECT_EQ(Peek8(out), 0) << c.what;
    EXPECT_EQ(uint32_t(Peek8(out + 1)) << 16 | uint32_t(Peek8(out + 2)) << 8 | Peek8(out + 3), ccb) << c.what;
  }
  ASSERT_TRUE(WaitFor([] { return ScsiOutstanding() == 0; }));
  // Requests the driver cannot give an adapter start nothing.
  struct Refused {
    const char* what;
    uint8_t operation;
    uint16_t slot, adapter, target;
    int32_t block;
    uint16_t count;
  } refused[] = {
      {"slot 4", 0x28, 4, 0, 0, 0, 1}, {"target 8", 0x28, 0, 0, 8, 0, 1},
      {"an adapter not in use", 0x28, 0, 1, 0, 0, 1}, {"adapter 6", 0x28, 0, 6, 0, 0, 1},
      {"a negative block", 0x28, 0, 0, 0, -1, 1}, {"a length past 24 bits", 0x28, 0, 0, 0, 0, 40000},
      {"an unknown operation", 0x25, 0, 0, 0, 0, 1},
  };
  for (const Refused& r : refused) {
    EXPECT_EQ(DiskScsiIssue10(r.operation, r.slot, r.adapter, r.target, r.block, r.count, 512, buf_), -1) << r.what;
    EXPECT_EQ(ScsiOutstanding(), 0) << r.what;
  }
  for (int s = 0; s < kScsiSlots; ++s) EXPECT_EQ(Peek8(ScsiMailboxArea(0) + 4u * s), 0);
  // A slot still in flight is not issued again.
  ASSERT_EQ(DiskScsiIssue10(0x28, 0, 0, 0, 5, 1, 512, buf_), 0);
  EXPECT_EQ(DiskScsiIssue10(0x28, 0, 2, 0, 5, 1, 1024, buf_), -1);
  ASSERT_TRUE(WaitFor([] { return ScsiOutstanding() == 0; }));
  EXPECT_EQ(Peek32(buf_), 5u);
}

TEST_F(ScsiDriverTest, FailuresComeBackAsTheSlotsErrorBit) {
  struct Case {
    const char* what;
    DiskFaultKind kind;
    const char* disk;
    bool write;
    int drive;
    int32_t first;
  } cases[] = {
      {"read fault", kDiskFaultRead, "disk2", false, kDriveScsi0t0, 300},
      {"write fault", kDiskFaultWrite, "disk3", true, kDriveScsi0t3, 300},
      {"not ready", kDiskFaultNotReady, "disk4", false, kDriveScsi2t0, 300},
      {"no disk at the target", kDiskFaultNone, nullptr, false, kDriveNoTarget, 0},
      {"past the disk's end", kDiskFaultNone, nullptr, false, kDriveScsi0t0, 2558},
  };
  for (const Case& c : cases) {
    DiskFaultClear();
    if (c.disk) {
      ASSERT_EQ(DiskFaultSet(c.disk, c.kind, uint32_t(c.first + 2), 1, 0xFFFF), 0);
    }
    ArenaFill(buf_, 0xAA, 8 * 1024);
    uint64_t t0 = ClockNow();
    uint16_t size = c.drive == kDriveScsi0t3 || c.drive == kDriveScsi2t0 ? 1024 : 512;
    int rc = c.write ? DiskWrite(2, c.drive, c.first, 4, size, buf_) : DiskRead(2, c.drive, c.first, 4, size, buf_);
    ASSERT_EQ(rc, 0) << c.what;
    EXPECT_EQ(DiskWait(), 0x0004) << c.what;
    EXPECT_LT(ClockNow() - t0, 1000000u) << c.what;
    EXPECT_EQ(DiskBusy(), 0) << c.what;
  }
  DiskFaultClear();
  ASSERT_EQ(DiskRead(2, kDriveScsi0t0, 300, 4, 512, buf_), 0);
  EXPECT_EQ(DiskWait(), 0);
  EXPECT_EQ(FirstBadSector(buf_, 300, 4, 512), -1);
}

TEST_F(ScsiDriverTest, ShutDownRealignsEachAdaptersMailboxPosition) {
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(DiskRead(0, kDriveScsi0t0, 7 + i, 1, 512, buf_), 0);
    ASSERT_EQ(DiskWait(), 0);
  }
  ASSERT_EQ(DiskRead(0, kDriveScsi2t0, 7, 1, 1024, buf_), 0);
  ASSERT_EQ(DiskWait(), 0);
  EXPECT_EQ(ScsiCompletionCounter(0), 3);
  EXPECT_EQ(ScsiCompletionCounter(2), 3);
  EXPECT_EQ(ScsiCompletionCounter(5), 0);
  EXPECT_NE(Peek8(ModelRecord(0) + 5), 0);
  DiskClose();
  // Three dummy reads of block 0 (target 0, 512 bytes) on each: adapter 2's
  // 1024-byte target refuses them, which counts all the same.
  std::string log = m_.Read("state/disk.log");
  EXPECT_EQ(CountTraceLines(log, "scsi0 unit=0 read first=0 count=1 result=0\n"), 3) << log;
  EXPECT_EQ(CountTraceLines(log, "scsi2 unit=0 read first=0 count=1 result=1200\n"), 3) << log;
  EXPECT_EQ(CountTraceLines(log, "scsi5 unit=0"), 0) << log;
  for (int a : {0, 2, 5}) EXPECT_EQ(Peek8(ModelRecord(a) + 5) % 4, 0) << a;
  EXPECT_EQ(DiskWait(), 0);  // the dummy reads' outcomes are nobody's
}

TEST_F(ScsiDriverTest, ADeadAdapterOrAnUnreachableMailboxAreaFailsTheStartUp) {
  Lines before = SaveLines();
  struct Case {
    const char* what;
    DiskAdapterTable table;
    uint32_t area;  // a mailbox area the adapter 0 firmware reports (0: its own)
  } cases[] = {
      {"adapter 1 is not there", Adapters({0, 1}), 0},
      {"a mailbox area above 1 MB", Adapters({0}), 0x200000},
  };
  uint32_t own = Peek32(ModelRecord(0));
  for (const Case& c : cases) {
    Poke32(ModelRecord(0), c.area ? c.area : own);
    uint64_t t0 = ClockNow();
    EXPECT_EQ(DiskScsiInit(c.table), -1) << c.what;
    EXPECT_LT(ClockNow() - t0, 4 * kScsiWaitLimitUs) << c.what;
    EXPECT_FALSE(ScsiStarted()) << c.what;
    ExpectLinesAsBefore(before, c.what);
  }
  Poke32(ModelRecord(0), own);
  // Through the layer: the read fails, nothing waits.
  h_.SetWord(uint16_t(kShScsiAdapters + 2), 1);
  EXPECT_EQ(DiskRead(1, kDriveScsi0t0, 0, 1, 512, buf_), -1);
  EXPECT_EQ(DiskWait(), 0x0002);
  EXPECT_EQ(DiskCurrentMethod(), 0);
  h_.SetWord(uint16_t(kShScsiAdapters + 2), 0);
  ASSERT_EQ(DiskRead(1, kDriveScsi0t0, 0, 1, 512, buf_), 0);
  EXPECT_EQ(DiskWait(), 0);
}

// Adapter 0 on the mouse's IRQ 12, adapters 2 and 5 on the board's IRQ 11.
class ScsiSharedLineTest : public ScsiDriverTest {
 protected:
  ScsiSharedLineTest()
      : ScsiDriverTest(IniTextSet(AtBusIniText({{"scsi0.irq", "12"}, {"scsi2.irq", "11"}, {"scsi5.irq", "11"}}),
                                  "board0", "irq", "11")) {}
};

struct BoardTicks {
  FarPtr previous;
  int count = 0;
};
BoardTicks g_ticks;

void BoardTick(Regs& r, void*) {
  ++g_ticks.count;
  CallFar(g_ticks.previous, r);
}

TEST_F(ScsiSharedLineTest, TheMouseAndTheBoardAreStillServedWhileTheMethodRuns) {
  // The board's handler, under the method: it counts the frame ticks.
  g_ticks = BoardTicks();
  ThunkLocalHook(0x73, BoardTick, nullptr, &g_ticks.previous);
  PlayPicUnmask(0x73);
  FarPtr mouse = GetVector(0x74), before_14 = GetVector(0x76);
  ASSERT_EQ(DiskRead(0, kDriveScsi0t0, 0, 1, 512, buf_), 0);
  EXPECT_NE(GetVector(0x74), mouse);  // IRQ 12 is the adapter's too
  EXPECT_EQ(ScsiLineAdapter(12), 0);
  EXPECT_EQ(ScsiLineAdapter(11), 2);  // and 5
  EXPECT_EQ(GetVector(0x76), before_14);  // no adapter left on IRQ 14
  ASSERT_EQ(DiskWait(), 0);
  uint64_t t0 = ClockNow();
  int ticks0 = g_ticks.count;
  for (int i = 0; i < 100; ++i) {
    MouseSendPacket(100 + i, 50 + i, 0);
    ASSERT_EQ(DiskRead(0, kDriveScsi0t0, 10 * i, 8, 512, buf_), 0);
    ASSERT_EQ(DiskRead(1, kDriveScsi2t0, 10 * i, 4, 1024, buf_ + 0x4000), 0);
    ASSERT_EQ(DiskRead(2, kDriveScsi5t3, 10 * i, 4, 512, buf_ + 0x8000), 0);
    ASSERT_EQ(DiskWait(), 0) << i;
    EXPECT_EQ(FirstBadSector(buf_, 10 * i, 8, 512), -1) << i;
    EXPECT_EQ(FirstBadSector(buf_ + 0x4000, 10 * i, 4, 1024), -1) << i;
    EXPECT_EQ(FirstBadSector(buf_ + 0x8000, 10 * i, 4, 512), -1) << i;
    int x = 0, y = 0;
    uint16_t buttons = 0;
    MouseGetState(&x, &y, &buttons);
    EXPECT_EQ(x, 100 + i);
    EXPECT_EQ(y, 50 + i);
  }
  // Both adapters of IRQ 11 completing before the line is taken: the one
  // interrupt serves both.
  PlayPicMask(0x73);
  ASSERT_EQ(DiskRead(1, kDriveScsi2t0, 1, 2, 1024, buf_), 0);
  ASSERT_EQ(DiskRead(2, kDriveScsi5t3, 2, 4, 512, buf_ + 0x4000), 0);
  ASSERT_TRUE(WaitFor([] { return (In8(0x232) & kScsiFlagAny) && (In8(0x336) & kScsiFlagAny); }));
  PlayPicUnmask(0x73);
  uint64_t t1 = ClockNow();
  EXPECT_EQ(DiskWait(), 0);
  EXPECT_LT(ClockNow() - t1, 1000u);
  EXPECT_EQ(FirstBadSector(buf_, 1, 2, 1024), -1);
  EXPECT_EQ(FirstBadSector(buf_ + 0x4000, 2, 4, 512), -1);
  // 60 fields a second, every one counted.
  uint64_t fields = (ClockNow() - t0) * 60 / 1000000;
  EXPECT_GE(fields, 12u);
  EXPECT_GE(uint64_t(g_ticks.count - ticks0) + 1, fields) << g_ticks.count - ticks0;
  DiskClose();
  EXPECT_EQ(GetVector(0x74), mouse);
}

}  // namespace
