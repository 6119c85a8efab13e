// Damaged volumes (everything on disk is outside input): each case changes
// a few bytes of a sound disk, and the mapper refuses it with -1 after a
// bounded number of sector reads, never a hang or a crash.
#include <gtest/gtest.h>

#include <functional>

#include "play/fat_mapper.h"
#include "tests/play/mem_disk.h"
#include "tests/support/test_machine.h"

namespace {

// Runs the FAT mapper over small in-memory disks, sound ones first and then one damaged disk per
// case. Map() does the whole run (mount, two path lookups, extents) and returns an Outcome in
// which a step that was not reached keeps its -1. The checks therefore look at the step before the
// failing one where a bare -1 would not tell the two apart. The limit of 64 sector reads covers
// the whole run, so a walk that circles through a damaged chain shows up as too many reads.
constexpr uint32_t kFewReads = 64;

struct Outcome {
  int mount = -1;
  int32_t file = -1, inner = -1;
  int extents = -1;
  uint32_t reads = 0;
};

// Looks up `path` and always D:\SUB\INNER.BIN too, so a case can damage the subdirectory alone.
// Extents are built only for a file that was found.
Outcome Map(MemDisk& d, MemVolume* mv, const char* path = "D:\\FILE.BIN") {
  MemDiskUse(&d);
  FatVolumeRec* v = MemVolumeReset(mv, d);
  Outcome o;
  o.mount = FatMount(v, 'D');
  if (o.mount == 0) {
    o.file = FatFindPath(v, path);
    o.inner = FatFindPath(v, "D:\\SUB\\INNER.BIN");
    if (o.file >= 0) o.extents = FatBuildExtents(v, o.file, v->host_buffer);
  }
  o.reads = d.reads;
  return o;
}

class FatDamage : public ::testing::Test {
 protected:
  FatDamage() { MemVolumeInit(&mv_); }
  // The disks are locals of the test bodies and are gone by now, so the mapper must not keep
  // sector I/O that leads to them.
  ~FatDamage() override { FatSetSectorIo(nullptr); }
  // Declared before mv_ because the volume's host buffer is reached through the machine's arena.
  TestMachine m_;
  MemVolume mv_;
};

TEST_F(FatDamage, SoundDisksMapBothShapes) {
  for (bool extended : {false, true}) {
    MemDisk d = MemDiskMake(extended);
    Outcome o = Map(d, &mv_);
    ASSERT_EQ(o.mount, 0) << extended;
    // Cluster numbers start at 2, so cluster 10 lies (10 - 2) * spc sectors into the data area; 48
    // * spc below is cluster 50.
    EXPECT_EQ(o.file, int32_t(d.data + 8 * d.spc));  // cluster 10
    EXPECT_EQ(o.inner, int32_t(d.data + 48 * d.spc));
    ASSERT_EQ(o.extents, 2);
    // The list is read as 8-byte records, sector count then first sector: 10 clusters from cluster
    // 10, then a run from cluster 30 (28 * spc), closed by a zero count at offset 16.
    const uint8_t* x = ArenaPtr(mv_.v.host_buffer, 24);
    EXPECT_EQ(Get32(x), 10 * d.spc);
    EXPECT_EQ(Get32(x + 12), d.data + 28 * d.spc);
    EXPECT_EQ(Get32(x + 16), 0u);
    EXPECT_EQ(mv_.v.volume_start, d.volume);
    // `clusters` is the highest valid cluster number, not the count: 100 clusters would be
    // numbered 2 to 101.
    EXPECT_EQ(mv_.v.clusters, mv_.v.data_sectors / d.spc + 1);
  }
}

TEST_F(FatDamage, EveryDamagedVolumeIsRefusedAtOnce) {
  enum Stage { kMount, kFile, kExtents, kInner };
  struct Case {
    const char* what;
    bool extended;
    std::function<void(MemDisk&)> damage;
    Stage fails;
    const char* path = "D:\\FILE.BIN";
  };
  auto boot = [](MemDisk& d) { return d.Sector(d.volume); };
  auto entry = [](MemDisk& d, uint32_t c, uint16_t v) { Put16(d.FatEntry(c), v); };
  // The FAT size cases follow from 512-byte sectors: 300 sectors are 153600 bytes, over 131072,
  // and 2 sectors hold only 512 16-bit entries. Entry 12 lies inside FILE.BIN's first run, so its
  // damage leaves mount and lookup working and shows only in the extents.
  const Case cases[] = {
      {"256 bytes a sector", false, [&](MemDisk& d) { Put16(boot(d) + 11, 256); }, kMount},
      {"2048 bytes a sector", false, [&](MemDisk& d) { Put16(boot(d) + 11, 2048); }, kMount},
      {"3 sectors a cluster", false, [&](MemDisk& d) { boot(d)[13] = 3; }, kMount},
      {"no sectors a cluster", false, [&](MemDisk& d) { boot(d)[13] = 0; }, kMount},
      {"no FAT", false, [&](MemDisk& d) { boot(d)[16] = 0; }, kMount},
      {"three FATs", false, [&](MemDisk& d) { boot(d)[16] = 3; }, kMount},
      {"no sectors a FAT (FAT32)", false, [&](MemDisk& d) { Put16(boot(d) + 22, 0); }, kMount},
      {"no root entries (FAT32)", false, [&](MemDisk& d) { Put16(boot(d) + 17, 0); }, kMount},
      {"a FAT over 128 KB", false, [&](MemDisk& d) { Put16(boot(d) + 22, 300); }, kMount},
      {"a FAT too small for the clusters", false, [&](MemDisk& d) { Put16(boot(d) + 22, 2); }, kMount},
      {"FAT12 by its 16-bit total", false, [&](MemDisk& d) { Put16(boot(d) + 19, 8000); }, kMount},
      {"CHS start off its LBA", false, [](MemDisk& d) { Put32(d.Sector(0) + 0x1BE + 8, d.volume + 1); }, kMount},
      {"entry 2 followed though not extended", false,
       [](MemDisk& d) {
         d.partition = 1;
         // Entry 2 becomes a copy of entry 1, consistent in itself, so only its type speaks
         // against following it.
         std::memcpy(d.Sector(0) + 0x1CE, d.Sector(0) + 0x1BE, 16);
       },
       kMount},
      {"an EBR chain that loops", true,
       [](MemDisk& d) {
         d.partition = 3;
         // The first EBR's entry 2 points back at the first EBR.
         uint8_t* e2 = d.Sector(d.ebr) + 0x1CE;
         e2[4] = 5;
         // CHS has to agree with the LBA below, or the link would be refused for that mismatch and
         // the loop never tried.
         std::memcpy(e2 + 1, d.Sector(0) + 0x1BE + 1, 3);  // CHS of the extended partition's start
         // Links count from the start of the extended partition, so 0 is the first EBR itself.
         Put32(e2 + 8, 0);
       },
       kMount},
      {"a chain that ends early", true, [](MemDisk& d) { d.partition = 5; }, kMount},
      {"a logical drive's CHS off its LBA", true,
       [](MemDisk& d) { Put32(d.Sector(d.volume - 63) + 0x1BE + 8, 62); }, kMount},
      {"chain entry 0", false, [&](MemDisk& d) { entry(d, 12, 0); }, kExtents},
      {"chain entry FFF7h", false, [&](MemDisk& d) { entry(d, 12, 0xFFF7); }, kExtents},
      {"chain entry past the last cluster", false, [&](MemDisk& d) { entry(d, 12, 0xFFF0); }, kExtents},
      {"a chain that loops", false, [&](MemDisk& d) { entry(d, 39, 10); }, kExtents},
      {"a directory without an end", false, [&](MemDisk& d) {
         // Every one-cluster chain (SUB's among them) points at itself.
         for (uint32_t c = 2; c < 100; ++c)
           if (Get16(d.FatEntry(c)) == 0xFFFF && c != 19 && c != 39 && c != 53) entry(d, c, uint16_t(c));
       }, kFile, "D:\\SUB\\NOPE.BIN"},
      {"a name longer than 8.3", false, [](MemDisk&) {}, kFile, "D:\\LONGERNAME.BIN"},
      {"an extension longer than 3", false, [](MemDisk&) {}, kFile, "D:\\FILE.BINX"},
      {"a missing file", false, [](MemDisk&) {}, kFile, "D:\\MISSING.BIN"},
      {"a directory entry pointing at cluster 1", false,
       [](MemDisk& d) {
         // One 512-byte sector holds 16 directory entries of 32 bytes; the start cluster is at
         // offset 26, and 1 is below the first data cluster.
         uint8_t* root = d.Sector(d.volume + d.root);
         for (int i = 0; i < 16; ++i)
           if (std::memcmp(root + 32 * i, "SUB        ", 11) == 0) Put16(root + 32 * i + 26, 1);
       },
       kInner},
  };
  for (const Case& c : cases) {
    // A fresh disk for each case keeps damage from adding up.
    MemDisk d = MemDiskMake(c.extended);
    c.damage(d);
    Outcome o = Map(d, &mv_, c.path);
    EXPECT_LE(o.reads, kFewReads) << c.what;
    switch (c.fails) {
      case kMount: EXPECT_EQ(o.mount, -1) << c.what; break;
      case kFile: EXPECT_EQ(o.file, -1) << c.what; break;
      case kExtents:
        // Without this check a file that was not found would also leave extents at -1 and pass.
        EXPECT_GE(o.file, 0) << c.what;
        EXPECT_EQ(o.extents, -1) << c.what;
        break;
      case kInner:
        EXPECT_EQ(o.mount, 0) << c.what;
        EXPECT_EQ(o.inner, -1) << c.what;
        break;
    }
  }
}

}  // namespace
