// The SCSI mailbox host adapters driven through their ports the way the
// system's SCSI driver drives them: setup and configuration commands, CCBs
// posted in outgoing mailboxes and started with command 02h, completions in
// the incoming mailboxes, one per interrupt.
#include <gtest/gtest.h>

#include "platform/disk/disk.h"
#include "platform/machine/arena.h"
#include "platform/machine/clock.h"
#include "platform/machine/cpu.h"
#include "platform/machine/machine.h"
#include "platform/machine/ports.h"
#include "tests/disk/disk_machine.h"

namespace {

constexpr uint16_t kBase = 0x130;   // adapter 0
constexpr uint32_t kCcbs = 0x50000;  // four 146-byte command blocks
constexpr uint32_t kData = 0x200000;

uint32_t Get24(uint32_t at) { return uint32_t(Peek8(at)) << 16 | uint32_t(Peek8(at + 1)) << 8 | Peek8(at + 2); }
void Put24(uint32_t at, uint32_t v) {
  Poke8(at, uint8_t(v >> 16));
  Poke8(at + 1, uint8_t(v >> 8));
  Poke8(at + 2, uint8_t(v));
}

// The driver's state: what its interrupt entry shares with the main line.
struct ScsiDriver {
  uint16_t base = kBase;
  uint32_t mailboxes = 0;
  uint8_t flags = 0;       // interrupt flags seen by the handler
  uint16_t busy = 0;       // the disk-busy word
  int counter = 0;         // completions modulo 4
  int interrupts = 0;
  std::vector<uint8_t> statuses;  // incoming mailbox statuses, in order taken
};

void ScsiIrq(Regs&, void* ctx) {
  ScsiDriver* d = static_cast<ScsiDriver*>(ctx);
  ++d->interrupts;
  d->flags = In8(uint16_t(d->base + 2));
  Out8(d->base, 0x20);
  for (int i = 0; i < 4; ++i) {
    uint32_t mb = d->mailboxes + 16 + 4u * i;
    if (Peek8(mb) == 0) continue;
    d->statuses.push_back(Peek8(mb));
    uint32_t ccb = Get24(mb + 1);
    Poke8(mb, 0);
    d->busy = uint16_t(d->busy & ~Peek8(ccb + 13));
  }
  d->counter = (d->counter + 3) % 4;
  Out8(0xA0, 0x63);  // specific EOI, slave line 3 (IRQ 11)
  Out8(0x20, 0x62);  // and the cascade line
}

class ScsiAdapterTest : public ::testing::Test {
 protected:
  ScsiAdapterTest()
      : m_(DiskIniText({{"disk0", "disk0.img, 40/16/63"}, {"disk1", "disk1.img, 20/16/63/1024"},
                        {"scsi0.0", "disk0"}, {"scsi0.3", "disk1"}})) {
    Hook();
  }

  void Hook() {
    SetVector(0x73, ThunkLocal(ScsiIrq, &drv_));
    Out8(0xA1, uint8_t(In8(0xA1) & ~0x08));
    Out8(0x21, uint8_t(In8(0x21) & ~0x04));
    Sti();
  }

  // The adapter command routine: 0, FFFFh invalid command, FFFEh invalid
  // parameter; reply bytes into `reply`.
  int Command(uint8_t cmd, const std::vector<uint8_t>& params, size_t replies, std::vector<uint8_t>* reply) {
    if (cmd != 0x02 && cmd != 0x05 && !WaitFor([] { return (In8(kBase) & 0x10) != 0; })) return -3;
    drv_.flags = 0;
    Out8(kBase + 1, cmd);
    if (In8(kBase) & 0x01) return 0xFFFF;
    for (uint8_t p : params) {
      if (!WaitFor([] { return !(In8(kBase) & 0x08); })) return -3;
      Out8(kBase + 1, p);
      if (In8(kBase) & 0x01) return 0xFFFE;
    }
    for (size_t i = 0; i < replies; ++i) {
      if (!WaitFor([] { return (In8(kBase) & 0x04) != 0; })) return -2;
      reply->push_back(In8(kBase + 1));
    }
    return 0;
  }

  void Init() {
    std::vector<uint8_t> setup, config;
    ASSERT_EQ(Command(0x0D, {8}, 8, &setup), 0);
    ASSERT_TRUE(WaitFor([this] { return drv_.flags != 0; }));
    EXPECT_EQ(drv_.flags, 0x84);
    EXPECT_EQ(setup[4], 4);
    drv_.mailboxes = uint32_t(setup[5]) << 16 | uint32_t(setup[6]) << 8 | setup[7];
    ASSERT_EQ(Command(0x0B, {}, 3, &config), 0);
    ASSERT_TRUE(WaitFor([this] { return drv_.flags != 0; }));
    EXPECT_EQ(config[1], 0x04);  // bit 2: IRQ 11
    drv_.counter = 0;
    drv_.interrupts = 0;
  }

