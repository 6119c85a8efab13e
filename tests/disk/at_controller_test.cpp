// The AT task-file controller driven through its ports the way the
// interrupt-driven hard-disk driver drives it: task file, command, IRQ 14
// per sector, data by string I/O, status read to acknowledge.
#include <gtest/gtest.h>

#include "platform/disk/disk.h"
#include "platform/machine/arena.h"
#include "platform/machine/clock.h"
#include "platform/machine/cpu.h"
#include "platform/machine/pic.h"
#include "platform/machine/ports.h"
#include "tests/disk/disk_machine.h"

namespace {

constexpr uint32_t kBuf = 0x60000;

// The driver's side: what its IRQ 14 entry does.
struct AtDriver {
  bool write = false;
  int remaining = 0;
  uint32_t buf = kBuf;
  uint8_t last_status = 0;
  int irqs = 0;
};

void Eoi() {
  Out8(0xA0, 0x20);
  Out8(0x20, 0x20);
}

void AtIrq(Regs&, void* ctx) {
  AtDriver* d = static_cast<AtDriver*>(ctx);
  ++d->irqs;
  if (d->remaining == 0) return Eoi();
  if (!d->write) {
    InString16(0x1F0, reinterpret_cast<uint16_t*>(ArenaPtr(d->buf, 512)), 256);
    d->buf += 512;
  }
  Eoi();
  uint8_t s = In8(0x1F7);
  d->last_status = s;
  if ((s & 0x80) || ((s & 0x50) == 0x50 && !(s & 0x20))) {
    if (--d->remaining > 0 && d->write) {
      OutString16(0x1F0, reinterpret_cast<const uint16_t*>(ArenaPtr(d->buf, 512)), 256);
      d->buf += 512;
    }
    return;
  }
  d->remaining = 0;  // error: the transfer is over
}

class AtControllerTest : public ::testing::Test {
 protected:
  AtControllerTest() : m_(DiskIniText({{"disk0", "disk0.img, 100/4/17"}, {"at0", "disk0"}})) {
    SetVector(0x76, ThunkLocal(AtIrq, &drv_));
    // IRQ 14: slave line 6 and the cascade on the master.
    Out8(0xA1, uint8_t(In8(0xA1) & ~0x40));
    Out8(0x21, uint8_t(In8(0x21) & ~0x04));
    Sti();
  }

  // Issues a command the way the driver does; false when the select step
  // stops it. `sector` (1-based) other than 0 replaces the block's.
  bool Issue(uint8_t cmd, uint8_t drive, uint32_t block, uint8_t count, uint8_t sector = 0) {
    DiskUnit* d = DiskAt(drive);
    uint16_t heads = d ? d->img.geo.heads : 4, spt = d ? d->img.geo.sectors : 17;
    uint16_t cyl = uint16_t(block / (heads * spt));
    uint8_t head = uint8_t(block % (heads * spt) / spt);
    if (sector == 0) sector = uint8_t(block % spt + 1);
    drv_.write = cmd == 0x30;
    drv_.remaining = count ? count : 256;
    drv_.buf = kBuf;
    drv_.irqs = 0;
    if (!WaitFor([] { return !(In8(0x1F7) & 0x80); })) return false;
    Out8(0x1F6, uint8_t(0xA0 | drive << 4 | head));
    uint8_t s = In8(0x1F7);
    if ((s & 0x20) || ((s & 0x40) && !(s & 0x10))) return false;
    const uint8_t task[7] = {0xFF, count, sector, uint8_t(cyl), uint8_t(cyl >> 8), uint8_t(0xA0 | drive << 4 | head), cmd};
    for (int i = 0; i < 7; ++i) Out8(uint16_t(0x1F1 + i), task[i]);
    if (drv_.write) {
      if (!WaitFor([] { return (In8(0x3F6) & 0x08) != 0; }, 256)) return false;
      OutString16(0x1F0, reinterpret_cast<const uint16_t*>(ArenaPtr(drv_.buf, 512)), 256);
      drv_.buf += 512;
    }
    return true;
  }

  bool Wait() { return WaitFor([this] { return drv_.remaining == 0; }); }

