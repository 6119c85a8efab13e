// BIOS INT 13h by CHS over the images, the fixed-disk parameter tables
// behind vectors 41h and 46h, and DOS INT 25h/26h on an image drive.
#include <gtest/gtest.h>

#include "platform/disk/disk.h"
#include "platform/machine/arena.h"
#include "platform/machine/cpu.h"
#include "tests/disk/disk_machine.h"

namespace {

// Issues interrupts 13h, 25h and 26h on a machine with two image-backed drives and compares the
// registers, the BIOS data area and the images. Bios packs an INT 13h request into registers with
// kBuf as its buffer; the volume test fills the registers itself. Each test gets a fresh machine,
// but the rows of a table share one, so their order matters. What an interrupt writes is read back
// with DiskImageRead, independently of the interrupt.
constexpr uint32_t kBuf = 0x70000;  // 7000:0000

class SectorServicesTest : public ::testing::Test {
 protected:
  SectorServicesTest()
      : m_(DiskIniText({{"disk0", "disk0.img, 100/4/17"}, {"disk1", "disk1.img, 40/16/63"}, {"at0", "disk0"},
                        {"at1", "disk1"}},
                       {{"drive_e", "image:disk1:1"}})) {}

  // The defaults ask for one sector, the drive's first. A cylinder's low eight bits go in CH and
  // bits 8 and 9 in the top of CL: cylinder 300 (12Ch) with sector 1 gives CH 2Ch and CL 41h.
  Regs Bios(uint8_t ah, uint8_t drive, uint16_t cyl = 0, uint8_t head = 0, uint8_t sector = 1, uint8_t count = 1) {
    Regs r;
    r.set_ah(ah);
    r.set_al(count);
    r.set_dl(drive);
    r.set_dh(head);
    r.set_ch(uint8_t(cyl));
    r.set_cl(uint8_t((sector & 0x3F) | ((cyl >> 2) & 0xC0)));
    r.es = kBuf >> 4;
    r.bx = 0;
    Int86(0x13, r);
    return r;
  }