  // Fills the slot's CCB as the driver does and starts it.
  int Issue(uint8_t op, int slot, int target, uint32_t block, uint16_t count, uint32_t size, uint32_t buf) {
    uint32_t ccb = kCcbs + 146u * uint32_t(slot);
    ArenaFill(ccb, 0, 146);
    Poke8(ccb + 1, uint8_t(target << 5 | 0x08));
    Poke8(ccb + 2, 10);
    Put24(ccb + 4, uint32_t(count) * size);
    Put24(ccb + 7, buf);
    Poke8(ccb + 13, uint8_t(1 << slot));
    Poke8(ccb + 18, op == 0x2B ? 0x2A : op);
    Poke8(ccb + 19, op == 0x2B ? 0x04 : 0x00);
    Put24(ccb + 21, block);
    Poke8(ccb + 25, uint8_t(count >> 8));
    Poke8(ccb + 26, uint8_t(count));
    uint32_t mb = drv_.mailboxes + 4u * uint32_t(slot);
    Put24(mb + 1, ccb);
    Poke8(mb, 1);
    drv_.busy = uint16_t(drv_.busy | (1 << slot));
    std::vector<uint8_t> none;
    return Command(0x02, {}, 0, &none);
  }

  bool Idle() { return WaitFor([this] { return drv_.busy == 0; }); }
  uint32_t Ccb(int slot) const { return kCcbs + 146u * uint32_t(slot); }

  TestMachine m_;
  ScsiDriver drv_;
};

TEST_F(ScsiAdapterTest, SetupConfigurationAndInvalidCommands) {
  EXPECT_EQ(In8(kBase), 0x10);  // idle after reset
  Init();
  EXPECT_LT(drv_.mailboxes + 32, 0x100000u);
  std::vector<uint8_t> r;
  for (uint8_t cmd : {0x00, 0x01, 0x04, 0x05, 0x81}) {
    EXPECT_EQ(Command(cmd, {}, 0, &r), 0xFFFF) << int(cmd);
    ASSERT_TRUE(WaitFor([this] { return drv_.flags != 0; }));
    EXPECT_EQ(drv_.flags, 0x84) << int(cmd);
  }
  // Adapters without disks are not there.
  EXPECT_EQ(In8(0x134), 0xFF);
}

TEST_F(ScsiAdapterTest, ReadWriteAndEraseThroughCommandBlocks) {
  Init();
  DiskUnit* d0 = DiskByName("disk0");
  DiskUnit* d1 = DiskByName("disk1");
  // A read of 300 blocks: data length 025800h, count bytes 01h 2Ch.
  std::vector<uint8_t> data = PatternBytes(4, 300 * 512);
  ASSERT_EQ(DiskImageWrite(d0->img, 1000, 300, data.data()), 0);
  ASSERT_EQ(Issue(0x28, 1, 0, 1000, 300, 512, kData), 0);
  EXPECT_EQ(Get24(Ccb(1) + 4), 0x025800u);
  EXPECT_EQ(Peek8(Ccb(1) + 25), 0x01);
  EXPECT_EQ(Peek8(Ccb(1) + 26), 0x2C);
  uint64_t t0 = ClockNow();
  ASSERT_TRUE(Idle());
  EXPECT_GE(ClockNow() - t0, DiskTransferTime(300 * 512));
  EXPECT_EQ(std::vector<uint8_t>(ArenaPtr(kData, 153600), ArenaPtr(kData, 153600) + 153600), data);
  EXPECT_EQ(drv_.statuses, std::vector<uint8_t>{1});
  // The erase-bypass write on slot 2 to a target with 1 KB blocks.
  std::vector<uint8_t> w = PatternBytes(5, 4 * 1024);
  ArenaWrite(kData, w.data(), uint32_t(w.size()));
  ASSERT_EQ(Issue(0x2B, 2, 3, 77, 4, 1024, kData), 0);
  EXPECT_EQ(Peek8(Ccb(2) + 18), 0x2A);
  EXPECT_EQ(Peek8(Ccb(2) + 19), 0x04);
  EXPECT_EQ(Peek8(Ccb(2) + 13), 0x04);
  ASSERT_TRUE(Idle());
  std::vector<uint8_t> back(4 * 1024);
  ASSERT_EQ(DiskImageRead(d1->img, 77, 4, back.data()), 0);
  EXPECT_EQ(back, w);
  ASSERT_EQ(Issue(0x2C, 0, 3, 78, 2, 1024, kData), 0);
  ASSERT_TRUE(Idle());
  ASSERT_EQ(DiskImageRead(d1->img, 77, 4, back.data()), 0);
  EXPECT_EQ(std::vector<uint8_t>(back.begin() + 1024, back.begin() + 3072), std::vector<uint8_t>(2048, 0));
  EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.begin() + 1024), std::vector<uint8_t>(w.begin(), w.begin() + 1024));
}