  TestMachine m_;
  AtDriver drv_;
};

TEST_F(AtControllerTest, ReadsSectorBySectorWithAnInterruptEach) {
  DiskUnit* d = DiskByName("disk0");
  std::vector<uint8_t> data = PatternBytes(1, 5 * 512);
  ASSERT_EQ(DiskImageWrite(d->img, 100, 5, data.data()), 0);
  uint64_t t0 = ClockNow();
  ASSERT_TRUE(Issue(0x20, 0, 100, 5));
  EXPECT_EQ(In8(0x3F6), 0x80);  // busy while it seeks
  ASSERT_TRUE(Wait());
  EXPECT_EQ(drv_.irqs, 5);
  EXPECT_EQ(drv_.last_status, 0x50);
  EXPECT_EQ(std::vector<uint8_t>(ArenaPtr(kBuf, 2560), ArenaPtr(kBuf, 2560) + 2560), data);
  // Latency, then the rate for each sector.
  EXPECT_GE(ClockNow() - t0, DiskTransferTime(512) + 4 * DiskStreamTime(512));
}

TEST_F(AtControllerTest, WritesWithDataRequestRightAfterTheCommand) {
  DiskUnit* d = DiskByName("disk0");
  std::vector<uint8_t> data = PatternBytes(2, 3 * 512);
  ArenaWrite(kBuf, data.data(), uint32_t(data.size()));
  ASSERT_TRUE(Issue(0x30, 0, 67, 3));  // cylinder 0, head 3, sector 17: crosses a cylinder
  ASSERT_TRUE(Wait());
  EXPECT_EQ(drv_.irqs, 3);
  EXPECT_EQ(drv_.last_status, 0x50);
  std::vector<uint8_t> img(3 * 512);
  ASSERT_EQ(DiskImageRead(d->img, 67, 3, img.data()), 0);
  EXPECT_EQ(img, data);
}

TEST_F(AtControllerTest, ErrorsEndTheTransferWithTheirStatus) {
  struct Case {
    const char* what;
    DiskFaultKind fault;
    uint8_t cmd;
    uint8_t drive;
    uint32_t block;
    uint8_t sector;  // 0: the block's
    uint8_t status, error;
    int irqs;
    bool ends;  // the driver sees the end of its request
  } cases[] = {
      {"read fault on the second sector", kDiskFaultRead, 0x20, 0, 10, 0, 0x41, 0x40, 2, true},
      {"write fault on the second sector", kDiskFaultWrite, 0x30, 0, 10, 0, 0x61, 0x04, 2, true},
      {"drive not ready at the second sector", kDiskFaultNotReady, 0x20, 0, 10, 0, 0x01, 0x04, 2, true},
      {"no drive 1", kDiskFaultNone, 0x20, 1, 10, 0, 0x01, 0x04, 1, true},
      {"sector beyond the track", kDiskFaultNone, 0x20, 0, 10, 18, 0x41, 0x10, 1, true},
      {"cylinder beyond the disk", kDiskFaultNone, 0x20, 0, 100 * 4 * 17, 0, 0x41, 0x10, 1, true},
      // An aborted command still reads as ready with seek complete, which a
      // driver takes as a sector done: wait for the interrupts, not the end.
      {"unknown command", kDiskFaultNone, 0x91, 0, 10, 0, 0x51, 0x04, 1, false},
  };
  for (const Case& c : cases) {
    DiskFaultClear();
    if (c.fault != kDiskFaultNone) {
      ASSERT_EQ(DiskFaultSet("disk0", c.fault, 11, 1, 1), 0);
    }
    ASSERT_TRUE(Issue(c.cmd, c.drive, c.block, 4, c.sector)) << c.what;
    if (c.ends) {
      ASSERT_TRUE(Wait()) << c.what << ": the request never ends";
    } else {
      ASSERT_TRUE(WaitFor([&] { return drv_.irqs >= c.irqs; })) << c.what;
    }
    EXPECT_EQ(drv_.last_status, c.status) << c.what;
    EXPECT_EQ(In8(0x1F1), c.error) << c.what;
    EXPECT_EQ(drv_.irqs, c.irqs) << c.what;
  }
}

TEST_F(AtControllerTest, NoInterruptsWithNienAndResetByTheControlPort) {
  Out8(0x3F6, 0x02);  // nIEN
  ASSERT_TRUE(Issue(0x20, 0, 0, 1));
  ASSERT_TRUE(WaitFor([] { return (In8(0x3F6) & 0x08) != 0; }));
  EXPECT_EQ(drv_.irqs, 0);
  EXPECT_EQ(PicIrr(1) & 0x40, 0);
  uint16_t words[256];
  InString16(0x1F0, words, 256);
  EXPECT_EQ(In8(0x1F7), 0x50);
  // SRST holds the controller busy until it is released.
  Out8(0x3F6, 0x04);
  EXPECT_EQ(In8(0x1F7), 0x80);
  Out8(0x3F6, 0x00);
  EXPECT_EQ(In8(0x1F7), 0x50);
  // A status read withdraws an interrupt not yet taken.
  Cli();
  drv_.remaining = 0;
  ASSERT_TRUE(Issue(0x30, 0, 0, 1));
  ASSERT_TRUE(WaitFor([] { return (PicIrr(1) & 0x40) != 0; }));
  In8(0x1F7);
  EXPECT_EQ(PicIrr(1) & 0x40, 0);
  Sti();
}

}  // namespace