  TestMachine m_;
};

TEST_F(SectorServicesTest, ParameterTablesDescribeTheDrives) {
  struct Case {
    uint8_t vector;
    uint16_t cylinders;
    uint8_t heads, sectors, control;
  } cases[] = {{0x41, 100, 4, 17, 0x00}, {0x46, 40, 16, 63, 0x08}};
  for (const Case& c : cases) {
    uint32_t t = Linear(GetVector(c.vector));
    ASSERT_LT(t, 0x100000u);
    EXPECT_EQ(Peek16(t + 0), c.cylinders);
    EXPECT_EQ(Peek8(t + 2), c.heads);
    EXPECT_EQ(Peek16(t + 5), 0xFFFF);  // no precompensation
    EXPECT_EQ(Peek8(t + 8), c.control);
    EXPECT_EQ(Peek8(t + 14), c.sectors);
  }
  EXPECT_EQ(Peek8(0x475), 2);  // fixed disks in the BIOS data area
  // Function 08h returns the highest numbers, not counts: 40 cylinders give 39 and 16 heads give
  // 15, while sectors, numbered from 1, give 63. DL is the number of drives.
  Regs r = Bios(0x08, 0x81);
  EXPECT_FALSE(r.carry());
  EXPECT_EQ(r.ch(), 39);
  EXPECT_EQ(r.cl(), 63);
  EXPECT_EQ(r.dh(), 15);
  EXPECT_EQ(r.dl(), 2);
  r = Bios(0x15, 0x80);
  EXPECT_FALSE(r.carry());
  EXPECT_EQ(r.ah(), 3);
  EXPECT_EQ((uint32_t(r.cx) << 16) | r.dx, 100u * 4 * 17);
}

TEST_F(SectorServicesTest, ReadAndWriteByChs) {
  DiskUnit* d = DiskByName("disk0");
  // Block 100 of a 4-head, 17-sector drive is cylinder 1, head 1, sector 16.
  std::vector<uint8_t> data = PatternBytes(3, 3 * 512);
  ArenaWrite(kBuf, data.data(), uint32_t(data.size()));
  // Cylinder 1, head 1 is track 5, and 5 * 17 + 15 = 100. Three sectors from there take the
  // track's last two and then head 2, sector 1, so the transfer crosses a track.
  Regs r = Bios(0x03, 0x80, 1, 1, 16, 3);
  ASSERT_FALSE(r.carry()) << std::hex << r.ax;
  EXPECT_EQ(r.ah(), 0);
  std::vector<uint8_t> img(3 * 512);
  ASSERT_EQ(DiskImageRead(d->img, 100, 3, img.data()), 0);
  EXPECT_EQ(img, data);
  ArenaFill(kBuf, 0, 3 * 512);
  r = Bios(0x02, 0x80, 1, 1, 16, 3);
  ASSERT_FALSE(r.carry());
  EXPECT_EQ(std::vector<uint8_t>(ArenaPtr(kBuf, 1536), ArenaPtr(kBuf, 1536) + 1536), data);
  // Cylinder bits 8-9 travel in CL.
  r = Bios(0x02, 0x81, 0, 0, 1, 1);
  EXPECT_FALSE(r.carry());
}

TEST_F(SectorServicesTest, FailuresAreCleanBiosStatuses) {
  // Head 2, sector 17 is block 2 * 17 + 16 = 50; head 3, sector 10 is 3 * 17 + 9 = 60. The last
  // argument allows one hit, so the row that finds the fault used up must follow the one that
  // meets it.
  ASSERT_EQ(DiskFaultSet("disk0", kDiskFaultRead, 50, 1, 1), 0);
  ASSERT_EQ(DiskFaultSet("disk0", kDiskFaultWrite, 60, 1, 1), 0);
  struct Case {
    const char* what;
    uint8_t ah, drive;
    uint16_t cyl;
    uint8_t head, sector, count;
    uint8_t status;
  } cases[] = {
      {"reset", 0x00, 0x80, 0, 0, 1, 1, 0x00},
      {"verify is not served", 0x04, 0x80, 0, 0, 1, 1, 0x01},
      {"format is not served", 0x05, 0x80, 0, 0, 1, 1, 0x01},
      {"no drive 82h", 0x02, 0x82, 0, 0, 1, 1, 0x01},
      {"sector 0", 0x02, 0x80, 0, 0, 0, 1, 0x04},
      {"sector past the track", 0x02, 0x80, 0, 0, 18, 1, 0x04},
      {"cylinder past the disk", 0x02, 0x80, 100, 0, 1, 1, 0x04},
      {"count 0", 0x02, 0x80, 0, 0, 1, 0, 0x01},
      {"injected read fault (block 50)", 0x02, 0x80, 0, 2, 17, 1, 0x10},
      {"the fault was used up", 0x02, 0x80, 0, 2, 17, 1, 0x00},
      {"injected write fault (block 60)", 0x03, 0x80, 0, 3, 10, 1, 0xCC},
  };
  for (const Case& c : cases) {
    Regs r = Bios(c.ah, c.drive, c.cyl, c.head, c.sector, c.count);
    EXPECT_EQ(r.ah(), c.status) << c.what;
    EXPECT_EQ(r.carry(), c.status != 0) << c.what;
    EXPECT_EQ(Peek8(0x474), c.status) << c.what;
  }
  ASSERT_EQ(DiskFaultSet("disk1", kDiskFaultNotReady, 0, 0xFFFFFFFF, 0xFFFF), 0);
  EXPECT_EQ(Bios(0x02, 0x81).ah(), 0xAA);
  DiskFaultClear();
  EXPECT_EQ(Bios(0x02, 0x81).ah(), 0x00);
}

TEST_F(SectorServicesTest, AbsoluteSectorsOfAVolumeOldAndPacketForm) {
  PartitionInfo p = FormatWholeDisk("disk1");
  DiskUnit* d = DiskByName("disk1");
  // Old form: AL drive, CX count, DX first sector, DS:BX buffer.
  Regs r;
  r.set_al(4);  // E:
  r.cx = 1;
  r.dx = 0;
  r.ds = kBuf >> 4;
  r.bx = 0;
  Int86(0x25, r);
  ASSERT_FALSE(r.carry()) << std::hex << r.ax;
  EXPECT_EQ(Peek8(kBuf + 510), 0x55);  // the volume's boot sector
  EXPECT_EQ(Peek16(kBuf + 11), 512);
  // Packet form writes two sectors far into the volume.
  const uint32_t packet = 0x6F000;
  std::vector<uint8_t> data = PatternBytes(9, 1024);
  ArenaWrite(0x71000, data.data(), 1024);
  // The packet is a 32-bit first sector, a 16-bit count at +4 and a far buffer pointer at +6. CX =
  // FFFFh in the call says that DS:BX points to it.
  Poke32(packet, 30000);
  Poke16(packet + 4, 2);
  PokeFar(packet + 6, MakeFar(0x7100, 0));
  r = Regs();
  r.set_al(4);
  r.cx = 0xFFFF;
  r.ds = packet >> 4;
  r.bx = 0;
  Int86(0x26, r);
  ASSERT_FALSE(r.carry()) << std::hex << r.ax;
  std::vector<uint8_t> img(1024);
  // The call counts sectors from the volume's start, the image from the disk's, hence the added
  // p.first.
  ASSERT_EQ(DiskImageRead(d->img, p.first + 30000, 2, img.data()), 0);
  EXPECT_EQ(img, data);
  struct Case {
    const char* what;
    uint8_t drive;
    uint32_t first;
    uint16_t count;
    uint16_t ax;
  } cases[] = {
      {"a host drive", 2, 0, 1, 0x8002},
      {"no such drive", 20, 0, 1, 0x8002},
      {"past the volume", 4, p.count, 1, 0x0408},
      {"running off the end", 4, p.count - 1, 2, 0x0408},
  };
  // Only the first sector and count change; the packet keeps the buffer pointer set for the write.
  // In the last row the first sector is still inside the volume, yet the call must fail.
  for (const Case& c : cases) {
    Poke32(packet, c.first);
    Poke16(packet + 4, c.count);
    r = Regs();
    r.set_al(c.drive);
    r.cx = 0xFFFF;
    r.ds = packet >> 4;
    Int86(0x25, r);
    EXPECT_TRUE(r.carry()) << c.what;
    EXPECT_EQ(r.ax, c.ax) << c.what;
  }
  // The sixth of ten sectors fails, and so does the call: AH is the 10h that INT 13h gives for a
  // read fault, AL the DOS read-fault code 0Bh.
  ASSERT_EQ(DiskFaultSet("disk1", kDiskFaultRead, p.first + 5, 1, 1), 0);
  r = Regs();
  r.set_al(4);
  r.cx = 10;
  r.dx = 0;
  r.ds = kBuf >> 4;
  Int86(0x25, r);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, 0x100B);
}

}  // namespace
