// The AT task-file driver under the disk layer, on the controller model:
// reads and writes of stamped sectors, the 128-sector rule, refusals that
// start nothing, failures that come back as the error bit, and the
// requests it passes on to the BIOS.
#include <gtest/gtest.h>

#include "disk-at/at_driver.h"
#include "platform/disk/disk_units.h"
#include "platform/machine/clock.h"
#include "platform/machine/cpu.h"
#include "platform/machine/pic.h"
#include "tests/diskat/diskat_machine.h"

namespace {

// Sends disk-layer requests through the AT method and checks return codes, the task file, the
// buffer and the images. DiskRead or DiskWrite returns 0 once a transfer has started; DiskWait
// then sees it to its end and returns 0, or kDiskBusyWhole on failure. A refused request returns
// -1, and DiskWait reports failure after it too. Stamped sectors hold their own numbers, so
// FirstBadSector detects wrong data as well as missing data, and fills of AAh show which bytes
// were left alone.
constexpr uint32_t kSize = 512;
constexpr int32_t kDisk0Sectors = 100 * 4 * 17;

// m_ is built first because stamping and allocating need a running machine. The destructor body
// runs before the members go, so DiskClose still finds both the machine and the header whose
// address the layer was given.
class AtDriverTest : public ::testing::Test {
 protected:
  AtDriverTest() : m_(AtBusIniText()) {
    h_ = AtBusHeader();
    DiskUseHeader(&h_);
    StampDisk("disk0");
    StampDisk("disk1");
    buf_ = TransferBuffer();
  }
  ~AtDriverTest() override {
    DiskFaultClear();
    DiskClose();
  }

