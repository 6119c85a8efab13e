// Disk geometry, CHS addressing and partition tables (MBR and EBR chain).
#include <gtest/gtest.h>

#include <cstring>

#include "platform/disk/fat16.h"
#include "platform/disk/partition.h"
#include "tests/disk/disk_tools.h"

namespace {

// Sectors count from 1, cylinders and heads from 0. With 4 heads and 17 sectors, LBA 100 is track
// 5, remainder 15: track 5 is cylinder 1, head 1, and the remainder gives sector 16. Each address
// is also converted back.
TEST(DiskGeometryTest, LbaAndChsAgree) {
  struct Case {
    DiskGeometry g;
    uint32_t lba;
    ChsAddress chs;
  } cases[] = {
      {{100, 4, 17, 512}, 100, {1, 1, 16}},
      {{100, 4, 17, 512}, 0, {0, 0, 1}},
      {{100, 4, 17, 512}, 67, {0, 3, 17}},
      {{1024, 16, 63, 512}, 1024u * 16 * 63 - 1, {1023, 15, 63}},
      {{300, 255, 63, 1024}, 16065, {1, 0, 1}},
  };
  for (const Case& c : cases) {
    ChsAddress got;
    ASSERT_TRUE(ChsFromLba(c.g, c.lba, &got)) << c.lba;
    EXPECT_EQ(got.cylinder, c.chs.cylinder) << c.lba;
    EXPECT_EQ(got.head, c.chs.head) << c.lba;
    EXPECT_EQ(got.sector, c.chs.sector) << c.lba;
    uint32_t back = 0;
    ASSERT_TRUE(LbaFromChs(c.g, got, &back));
    EXPECT_EQ(back, c.lba);
  }
  ChsAddress out;
  // A disk of 100 * 4 * 17 sectors ends at 6799, so 6800 is the first address outside it.
  EXPECT_FALSE(ChsFromLba(DiskGeometry{100, 4, 17, 512}, 6800, &out));
  uint32_t lba;
  // Sector 0 does not exist in CHS addressing, and with 4 heads the last head is 3.
  EXPECT_FALSE(LbaFromChs(DiskGeometry{100, 4, 17, 512}, ChsAddress{0, 0, 0}, &lba));
  EXPECT_FALSE(LbaFromChs(DiskGeometry{100, 4, 17, 512}, ChsAddress{0, 4, 1}, &lba));
}

TEST(DiskGeometryTest, LimitsAndParsing) {
  DiskGeometry g;
  ASSERT_TRUE(GeometryParse("1024/16/63", &g));
  // The largest disk of 1024 cylinders and 16 heads is 504 MB.
  EXPECT_EQ(uint64_t(GeometrySectors(g)) * g.sector_size, 504ull * 1024 * 1024);
  EXPECT_TRUE(GeometryParse("100/16/63/1024", &g));
  EXPECT_EQ(g.sector_size, 1024);
  // One value just past each limit: 1025 cylinders, 64 sectors, no heads and 2048-byte sectors;
  // then a missing field and text in place of numbers.
  for (const char* bad : {"1025/16/63", "100/16/64", "100/0/63", "100/16/63/2048", "100/16", "a/b/c"})
    EXPECT_FALSE(GeometryParse(bad, &g)) << bad;
}

// The expected types are indexed by partition number minus 1. Numbers 1 to 4 are the table slots
// and logical drives start at 5, so unused slots need a 0 to keep the later entries in place.
struct TableCase {
  const char* name;
  DiskGeometry geo;
  std::vector<PartitionRequest> requests;
  std::vector<uint8_t> types_at;  // type of partition numbers 1.. (0 = none)
};

// Writes each layout to an image, finds the partitions again by number, compares the raw table
// entries with the geometry, and at last recovers the geometry from the file alone.
TEST(PartitionTableTest, EntriesAreConsistentWithTheGeometry) {
  const TableCase cases[] = {
      {"primaries and an extended chain",
       {200, 16, 63, 512},
       {{kPartHidden, 4000, false},
        {kPartFat16Small, 20000, false},
        {kPartFat16Lba, 30000, false},
        {kPartExtended, 0, false},
        {kPartFat16, 20000, true},
        {kPartFat16, 15000, true},
        {kPartFat16Lba, 9000, true}},
       {kPartHidden, kPartFat16Small, kPartFat16Lba, kPartExtended, kPartFat16, kPartFat16, kPartFat16Lba}},
      {"empty slot first",
       {100, 16, 63, 512},
       {{kPartEmpty, 0, false}, {kPartFat16, 50000, false}},
       {0, kPartFat16}},
      {"kilobyte sectors",
       {100, 8, 32, 1024},
       {{kPartFat16, 10000, false}, {kPartExtended, 0, false}, {kPartFat16, 8000, true}},
       {kPartFat16, kPartExtended, 0, 0, kPartFat16}},
  };
  ScratchDir dir;
  for (const TableCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.Path("t.img");
    ASSERT_EQ(DiskImageCreate(path, c.geo), 0);
    DiskImage img;
    ASSERT_EQ(DiskImageOpen(path, c.geo, true, &img), 0);
    std::vector<PartitionInfo> made;
    std::string error;
    ASSERT_EQ(PartitionWriteTable(img, c.requests, &made, &error), 0) << error;
    // The sectors of one cylinder, 16 * 63 = 1008 in the first case and 8 * 32 = 256 in the last.
    const uint32_t per_cyl = uint32_t(c.geo.heads) * c.geo.sectors;
    // Runs separately from the partition number, because the result list skips both empty slots
    // and the extended partition.
    size_t made_i = 0;
    for (size_t n = 1; n <= c.types_at.size(); ++n) {
      PartitionInfo p;
      if (c.types_at[n - 1] == 0) {
        // An empty slot must not be found, even when a used one follows it.
        EXPECT_NE(PartitionFind(img, int(n), &p), 0) << n;
        continue;
      }
      ASSERT_EQ(PartitionFind(img, int(n), &p), 0) << n;
      EXPECT_EQ(p.type, c.types_at[n - 1]) << n;
      // Every partition ends at the end of a cylinder and starts on a
      // track boundary.
      EXPECT_EQ((p.first + p.count) % per_cyl, 0u) << n;
      EXPECT_EQ(p.first % c.geo.sectors, 0u) << n;
      if (p.type != kPartExtended) {
        ASSERT_LT(made_i, made.size());
        EXPECT_EQ(made[made_i].first, p.first) << n;
        ++made_i;
      }
    }
    // The CHS fields of every MBR entry say what its LBA fields say.
    std::vector<uint8_t> mbr(c.geo.sector_size);
    // The buffer holds one full sector, 1024 bytes in the last case, yet the signature stays at
    // offset 1FEh.
    ASSERT_EQ(DiskImageRead(img, 0, 1, mbr.data()), 0);
    EXPECT_EQ(mbr[0x1FE], 0x55);
    EXPECT_EQ(mbr[0x1FF], 0xAA);
    for (int i = 0; i < 4; ++i) {
      PartEntry e;
      // The entry is copied out because its place in the byte buffer need not be aligned for the
      // structure.
      std::memcpy(&e, &mbr[kPartTableOffset + 16 * i], 16);
      if (e.type == 0) continue;
      EXPECT_EQ(ChsUnpack(c.geo.heads, c.geo.sectors, e.chs_start), uint32_t(e.first)) << i;
      // The end address is the last sector inside the partition, hence the minus 1.
      EXPECT_EQ(ChsUnpack(c.geo.heads, c.geo.sectors, e.chs_end), e.first + e.count - 1) << i;
    }
    // The geometry reads back from the table (and, once the first
    // partition is formatted, the sector size from its boot sector).
    PartitionInfo first;
    // In the case with an empty first slot, the first partition that can be formatted is number 2.
    ASSERT_EQ(PartitionFind(img, c.types_at[0] ? 1 : 2, &first), 0);
    ASSERT_EQ(FatFormat(img, first, FatFormatOptions{}, &error), 0) << error;
    // The image is closed before the guess, which gets only the path and so has to work from what
    // is in the file.
    DiskImageClose(&img);
    DiskGeometry guessed;
    ASSERT_TRUE(PartitionGuessGeometry(path, &guessed));
    EXPECT_EQ(guessed.cylinders, c.geo.cylinders);
    EXPECT_EQ(guessed.heads, c.geo.heads);
    EXPECT_EQ(guessed.sectors, c.geo.sectors);
    EXPECT_EQ(guessed.sector_size, c.geo.sector_size);
  }
}

// Three logical drives make a chain of three boot records. The first one is read raw, and its two
// entries are compared with what PartitionFind reports for the drives.
TEST(PartitionTableTest, EbrChainLinksAreRelativeToTheExtendedPartition) {
  ScratchDir dir;
  DiskGeometry g{100, 16, 63, 512};
  std::string path = dir.Path("e.img");
  ASSERT_EQ(DiskImageCreate(path, g), 0);
  DiskImage img;
  ASSERT_EQ(DiskImageOpen(path, g, true, &img), 0);
  std::vector<PartitionInfo> made;
  std::string error;
  ASSERT_EQ(PartitionWriteTable(img, {{kPartExtended, 0, false}, {6, 5000, true}, {6, 5000, true}, {6, 5000, true}},
                                &made, &error),
            0);
  PartitionInfo ext, l1, l2, l3;
  ASSERT_EQ(PartitionFind(img, 1, &ext), 0);
  ASSERT_EQ(PartitionFind(img, 5, &l1), 0);
  ASSERT_EQ(PartitionFind(img, 6, &l2), 0);
  ASSERT_EQ(PartitionFind(img, 7, &l3), 0);
  EXPECT_NE(PartitionFind(img, 8, &l3), 0);
  // Each EBR's second entry points at the next EBR, one track before its drive.
  std::vector<uint8_t> ebr(512);
  ASSERT_EQ(DiskImageRead(img, ext.first, 1, ebr.data()), 0);
  PartEntry drive, link;
  std::memcpy(&drive, &ebr[0x1BE], 16);
  std::memcpy(&link, &ebr[0x1CE], 16);
  // The drive entry counts from its own boot record. The first record is the first sector of the
  // extended partition, so both bases are the same here.
  EXPECT_EQ(ext.first + drive.first, l1.first);
  EXPECT_EQ(link.type, kPartExtended);
  // The link counts from the start of the extended partition. Adding one track of 63 sectors leads
  // from the second boot record to its drive.
  EXPECT_EQ(ext.first + link.first + 63, l2.first);
  // Unlike the relative LBA field beside it, the CHS field of the link is an absolute disk
  // address, so the start of the extended partition is added before comparing.
  EXPECT_EQ(ChsUnpack(16, 63, link.chs_start), ext.first + link.first);
  // The last logical drive ends exactly where the extended partition ends.
  EXPECT_EQ(l3.first + l3.count, ext.first + ext.count);
}

// The disk has 20 * 16 * 63 = 20160 sectors. The requests fail in turn for a size beyond that, a
// logical drive without an extended partition, five primaries for four slots, two extended
// partitions, and an extended partition with no logical drive in it.
TEST(PartitionTableTest, RefusesLayoutsThatDoNotFit) {
  ScratchDir dir;
  DiskGeometry g{20, 16, 63, 512};
  std::string path = dir.Path("s.img");
  ASSERT_EQ(DiskImageCreate(path, g), 0);
  DiskImage img;
  ASSERT_EQ(DiskImageOpen(path, g, true, &img), 0);
  const std::vector<PartitionRequest> bad[] = {
      {{6, 1000000, false}},
      {{6, 1, true}},
      {{6, 100, false}, {6, 100, false}, {6, 100, false}, {6, 100, false}, {6, 100, false}},
      {{5, 0, false}, {5, 0, false}},
      {{5, 0, false}},
  };
  for (const auto& requests : bad) {
    std::vector<PartitionInfo> made;
    std::string error;
    EXPECT_NE(PartitionWriteTable(img, requests, &made, &error), 0);
    // A refusal must also explain itself, so an error code without a text fails the test.
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