TEST_F(ScsiAdapterTest, FailedCommandBlocksCompleteWithError) {
  Init();
  ASSERT_EQ(DiskFaultSet("disk0", kDiskFaultRead, 500, 1, 1), 0);
  struct Case {
    const char* what;
    int target;
    uint32_t block;
    uint16_t count;
    uint32_t size;
    uint8_t host_status, target_status;
  } cases[] = {
      {"no such target", 5, 0, 1, 512, 0x11, 0x00},
      {"data length that is not the blocks", 0, 0, 2, 500, 0x12, 0x00},
      {"injected read error", 0, 499, 4, 512, 0x00, 0x02},
      {"past the end of the disk", 0, 40 * 16 * 63, 1, 512, 0x00, 0x02},
      {"a good read after them", 0, 499, 4, 512, 0x00, 0x00},
  };
  for (const Case& c : cases) {
    drv_.statuses.clear();
    ASSERT_EQ(Issue(0x28, 0, c.target, c.block, c.count, c.size, kData), 0) << c.what;
    ASSERT_TRUE(Idle()) << c.what;
    EXPECT_EQ(Peek8(Ccb(0) + 14), c.host_status) << c.what;
    EXPECT_EQ(Peek8(Ccb(0) + 15), c.target_status) << c.what;
    EXPECT_EQ(drv_.statuses, std::vector<uint8_t>{uint8_t(c.host_status || c.target_status ? 4 : 1)}) << c.what;
  }
}

TEST_F(ScsiAdapterTest, OneCompletionPerInterruptAndPositionsThatPersist) {
  Init();
  // Two requests finish while the interrupt is off: only one incoming
  // mailbox is loaded until the interrupt is reset.
  Cli();
  ASSERT_EQ(Issue(0x28, 0, 0, 0, 1, 512, kData), 0);
  ASSERT_EQ(Issue(0x28, 3, 0, 8, 1, 512, kData + 512), 0);
  for (int i = 0; i < 50; ++i) ClockCharge(1000);
  EXPECT_EQ(In8(kBase + 2), 0x81);
  int loaded = 0;
  for (int i = 0; i < 4; ++i) loaded += Peek8(drv_.mailboxes + 16 + 4u * i) != 0;
  EXPECT_EQ(loaded, 1);
  Sti();
  ASSERT_TRUE(Idle());
  EXPECT_EQ(drv_.interrupts, 2);
  // Three more: five completions, so the driver's counter says 3 and the
  // adapter's next incoming mailbox is number 1.
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(Issue(0x28, i, 0, 0, 1, 512, kData), 0);
    ASSERT_TRUE(Idle());
  }
  EXPECT_EQ(drv_.counter, 3);
  // The next program finds the adapter where this one left it.
  std::string dir = m_.dir();
  MachineDetach();
  ASSERT_EQ(MachineAttach(dir, "NEXT"), 0);
  drv_ = ScsiDriver{kBase, drv_.mailboxes};
  Hook();
  Cli();
  ASSERT_EQ(Issue(0x28, 0, 0, 0, 1, 512, kData), 0);
  ASSERT_TRUE(WaitFor([] { return In8(kBase + 2) != 0; }));
  EXPECT_EQ(Peek8(drv_.mailboxes + 16 + 4), 1);  // incoming mailbox 1
  EXPECT_EQ(Peek8(drv_.mailboxes + 16), 0);
  Sti();
  ASSERT_TRUE(Idle());
}

}  // namespace

namespace {

TEST(ScsiAdapterConfigTest, InterruptLineAndPlaceComeFromTheMachineIni) {
  TestMachine m(DiskIniText({{"disk0", "disk0.img, 20/16/63"}, {"scsi1.2", "disk0"}, {"scsi1.irq", "15"}}));
  EXPECT_EQ(In8(0x130), 0xFF);  // adapter 0 has no disk
  EXPECT_EQ(In8(0x134), 0x10);
  Out8(0x135, 0x0B);
  std::vector<uint8_t> reply;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(WaitFor([] { return (In8(0x134) & 0x04) != 0; }));
    reply.push_back(In8(0x135));
  }
  EXPECT_EQ(reply[1], 0x40);  // bit 6: IRQ 15
  EXPECT_EQ(In8(0x136), 0x84);
  EXPECT_NE(DiskScsi(1, 2), nullptr);
}

}  // namespace