  TestMachine m_;
  SysHeader h_{};
  uint32_t buf_ = 0;
};

TEST_F(AtDriverTest, ReadsGiveEverySectorOfTheRequest) {
  // A request must fit in one 64 KB segment. 128 sectors are exactly 65536 bytes and need offset
  // 0; 127 are 65024 and leave room for any offset up to 15. The buffer starts on a paragraph, so
  // these offsets stay as they are when normalised.
  struct Case {
    int drive;
    int32_t first;
    uint16_t count;
    uint32_t offset;  // of the buffer, normalised
  } cases[] = {
      {kDriveAt0, 0, 1, 0},      {kDriveAt0, 100, 1, 4},     {kDriveAt0, 5000, 127, 15},
      {kDriveAt0, 6000, 128, 0}, {kDriveAt1, 1, 128, 0},     {kDriveAt1, 1900, 127, 8},
      {kDriveAt0, kDisk0Sectors - 1, 1, 0},
  };
  for (const Case& c : cases) {
    // One sector more than the largest request, so the guard byte after 128 sectors is filled as
    // well.
    ArenaFill(buf_, 0xAA, 129 * kSize);
    ASSERT_EQ(DiskRead(0, c.drive, c.first, c.count, kSize, buf_ + c.offset), 0) << c.first;
    EXPECT_EQ(DiskBusy(), kDiskBusyWhole);
    EXPECT_EQ(DiskWait(), 0) << c.first;
    EXPECT_EQ(FirstBadSector(buf_ + c.offset, c.first, c.count, kSize), -1) << c.first;
    EXPECT_EQ(Peek8(buf_ + c.offset + c.count * kSize), 0xAA) << c.first;  // nothing past the request
    EXPECT_EQ(AtSectorsRemaining(), 0);
  }
  EXPECT_EQ(DiskCurrentMethod(), 'm');
}

TEST_F(AtDriverTest, ABlockBecomesCylinderHeadAndSectorByTheDrivesTable) {
  // Drive 0 has 17 sectors a track and 4 heads: block 100 is cylinder 1,
  // head 1, sector 16.
  ASSERT_EQ(DiskRead(0, kDriveAt0, 100, 2, kSize, buf_), 0);
  EXPECT_EQ(DiskWait(), 0);
  const uint8_t* task = AtTaskFile();
  // FFFFh / 4 is 3FFFh, and the register takes the low byte. Further down, A1h is the fixed bits
  // A0h, drive 0 and head 1.
  EXPECT_EQ(task[0], 0xFF);  // precompensation FFFFh / 4
  EXPECT_EQ(task[1], 2);
  EXPECT_EQ(task[2], 16);
  EXPECT_EQ(task[3], 1);
  EXPECT_EQ(task[4], 0);
  EXPECT_EQ(task[5], 0xA1);
  EXPECT_EQ(task[6], kAtCmdRead);
  AtChs chs{};
  AtDiskParams p;
  p.heads = 4;
  p.sectors = 17;
  // 100 = 5 * 17 + 15 gives track 5 and sector 16, as sectors count from 1; track 5 over 4 heads
  // is cylinder 1, head 1.
  ASSERT_TRUE(AtBlockToChs(p, 100, &chs));
  EXPECT_EQ(chs.cylinder, 1);
  EXPECT_EQ(chs.head, 1);
  EXPECT_EQ(chs.sector, 16);
  // Cylinders past the 10 bits INT 13h carries, heads past 15 and sectors
  // past 63 cannot be named.
  EXPECT_TRUE(AtBlockToChs(p, 1024 * 68 - 1, &chs));
  EXPECT_EQ(chs.cylinder, 1023);
  EXPECT_FALSE(AtBlockToChs(p, 1024 * 68, &chs));
  EXPECT_FALSE(AtBlockToChs(p, -1, &chs));
  // With 17 heads, block 272 is track 16 and so head 16 of cylinder 0, one more than the four head
  // bits hold. The zero sector count further down must be refused before it is used as a divisor.
  p.heads = 17;
  EXPECT_FALSE(AtBlockToChs(p, 16 * 17, &chs));
  p.heads = 4;
  p.sectors = 0;
  EXPECT_FALSE(AtBlockToChs(p, 0, &chs));
}

TEST_F(AtDriverTest, RefusedRequestsStartNothingAndReturnAtOnce) {
  struct Case {
    const char* what;
    int32_t first;
    uint16_t count;
    uint32_t offset;
  } cases[] = {
      {"128 sectors at offset 8", 0, 128, 8},
      {"129 sectors", 0, 129, 0},
      {"no sectors", 0, 0, 0},
      {"past 1024 cylinders", 1024 * 4 * 17, 1, 0},
      {"a negative block", -5, 1, 0},
  };
  for (const Case& c : cases) {
    ArenaFill(buf_, 0xAA, 129 * kSize);
    uint64_t t0 = ClockNow();
    EXPECT_EQ(DiskRead(0, kDriveAt0, c.first, c.count, kSize, buf_ + c.offset), -1) << c.what;
    EXPECT_EQ(DiskBusy(), 0) << c.what;
    EXPECT_EQ(AtSectorsRemaining(), 0) << c.what;
    // There is nothing to wait for, but a caller that looks only at DiskWait still learns of the
    // failure, and without a timeout.
    EXPECT_EQ(DiskWait(), kDiskBusyWhole) << c.what;
    EXPECT_LT(ClockNow() - t0, 1000u) << c.what;
    EXPECT_EQ(Peek32(buf_ + c.offset), 0xAAAAAAAAu) << c.what;
  }
  // The method goes on serving.
  ASSERT_EQ(DiskRead(0, kDriveAt0, 42, 3, kSize, buf_), 0);
  EXPECT_EQ(DiskWait(), 0);
  EXPECT_EQ(FirstBadSector(buf_, 42, 3, kSize), -1);
}

TEST_F(AtDriverTest, FailuresEndTheTransferAsFailedNeverAsData) {
  struct Case {
    const char* what;
    DiskFaultKind kind;
    bool write;
    int32_t first;
    // The fault is placed at first + good, so 3000 and 3 make block 3003 fail. In the last row no
    // fault is set: blocks 6798 and 6799 exist, 6800 does not, and the driver starts the request
    // and leaves the error to the controller.
    int good;  // sectors moved before the failure
    // Bit 0 is the error bit and is set in each row; 40h is drive ready and 20h write fault.
    uint8_t status;
  } cases[] = {
      {"read fault", kDiskFaultRead, false, 3000, 3, 0x41},
      {"write fault", kDiskFaultWrite, true, 4000, 3, 0x61},
      {"not ready", kDiskFaultNotReady, false, 3000, 3, 0x01},
      {"past the disk's end", kDiskFaultNone, false, kDisk0Sectors - 2, 2, 0x41},
  };
  for (const Case& c : cases) {
    DiskFaultClear();
    if (c.kind != kDiskFaultNone) {
      ASSERT_EQ(DiskFaultSet("disk0", c.kind, uint32_t(c.first + c.good), 1, 0xFFFF), 0);
    }
    ArenaFill(buf_, 0xAA, 16 * kSize);
    uint64_t t0 = ClockNow();
    int rc = c.write ? DiskWrite(0, kDriveAt0, c.first, 8, kSize, buf_) : DiskRead(0, kDriveAt0, c.first, 8, kSize, buf_);
    ASSERT_EQ(rc, 0) << c.what;
    EXPECT_EQ(DiskWait(), kDiskBusyWhole) << c.what;
    EXPECT_LT(ClockNow() - t0, 1000000u) << c.what;
    EXPECT_EQ(AtLastStatus(), c.status) << c.what;
    EXPECT_EQ(AtSectorsRemaining(), 0) << c.what;
    if (!c.write) {
      // The index of the first bad sector equals the number moved, so the sectors before the
      // failure are intact.
      EXPECT_EQ(FirstBadSector(buf_, c.first, 8, kSize), c.good) << c.what;
      EXPECT_EQ(Peek32(buf_ + uint32_t(c.good) * kSize), 0xAAAAAAAAu) << c.what;  // no data taken
    }
  }
  DiskFaultClear();
  ASSERT_EQ(DiskRead(0, kDriveAt0, 3000, 8, kSize, buf_), 0);
  EXPECT_EQ(DiskWait(), 0);
  EXPECT_EQ(FirstBadSector(buf_, 3000, 8, kSize), -1);
}

TEST_F(AtDriverTest, WritesLandOnTheDisk) {
  struct Case {
    int drive;
    const char* disk;
    int32_t first;
    uint16_t count;
    uint32_t offset;
  } cases[] = {{kDriveAt0, "disk0", 10, 1, 0}, {kDriveAt0, "disk0", 200, 128, 0}, {kDriveAt1, "disk1", 500, 127, 12}};
  for (const Case& c : cases) {
    // Each word holds 50000000h plus the sector's index in the request, which no stamp on these
    // small disks can equal.
    for (uint32_t w = 0; w < c.count * kSize; w += 4) Poke32(buf_ + c.offset + w, 0x50000000u + w / kSize);
    ASSERT_EQ(DiskWrite(0, c.drive, c.first, c.count, kSize, buf_ + c.offset), 0);
    EXPECT_EQ(DiskWait(), 0);
    // One sector more is read than was written, to see that its old stamp is still there: for 127
    // sectors from 500 that is block 627.
    std::vector<uint8_t> back((c.count + 1) * kSize);
    ASSERT_EQ(DiskImageRead(DiskByName(c.disk)->img, uint32_t(c.first), c.count + 1u, back.data()), 0);
    for (uint32_t s = 0; s < c.count; ++s)
      ASSERT_EQ(Get32(&back[s * kSize + kSize - 4]), 0x50000000u + s) << c.first;
    EXPECT_EQ(Get32(&back[c.count * kSize]), uint32_t(c.first + c.count));  // the next one untouched
  }
}

// A handler standing for the BIOS's under the driver: records what reaches
// it and goes on to the BIOS.
struct Below {
  FarPtr bios_disk, bios_irq;
  std::vector<std::string> seen;
};
// The hooks are installed with a null context, so they find the saved vectors and the log here.
Below g_below;

void BelowDisk(Regs& r, void*) {
  char line[32];
  snprintf(line, sizeof line, "int13 %02X %02X", r.ah(), r.dl());
  g_below.seen.push_back(line);
  CallFar(g_below.bios_disk, r);
}

void BelowIrq(Regs& r, void*) {
  g_below.seen.push_back("irq14");
  CallFar(g_below.bios_irq, r);
}

TEST_F(AtDriverTest, OtherRequestsAndStrayInterruptsGoOnToTheBios) {
  g_below = Below();
  // Hooked before the driver is installed, so that the driver takes these handlers for the BIOS
  // and passes requests on to them.
  ThunkLocalHook(0x13, BelowDisk, nullptr, &g_below.bios_disk);
  ThunkLocalHook(0x76, BelowIrq, nullptr, &g_below.bios_irq);
  FarPtr below_disk = GetVector(0x13), below_irq = GetVector(0x76);
  ASSERT_EQ(DiskAtInstall(), 1);
  EXPECT_EQ(DiskAtInstall(), 1);  // a second call changes nothing
  EXPECT_NE(GetVector(0x13), below_disk);
  auto int13 = [&](uint8_t fn, uint8_t drive) {
    Regs r;
    r.set_ah(fn);
    r.set_al(1);
    r.set_cl(1);
    r.set_dl(drive);
    r.es = uint16_t(buf_ >> 4);
    Int86(0x13, r);
    return r;
  };
  int13(0x04, 0x80);  // verify
  int13(0x02, 0x82);  // a third drive
  int13(0x08, 0x81);  // parameters
  // IRQ 14 arrives at vector 76h. It may be delivered later than this call, hence the wait for the
  // fourth entry.
  PicRaise(14);       // no transfer active
  ASSERT_TRUE(WaitFor([] { return g_below.seen.size() == 4; }));
  EXPECT_EQ(g_below.seen, (std::vector<std::string>{"int13 04 80", "int13 02 82", "int13 08 81", "irq14"}));
  // A read of drive 80h is the driver's own: it runs on after the call.
  ArenaFill(buf_, 0xAA, kSize);
  // The call returns with the sector still outstanding, which leaves time to try drive 81h.
  // Neither request may reach the handlers below, so the log stays at four entries.
  Regs r = int13(0x02, 0x80);
  EXPECT_FALSE(r.carry());
  EXPECT_EQ(AtSectorsRemaining(), 1);
  EXPECT_TRUE(int13(0x02, 0x81).carry());  // refused while one runs
  ASSERT_TRUE(WaitFor([] { return AtSectorsRemaining() == 0; }));
  EXPECT_EQ(FirstBadSector(buf_, 0, 1, kSize), -1);
  EXPECT_EQ(g_below.seen.size(), 4u);
  DiskAtUninstall();
  EXPECT_EQ(GetVector(0x13), below_disk);
  EXPECT_EQ(GetVector(0x76), below_irq);
  int13(0x02, 0x80);  // now the BIOS's again
  EXPECT_EQ(g_below.seen.back(), "int13 02 80");
}

// The header names E: as unit 1, but this machine has only at0. No fixture cleans up here, so the
// test calls DiskClose itself while the machine and header still exist.
TEST(AtDriverSelect, ADriveThatIsNotThereIsRefusedWithNothingStarted) {
  TestMachine m(DiskIniText({{"disk0", "disk0.img, 100/4/17"}, {"at0", "disk0"}}));
  SysHeader h = AtBusHeader();
  DiskUseHeader(&h);
  uint32_t buf = TransferBuffer();
  uint64_t t0 = ClockNow();
  EXPECT_EQ(DiskRead(0, kDriveAt1, 0, 1, kSize, buf), -1);
  EXPECT_EQ(DiskWait(), kDiskBusyWhole);
  EXPECT_LT(ClockNow() - t0, 1000u);
  ASSERT_EQ(DiskRead(0, kDriveAt0, 0, 1, kSize, buf), 0);
  EXPECT_EQ(DiskWait(), 0);
  DiskClose();
}

}  // namespace
