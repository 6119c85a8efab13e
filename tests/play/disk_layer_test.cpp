// The disk layer over the ABIOS method (the hosted ABIOS disk service) and
// recording AT and SCSI hooks: reads of stamped sectors, failures that
// reach DiskWait, requests that start nothing, method switching, the slot
// rules and the bounded wait.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/disk/disk_units.h"
#include "platform/dos/dos_memory.h"
#include "platform/dos/dos_process.h"
#include "platform/machine/clock.h"
#include "platform/machine/cpu.h"
#include "platform/machine/ports.h"
#include "play/disk_layer.h"
#include "tests/disk/disk_machine.h"
#include "tests/play/play_test_util.h"
#include "tests/play/recording_hooks.h"

namespace {

// Every sector starts with its number, then the disk's tag.
void Stamp(const char* disk, uint32_t sectors) {
  DiskUnit* d = DiskByName(disk);
  uint32_t size = d->img.geo.sector_size;
  std::vector<uint8_t> buf(size * 64);
  for (uint32_t s = 0; s < sectors; s += 64) {
    for (uint32_t i = 0; i < 64; ++i) {
      Put32(&buf[i * size], s + i);
      buf[i * size + 4] = uint8_t(disk[4]);
    }
    ASSERT_EQ(DiskImageWrite(d->img, s, 64, buf.data()), 0);
  }
}

class DiskLayer : public ::testing::Test {
 protected:
  DiskLayer()
      : m_(DiskIniText({{"disk0", "disk0.img, 20/16/63"},
                        {"disk1", "disk1.img, 20/16/63/1024"},
                        {"abios0", "disk0"},
                        {"abios1", "disk1"},
                        {"trace", "yes"}})) {
    h_ = TestHeader('D', 'a', 0);
    auto drive = [&](char letter, char method, uint8_t unit) {
      h_.SetByte(uint16_t(kShDriveMethod + letter - 'A'), uint8_t(method));
      h_.SetByte(uint16_t(kShDriveUnit + letter - 'A'), unit);
    };
    drive('E', 'a', 1);
    drive('F', 'a', 5);
    drive('G', 'm', 0);
    drive('H', 'o', 3);
    drive('I', 'q', 1);
    drive('J', 'z', 0);
    DiskUseHeader(&h_);
    OpenDiskInterrupt();
    Stamp("disk0", 2048);
    Stamp("disk1", 2048);
    uint16_t largest = 0;
    DosAllocMem(0x1000, DosCurrentPsp(), &seg_, &largest);
    HookLog().clear();
  }
  ~DiskLayer() override { DiskClose(); }
  uint32_t Buf() const { return uint32_t(seg_) * 16; }

  TestMachine m_;
  SysHeader h_{};
  uint16_t seg_ = 0;
};

TEST_F(DiskLayer, AbiosReadsGiveTheStampedSectors) {
  struct Case {
    int drive;
    int32_t first;
    uint16_t count;
    uint32_t size;
  } cases[] = {{3, 7, 1, 512}, {3, 1000, 40, 512}, {4, 9, 1, 1024}, {4, 1500, 30, 1024}};
  for (const Case& c : cases) {
    ArenaFill(Buf(), 0xAA, 0x10000);
    ASSERT_EQ(DiskRead(0, c.drive, c.first, c.count, uint16_t(c.size), Buf()), 0);
    EXPECT_EQ(DiskBusy(), kDiskBusyWhole);
    EXPECT_EQ(DiskWait(), 0);
    EXPECT_EQ(DiskBusy(), 0);
    for (uint32_t i = 0; i < c.count; ++i) ASSERT_EQ(Peek32(Buf() + i * c.size), uint32_t(c.first) + i) << c.first;
    EXPECT_EQ(Peek8(Buf() + c.count * c.size), 0xAA);  // nothing past the request
  }
  EXPECT_EQ(DiskCurrentMethod(), 'a');
  // The disk trace has one line a request.
  std::string log = m_.Read("state/disk.log");
  EXPECT_NE(log.find("TEST abios unit=0 read first=1000 count=40 result=0\n"), std::string::npos) << log;
  EXPECT_NE(log.find("TEST abios unit=1 read first=1500 count=30 result=0\n"), std::string::npos) << log;
  // A write goes to the disk.
  ArenaFill(Buf(), 0x5C, 512);
  ASSERT_EQ(DiskWrite(0, 3, 50, 1, 512, Buf()), 0);
  EXPECT_EQ(DiskWait(), 0);
  uint8_t back[512];
  DiskImageRead(DiskByName("disk0")->img, 50, 1, back);
  EXPECT_EQ(back[100], 0x5C);
}

TEST_F(DiskLayer, FailuresComeBackFromTheWaitAndRequestsThatStartNothingReturnAtOnce) {
  struct Case {
    const char* what;
    DiskFaultKind kind;
    uint16_t code;
  } cases[] = {
      {"injected return code", kDiskFaultCode, 0x8010},
      {"read fault", kDiskFaultRead, 0},
      {"not ready", kDiskFaultNotReady, 0},
  };
  for (const Case& c : cases) {
    DiskFaultClear();
    ASSERT_EQ(DiskFaultSet("disk0", c.kind, 100, 1, 1, c.code), 0);
    ASSERT_EQ(DiskRead(0, 3, 100, 4, 512, Buf()), 0) << c.what;
    EXPECT_TRUE(WaitFor([] { return DiskBusy() == 0; })) << c.what;
    EXPECT_TRUE(DiskSlotFailed(0)) << c.what;
    EXPECT_EQ(DiskWait(), kDiskBusyWhole) << c.what;
    EXPECT_EQ(DiskWait(), 0) << c.what;  // the wait cleared it
    ASSERT_EQ(DiskRead(0, 3, 100, 4, 512, Buf()), 0) << c.what;
    EXPECT_EQ(DiskWait(), 0) << c.what;
  }
  // A unit the ABIOS does not have: nothing starts, nothing waits.
  uint64_t t0 = ClockNow();
  EXPECT_EQ(DiskRead(0, 5, 0, 1, 512, Buf()), -1);
  EXPECT_EQ(DiskBusy(), 0);
  EXPECT_EQ(DiskWait(), kDiskBusyWhole);
  EXPECT_LT(ClockNow() - t0, 1000u);
  // A block past the disk fails at the start.
  EXPECT_EQ(DiskRead(0, 3, 20 * 16 * 63, 1, 512, Buf()), -1);
  EXPECT_EQ(DiskWait(), kDiskBusyWhole);
}

TEST_F(DiskLayer, SwitchingMethodsWaitsClosesAndStartsTheNewOne) {
  FarPtr disk_vector = GetVector(0x76);
  ASSERT_EQ(DiskRead(0, 6, 10, 2, 512, Buf()), 0);  // G: on the AT method
  EXPECT_EQ(DiskCurrentMethod(), 'm');
  // A second request on the method while one runs would overwrite it.
  EXPECT_EQ(StopCode([&] { DiskRead(0, 6, 0, 1, 512, Buf()); }), kFatalSlotBusy);
  EXPECT_EQ(DiskWait(), 0);
  HookLog().clear();
  ASSERT_EQ(DiskRead(0, 6, 10, 2, 512, Buf()), 0);
  // D: on ABIOS: the layer waits for the AT request, uninstalls the AT
  // driver and builds the ABIOS tables.
  ASSERT_EQ(DiskRead(0, 3, 7, 1, 512, Buf()), 0);
  EXPECT_EQ(HookLog(), (std::vector<std::string>{"at-read", "at-complete", "at-uninstall"}));
  EXPECT_EQ(DiskCurrentMethod(), 'a');
  EXPECT_NE(GetVector(0x76), disk_vector);
  EXPECT_EQ(DiskWait(), 0);
  EXPECT_EQ(Peek32(Buf()), 7u);
  DiskClose();
  EXPECT_EQ(GetVector(0x76), disk_vector);
  EXPECT_EQ(DiskCurrentMethod(), 0);
  DiskClose();  // nothing started: returns after the wait
}

TEST_F(DiskLayer, ScsiSlotsRunTogetherAndABusySlotIsFatal) {
  ASSERT_EQ(DiskRead(0, 7, 100, 8, 512, Buf()), 0);    // H: adapter 0, target 3
  ASSERT_EQ(DiskRead(1, 8, 200, 8, 512, Buf()), 0);    // I: adapter 2, target 1
  ASSERT_EQ(DiskWrite(0x12, 8, 300, 1, 512, Buf()), 0);  // erase-bypass write on slot 2
  ASSERT_EQ(DiskErase(3, 7, 400, 2, 512, Buf()), 0);
  EXPECT_EQ(DiskBusy(), 0x000F);
  EXPECT_EQ(HookLog(), (std::vector<std::string>{"scsi-init", "scsi 28 slot 0 adapter 0 target 3 first 100 count 8",
                                                  "scsi 28 slot 1 adapter 2 target 1 first 200 count 8",
                                                  "scsi 2B slot 2 adapter 2 target 1 first 300 count 1",
                                                  "scsi 2C slot 3 adapter 0 target 3 first 400 count 2"}));
  EXPECT_EQ(StopCode([&] { DiskRead(1, 7, 0, 1, 512, Buf()); }), kFatalSlotBusy);
  EXPECT_EQ(StopCode([&] { DiskRead(4, 7, 0, 1, 512, Buf()); }), kFatalSlotBusy);
  EXPECT_EQ(DiskBusy(), 0x000F);
  DiskComplete(0x0002, true);
  EXPECT_TRUE(DiskSlotFailed(1));
  DiskClearFailed(1);
  EXPECT_FALSE(DiskSlotFailed(1));
  DiskComplete(0x000D, false);
  EXPECT_EQ(DiskWait(), 0);
  // An erase on a non-SCSI drive does nothing; an unknown letter is fatal.
  EXPECT_EQ(DiskErase(0, 3, 0, 1, 512, Buf()), 0);
  EXPECT_EQ(StopCode([&] { DiskRead(0, 9, 0, 1, 512, Buf()); }), kFatalMethod);
  EXPECT_EQ(DiskBusy(), 0);
}

TEST_F(DiskLayer, ARequestWhoseInterruptNeverComesEndsAsAFailure) {
  Out8(0xA1, uint8_t(In8(0xA1) | 0x40));  // IRQ 14 masked
  ASSERT_EQ(DiskRead(0, 3, 7, 1, 512, Buf()), 0);
  uint64_t t0 = ClockNow();
  EXPECT_EQ(DiskWait(), kDiskBusyWhole);
  EXPECT_GE(ClockNow() - t0, kDiskWaitLimitUs);
  EXPECT_EQ(DiskBusy(), 0);
  // The method is still usable once the line is open again.
  OpenDiskInterrupt();
  ASSERT_EQ(DiskRead(0, 3, 8, 1, 512, Buf()), 0);
  EXPECT_EQ(DiskWait(), 0);
  EXPECT_EQ(Peek32(Buf()), 8u);
}

}  // namespace
