// FAT16 volumes: formatting, refusal of FAT12, file and directory
// procedures, explicit cluster placement, and the outside references
// (fsck.fat must find the volume clean, mtools must agree both ways).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include "platform/disk/fat16.h"
#include "tests/disk/disk_tools.h"

namespace {

const uint16_t kTime = FatDosTime(10, 30, 0);
const uint16_t kDate = FatDosDate(1996, 5, 17);

void PutFile(FatVolume* vol, const std::string& path, const std::vector<uint8_t>& data) {
  FatFile f;
  ASSERT_EQ(FatCreate(vol, path, 0, kTime, kDate, false, &f), 0) << path;
  uint32_t done = 0;
  ASSERT_EQ(FatWrite(vol, &f, 0, data.data(), uint32_t(data.size()), &done), 0) << path;
  ASSERT_EQ(done, data.size()) << path;
}

std::vector<uint8_t> GetFile(FatVolume* vol, const std::string& path) {
  FatFile f;
  EXPECT_EQ(FatOpen(vol, path, &f), 0) << path;
  std::vector<uint8_t> data(f.size);
  uint32_t done = 0;
  EXPECT_EQ(FatRead(vol, &f, 0, data.data(), f.size, &done), 0) << path;
  EXPECT_EQ(done, f.size);
  return data;
}

// The file's bytes read as raw sectors of the disk along its FAT chain.
std::vector<uint8_t> RawRead(TestDisk& d, const std::string& path) {
  FatFile f;
  EXPECT_EQ(FatOpen(&d.vol, path, &f), 0) << path;
  std::vector<uint8_t> out;
  const uint32_t per = d.vol.bps / d.geo.sector_size;
  for (uint16_t c : FatChain(&d.vol, f.first)) {
    std::vector<uint8_t> block(FatClusterBytes(&d.vol));
    uint32_t lba = d.part.first + FatClusterToSector(&d.vol, c) * per;
    EXPECT_EQ(DiskImageRead(d.img, lba, d.vol.spc * per, block.data()), 0);
    out.insert(out.end(), block.begin(), block.end());
  }
  out.resize(f.size);
  return out;
}

TEST(FatFormatTest, VolumesOfEveryClusterSizeAreCleanAndMount) {
  struct Case {
    uint32_t mb;
    uint8_t cluster;        // 0: chosen
    uint16_t sector;
    uint8_t expect_cluster;
  } cases[] = {
      {8, 0, 512, 1}, {40, 0, 512, 2}, {40, 4, 512, 4}, {100, 8, 512, 8},
      {160, 64, 512, 64}, {260, 0, 512, 16}, {20, 2, 1024, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mb) + " MB, cluster " + std::to_string(c.cluster) + ", sector " +
                 std::to_string(c.sector));
    ScratchDir dir;
    TestDisk d;
    MakeFat16Disk(dir.Path("f.img"), c.mb, c.cluster, &d, c.sector);
    EXPECT_EQ(d.vol.spc, c.expect_cluster);
    EXPECT_EQ(d.vol.bps, c.sector);
    EXPECT_GE(d.vol.end_cluster - 2, kFat16MinClusters);
    EXPECT_EQ(FatFreeClusters(&d.vol), d.vol.end_cluster - 2);
    PutFile(&d.vol, "\\A.TXT", PatternBytes(1, 5000));
    std::string report;
    EXPECT_TRUE(FsckClean(d.path, d.part, c.sector, &report)) << report;
    std::string out = dir.Path("a.out"), log;
    ASSERT_EQ(RunTool({"mcopy", "-n", "-i", MtoolsImage(d.path, d.part, c.sector), "::/A.TXT", out}, &log), 0) << log;
    EXPECT_EQ(ReadFile(out), PatternBytes(1, 5000));
  }
}

TEST(FatFormatTest, Fat12VolumesAreRefused) {
  ScratchDir dir;
  DiskGeometry g{40, 16, 63, 512};
  std::string path = dir.Path("f12.img");
  ASSERT_EQ(DiskImageCreate(path, g), 0);
  DiskImage img;
  ASSERT_EQ(DiskImageOpen(path, g, true, &img), 0);
  std::vector<PartitionInfo> made;
  std::string error;
  // About 4000 clusters of 8 sectors: a FAT12 volume.
  ASSERT_EQ(PartitionWriteTable(img, {{kPartFat12, 32000, false}}, &made, &error), 0);
  FatFormatOptions opt;
  opt.fat12 = true;
  opt.sectors_per_cluster = 8;
  ASSERT_EQ(FatFormat(img, made[0], opt, &error), 0) << error;
  std::string report;
  EXPECT_TRUE(FsckClean(path, made[0], 512, &report)) << report;
  FatVolume vol;
  EXPECT_NE(FatMount(&img, made[0], &vol, &error), 0);
  EXPECT_NE(error.find("FAT12"), std::string::npos) << error;
  // Asking for FAT16 with clusters so large that fewer than 4085 remain
  // is refused at format time.
  FatFormatOptions big;
  big.sectors_per_cluster = 16;
  EXPECT_NE(FatFormat(img, made[0], big, &error), 0);
}

TEST(FatFormatTest, GarbageIsNotMounted) {
  ScratchDir dir;
  TestDisk d;
  MakeFat16Disk(dir.Path("g.img"), 8, 0, &d);
  std::vector<uint8_t> junk = PatternBytes(9, 512);
  ASSERT_EQ(DiskImageWrite(d.img, d.part.first, 1, junk.data()), 0);
  FatVolume vol;
  std::string error;
  EXPECT_NE(FatMount(&d.img, d.part, &vol, &error), 0);
}

TEST(FatFilesTest, MtoolsReadsWhatWeWrite) {
  ScratchDir dir;
  TestDisk d;
  MakeFat16Disk(dir.Path("w.img"), 40, 4, &d);
  std::map<std::string, std::vector<uint8_t>> files = {
      {"\\EMPTY.DAT", {}},
      {"\\ONE.BIN", PatternBytes(2, 2048)},  // exactly one cluster
      {"\\JOB\\REEL001.QVF", PatternBytes(3, 300000)},
      {"\\JOB\\SUB\\X", PatternBytes(4, 77)},
  };
  ASSERT_EQ(FatMkdir(&d.vol, "\\JOB", kTime, kDate), 0);
  ASSERT_EQ(FatMkdir(&d.vol, "\\JOB\\SUB", kTime, kDate), 0);
  for (auto& [path, data] : files) PutFile(&d.vol, path, data);
  // A fragmented file with its header straddling two runs.
  std::vector<uint16_t> clusters;
  for (uint16_t c = 500; c < 502; ++c) clusters.push_back(c);
  for (uint16_t c = 900; c < 950; ++c) clusters.push_back(c);
  std::vector<uint8_t> frag = PatternBytes(5, 52 * 2048 - 100);
  std::string error;
  ASSERT_EQ(FatPlaceFile(&d.vol, "\\JOB\\FRAG.QVF", frag, clusters, &error), 0) << error;
  files["\\JOB\\FRAG.QVF"] = frag;
  std::string img = MtoolsImage(d.path, d.part, 512);
  for (auto& [path, data] : files) {
    std::string mpath = "::" + path;
    for (char& ch : mpath)
      if (ch == '\\') ch = '/';
    std::string out = dir.Path("out.bin"), log;
    ASSERT_EQ(RunTool({"mcopy", "-n", "-i", img, mpath, out}, &log), 0) << path << log;
    EXPECT_EQ(ReadFile(out), data) << path;
  }
  std::string report;
  EXPECT_TRUE(FsckClean(d.path, d.part, 512, &report)) << report;
}

TEST(FatFilesTest, WeReadWhatMtoolsWrites) {
  ScratchDir dir;
  TestDisk d;
  MakeFat16Disk(dir.Path("m.img"), 40, 2, &d);
  std::string img = MtoolsImage(d.path, d.part, 512);
  std::string log;
  ASSERT_EQ(RunTool({"mmd", "-i", img, "::/MEDIA"}, &log), 0) << log;
  std::map<std::string, std::vector<uint8_t>> files = {
      {"\\MEDIA\\AUDM001.QVF", PatternBytes(11, 123457)},
      {"\\MEDIA\\SMALL.TXT", PatternBytes(12, 10)},
      {"\\ROOT.BIN", PatternBytes(13, 65536)},
  };
  for (auto& [path, data] : files) {
    std::string host = dir.Path("in.bin");
    WriteFile(host, data);
    std::string mpath = "::" + path;
    for (char& ch : mpath)
      if (ch == '\\') ch = '/';
    ASSERT_EQ(RunTool({"mcopy", "-i", img, host, mpath}, &log), 0) << log;
  }
  // Re-read the FAT: another program wrote the image.
  DiskBumpGeneration();
  for (auto& [path, data] : files) {
    EXPECT_EQ(GetFile(&d.vol, path), data) << path;
    EXPECT_EQ(RawRead(d, path), data) << path;
  }
  FatFind find;
  FatDirEntry e;
  std::vector<std::string> names;
  int rc = FatFindFirst(&d.vol, "\\MEDIA\\*.QVF", 0, &find, &e);
  while (rc == 0) {
    names.push_back(FatName83ToText(e.name));
    rc = FatFindNext(&d.vol, &find, &e);
  }
  EXPECT_EQ(rc, 0x12);
  EXPECT_EQ(names, std::vector<std::string>{"AUDM001.QVF"});
}

std::vector<std::string> Names(FatVolume* vol, const std::string& pattern) {
  std::vector<std::string> out;
  FatFind find;
  FatDirEntry e;
  for (int rc = FatFindFirst(vol, pattern, 0, &find, &e); rc == 0; rc = FatFindNext(vol, &find, &e))
    out.push_back(FatName83ToText(e.name));
  return out;
}

TEST(FatFilesTest, LongNamesOfOtherSystemsGoWithTheirEntries) {
  ScratchDir dir;
  TestDisk d;
  MakeFat16Disk(dir.Path("l.img"), 16, 1, &d);
  std::string img = MtoolsImage(d.path, d.part, 512), log;
  // Names that are not 8.3: mtools keeps a long name in front of the entry.
  ASSERT_EQ(RunTool({"mmd", "-i", img, "::/media files"}, &log), 0) << log;
  for (const char* name : {"::/media files/first reel.qvf", "::/media files/second reel.qvf",
                           "::/a long note.txt", "::/keep this one.txt"}) {
    WriteFile(dir.Path("in"), PatternBytes(7, 3000));
    ASSERT_EQ(RunTool({"mcopy", "-i", img, dir.Path("in"), name}, &log), 0) << log;
  }
  DiskBumpGeneration();
  std::string media;
  FatFind find;
  FatDirEntry e;
  for (int rc = FatFindFirst(&d.vol, "\\*.*", kAttrDirectory, &find, &e); rc == 0; rc = FatFindNext(&d.vol, &find, &e))
    if (e.attr & kAttrDirectory) media = "\\" + FatName83ToText(e.name);
  ASSERT_FALSE(media.empty());
  std::vector<std::string> reels = Names(&d.vol, media + "\\*.QVF");
  ASSERT_EQ(reels.size(), 2u);
  std::vector<std::string> texts = Names(&d.vol, "\\*.TXT");
  ASSERT_EQ(texts.size(), 2u);
  ASSERT_EQ(FatRename(&d.vol, media + "\\" + reels[0], media + "\\R1.QVF"), 0);
  ASSERT_EQ(FatRename(&d.vol, media + "\\" + reels[1], "\\R2.QVF"), 0);
  ASSERT_EQ(FatDelete(&d.vol, "\\" + texts[0]), 0);
  std::string report;
  EXPECT_TRUE(FsckClean(d.path, d.part, 512, &report)) << report;
  ASSERT_EQ(FatDelete(&d.vol, "\\R2.QVF"), 0);
  ASSERT_EQ(FatDelete(&d.vol, media + "\\R1.QVF"), 0);
  ASSERT_EQ(FatRmdir(&d.vol, media), 0);
  EXPECT_TRUE(FsckClean(d.path, d.part, 512, &report)) << report;
  ASSERT_EQ(RunTool({"mdir", "-i", img, "::/"}, &log), 0) << log;
  EXPECT_NE(log.find("keep this one.txt"), std::string::npos) << log;
  EXPECT_EQ(log.find("media files"), std::string::npos) << log;
}

TEST(FatFilesTest, HeavyChangeSequenceLeavesACleanVolume) {
  ScratchDir dir;
  TestDisk d;
  MakeFat16Disk(dir.Path("h.img"), 16, 1, &d);
  std::map<std::string, std::vector<uint8_t>> model;
  ASSERT_EQ(FatMkdir(&d.vol, "\\A", kTime, kDate), 0);
  ASSERT_EQ(FatMkdir(&d.vol, "\\A\\B", kTime, kDate), 0);
  ASSERT_EQ(FatMkdir(&d.vol, "\\C", kTime, kDate), 0);
  // Enough entries to grow \A past one cluster of directory entries.
  for (int i = 0; i < 60; ++i) {
    std::string name = "\\A\\F" + std::to_string(i) + ".DAT";
    std::vector<uint8_t> data = PatternBytes(100 + i, size_t(i) * 397 % 9000);
    PutFile(&d.vol, name, data);
    model[name] = data;
  }
  for (int i = 0; i < 60; i += 3) {
    std::string name = "\\A\\F" + std::to_string(i) + ".DAT";
    ASSERT_EQ(FatDelete(&d.vol, name), 0);
    model.erase(name);
  }
  for (int i = 1; i < 60; i += 6) {
    std::string from = "\\A\\F" + std::to_string(i) + ".DAT";
    std::string to = "\\C\\G" + std::to_string(i) + ".DAT";
    ASSERT_EQ(FatRename(&d.vol, from, to), 0);
    model[to] = model[from];
    model.erase(from);
  }
  // Appends and overwrites in pieces, truncations and growth with a gap.
  for (int i = 2; i < 60; i += 6) {
    std::string name = "\\A\\F" + std::to_string(i) + ".DAT";
    FatFile f;
    ASSERT_EQ(FatOpen(&d.vol, name, &f), 0);
    std::vector<uint8_t>& m = model[name];
    std::vector<uint8_t> more = PatternBytes(900 + i, 1500);
    uint32_t done;
    ASSERT_EQ(FatWrite(&d.vol, &f, uint32_t(m.size()), more.data(), 1500, &done), 0);
    m.insert(m.end(), more.begin(), more.end());
    ASSERT_EQ(FatWrite(&d.vol, &f, 10, more.data(), 100, &done), 0);
    std::copy(more.begin(), more.begin() + 100, m.begin() + 10);
    if (i % 4 == 0) {
      ASSERT_EQ(FatTruncate(&d.vol, &f, 700), 0);
      m.resize(700);
    } else {
      ASSERT_EQ(FatWrite(&d.vol, &f, uint32_t(m.size()) + 3000, more.data(), 50, &done), 0);
      m.resize(m.size() + 3000, 0);
      m.insert(m.end(), more.begin(), more.begin() + 50);
    }
  }
  // Move a directory under another and rename the file in it.
  ASSERT_EQ(FatRename(&d.vol, "\\A\\B", "\\C\\B2"), 0);
  PutFile(&d.vol, "\\C\\B2\\IN.TXT", PatternBytes(7, 333));
  model["\\C\\B2\\IN.TXT"] = PatternBytes(7, 333);
  EXPECT_EQ(FatRename(&d.vol, "\\C", "\\C\\B2\\LOOP"), 5);
  EXPECT_EQ(FatRmdir(&d.vol, "\\C\\B2"), 5);  // not empty
  ASSERT_EQ(FatMkdir(&d.vol, "\\GONE", kTime, kDate), 0);
  ASSERT_EQ(FatRmdir(&d.vol, "\\GONE"), 0);
  EXPECT_EQ(FatIsDirectory(&d.vol, "\\GONE"), 3);
  EXPECT_EQ(FatIsDirectory(&d.vol, "\\C\\B2\\.."), 0);

  for (auto& [path, data] : model) EXPECT_EQ(GetFile(&d.vol, path), data) << path;
  std::string report;
  EXPECT_TRUE(FsckClean(d.path, d.part, 512, &report)) << report;
  // mtools sees the same tree.
  std::string log;
  ASSERT_EQ(RunTool({"mcopy", "-n", "-i", MtoolsImage(d.path, d.part, 512), "::/C/B2/IN.TXT", dir.Path("in")},
                    &log),
            0)
      << log;
  EXPECT_EQ(ReadFile(dir.Path("in")), model["\\C\\B2\\IN.TXT"]);
}

TEST(FatFilesTest, ErrorsOfTheFileProcedures) {
  ScratchDir dir;
  TestDisk d;
  MakeFat16Disk(dir.Path("e.img"), 8, 0, &d);
  ASSERT_EQ(FatMkdir(&d.vol, "\\DIR", kTime, kDate), 0);
  PutFile(&d.vol, "\\DIR\\RO.TXT", PatternBytes(1, 10));
  ASSERT_EQ(FatSetAttr(&d.vol, "\\DIR\\RO.TXT", kAttrReadOnly), 0);
  FatFile f;
  struct Case {
    const char* what;
    int got;
    int want;
  } cases[] = {
      {"open missing", FatOpen(&d.vol, "\\NOPE.TXT", &f), 2},
      {"open in missing dir", FatOpen(&d.vol, "\\NODIR\\A.TXT", &f), 3},
      {"open a directory", FatOpen(&d.vol, "\\DIR", &f), 5},
      {"create over a directory", FatCreate(&d.vol, "\\DIR", 0, 0, 0, false, &f), 5},
      {"create over read-only", FatCreate(&d.vol, "\\DIR\\RO.TXT", 0, 0, 0, false, &f), 5},
      {"create new over existing", FatCreate(&d.vol, "\\DIR\\RO.TXT", 0, 0, 0, true, &f), 0x50},
      {"name too long", FatCreate(&d.vol, "\\TOOLONGNAME.TXT", 0, 0, 0, false, &f), 3},
      {"delete read-only", FatDelete(&d.vol, "\\DIR\\RO.TXT"), 5},
      {"delete a directory", FatDelete(&d.vol, "\\DIR"), 5},
      {"delete missing", FatDelete(&d.vol, "\\DIR\\NO.TXT"), 2},
      {"rename onto existing", FatRename(&d.vol, "\\DIR", "\\DIR\\RO.TXT"), 5},
      {"rename missing", FatRename(&d.vol, "\\X", "\\Y"), 2},
      {"mkdir existing", FatMkdir(&d.vol, "\\DIR", 0, 0), 5},
      {"rmdir the root", FatRmdir(&d.vol, "\\"), 5},
      {"rmdir a file", FatRmdir(&d.vol, "\\DIR\\RO.TXT"), 5},
      {"find in missing dir", FatFindFirst(&d.vol, "\\NO\\*.*", 0, nullptr, nullptr), 3},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  // Root directory full: 512 entries.
  int rc = 0, made = 0;
  for (int i = 0; i < 600 && rc == 0; ++i) {
    rc = FatCreate(&d.vol, "\\R" + std::to_string(i), 0, 0, 0, false, &f);
    if (rc == 0) ++made;
  }
  EXPECT_EQ(rc, 5);
  EXPECT_EQ(made, 511);  // one entry is \DIR
}

TEST(FatFilesTest, DiskFullGivesAShortWriteAndACleanVolume) {
  ScratchDir dir;
  TestDisk d;
  MakeFat16Disk(dir.Path("full.img"), 8, 0, &d);
  uint32_t capacity = FatFreeClusters(&d.vol) * FatClusterBytes(&d.vol);
  std::vector<uint8_t> big = PatternBytes(3, capacity + 5000);
  FatFile f;
  ASSERT_EQ(FatCreate(&d.vol, "\\BIG", 0, kTime, kDate, false, &f), 0);
  uint32_t done = 0;
  ASSERT_EQ(FatWrite(&d.vol, &f, 0, big.data(), uint32_t(big.size()), &done), 0);
  EXPECT_EQ(done, capacity);
  EXPECT_EQ(FatFreeClusters(&d.vol), 0u);
  FatFile g;
  ASSERT_EQ(FatCreate(&d.vol, "\\MORE", 0, kTime, kDate, false, &g), 0);
  ASSERT_EQ(FatWrite(&d.vol, &g, 0, big.data(), 10, &done), 0);
  EXPECT_EQ(done, 0u);
  std::string report;
  EXPECT_TRUE(FsckClean(d.path, d.part, 512, &report)) << report;
  ASSERT_EQ(FatDelete(&d.vol, "\\BIG"), 0);
  EXPECT_EQ(FatFreeClusters(&d.vol) * FatClusterBytes(&d.vol), capacity);
}

// A write that grows a file by many clusters changes the FAT in one go:
// each FAT sector it touches once in each copy (the new clusters' sectors,
// then the sector that links them); a freed chain goes the same way.
TEST(FatFilesTest, ChainsGrowAndShrinkAFatSectorAtATime) {
  ScratchDir dir;
  TestDisk d;
  MakeFat16Disk(dir.Path("w.img"), 16, 1, &d);  // 512-byte clusters, 256 entries a FAT sector
  PutFile(&d.vol, "\\SMALL.DAT", PatternBytes(1, 100));
  FatFile f;
  ASSERT_EQ(FatCreate(&d.vol, "\\BIG.DAT", 0, kTime, kDate, false, &f), 0);
  std::vector<uint8_t> data = PatternBytes(2, 600 * 512);
  struct Step {
    const char* what;
    uint32_t pos, count;
    uint64_t most_writes;
  } steps[] = {
      // Clusters 3-302 lie in FAT sectors 0 and 1: 2 sectors x 2 copies,
      // the first cluster into the entry, one run of data, the size.
      {"a new file of 300 clusters", 0, 300 * 512, 2 * 2 + 1 + 1 + 1},
      // Clusters 303-602: sector 2, then sector 1 with the link, in each
      // copy; data; size.
      {"growing it by 300 more", 300 * 512, 300 * 512, 2 * 2 + 1 + 1},
  };
  for (const Step& st : steps) {
    uint64_t before = DiskWriteGeneration();
    uint32_t done = 0;
    ASSERT_EQ(FatWrite(&d.vol, &f, st.pos, data.data() + st.pos, st.count, &done), 0) << st.what;
    EXPECT_EQ(done, st.count) << st.what;
    EXPECT_LE(DiskWriteGeneration() - before, st.most_writes) << st.what;
  }
  EXPECT_EQ(GetFile(&d.vol, "\\BIG.DAT"), data);
  EXPECT_EQ(FatExtents(&d.vol, f.first).size(), 1u);
  std::string report;
  EXPECT_TRUE(FsckClean(d.path, d.part, 512, &report)) << report;
  // The entry goes first, then the chain's three FAT sectors in each copy.
  uint64_t before = DiskWriteGeneration();
  ASSERT_EQ(FatDelete(&d.vol, "\\BIG.DAT"), 0);
  EXPECT_LE(DiskWriteGeneration() - before, 1u + 3 * 2);
  EXPECT_TRUE(FsckClean(d.path, d.part, 512, &report)) << report;
  EXPECT_EQ(FatFreeClusters(&d.vol), d.vol.end_cluster - 2 - 1);
}

TEST(FatPlacementTest, ExplicitClustersGiveTheExtentsAsked) {
  ScratchDir dir;
  TestDisk d;
  MakeFat16Disk(dir.Path("p.img"), 40, 4, &d);  // 2 KB clusters
  std::vector<uint16_t> clusters = {100, 101, 102, 300, 301, 50};
  std::vector<uint8_t> data = PatternBytes(8, 6 * 2048 - 7);
  std::string error;
  ASSERT_EQ(FatPlaceFile(&d.vol, "\\P.QVF", data, clusters, &error), 0) << error;
  FatFile f;
  ASSERT_EQ(FatOpen(&d.vol, "\\P.QVF", &f), 0);
  EXPECT_EQ(FatChain(&d.vol, f.first), clusters);
  std::vector<FatExtent> x = FatExtents(&d.vol, f.first);
  ASSERT_EQ(x.size(), 3u);
  EXPECT_EQ(x[0].first, FatClusterToSector(&d.vol, 100));
  EXPECT_EQ(x[0].count, 12u);
  EXPECT_EQ(x[1].count, 8u);
  EXPECT_EQ(x[2].first, FatClusterToSector(&d.vol, 50));
  EXPECT_EQ(RawRead(d, "\\P.QVF"), data);
  // Used clusters, a wrong count, and duplicates are refused.
  EXPECT_NE(FatPlaceFile(&d.vol, "\\Q", PatternBytes(1, 100), {101}, &error), 0);
  EXPECT_NE(FatPlaceFile(&d.vol, "\\Q", PatternBytes(1, 5000), {400}, &error), 0);
  EXPECT_NE(FatPlaceFile(&d.vol, "\\Q", PatternBytes(1, 5000), {400, 401, 400}, &error), 0);
  std::string report;
  EXPECT_TRUE(FsckClean(d.path, d.part, 512, &report)) << report;
}

}  // namespace

namespace {

// The victim's bytes after a repair: the files that hold them whole, among
// its two names and the chains fsck.fat salvaged into the root.
std::vector<std::string> Holders(FatVolume* vol, const std::vector<uint8_t>& data) {
  std::vector<std::string> out;
  for (const char* name : {"\\VICTIM.DAT", "\\KEEP\\MOVED.DAT"}) {
    FatFile f;
    if (FatOpen(vol, name, &f) == 0 && GetFile(vol, name) == data) out.push_back(name);
  }
  FatFind find;
  FatDirEntry e;
  for (int rc = FatFindFirst(vol, "\\FSCK*.REC", 0, &find, &e); rc == 0; rc = FatFindNext(vol, &find, &e)) {
    std::string name = "\\" + FatName83ToText(e.name);
    std::vector<uint8_t> got = GetFile(vol, name);
    if (got.size() >= data.size() && std::equal(data.begin(), data.end(), got.begin())) out.push_back(name);
  }
  return out;
}

// Runs `work` on the volume of `d` (restored from `base`) in a child that
// is killed at its `crash_at`-th disk write; the child's exit status:
// kDiskCrashExit when it was killed, else what `work` returned.
template <class Work>
int RunKilled(TestDisk& d, const std::string& base, uint64_t crash_at, Work work) {
  WriteFile(d.path, ReadFile(base));
  DiskBumpGeneration();
  pid_t pid = fork();
  if (pid == 0) {
    FatVolume vol;
    std::string error;
    if (FatMount(&d.img, d.part, &vol, &error) != 0) _exit(1);
    DiskImageCrashAfterWrites(crash_at);
    _exit(work(&vol));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The volume as fsck.fat -a repairs it (and then finds it clean), mounted.
void RepairAndMount(TestDisk& d, ScratchDir& dir, FatVolume* vol) {
  std::string part = dir.Path("part.img"), log;
  ExtractPartition(d.path, d.part, 512, part);
  int rc = RunTool({"fsck.fat", "-a", "-w", part}, &log);
  EXPECT_TRUE(rc == 0 || rc == 1) << log;
  ASSERT_EQ(RunTool({"fsck.fat", "-n", part}, &log), 0) << log;
  StorePartition(d.path, d.part, 512, part);
  DiskBumpGeneration();
  std::string error;
  ASSERT_EQ(FatMount(&d.img, d.part, vol, &error), 0) << error;
}

// A program killed between any two writes of a call leaves a volume that
// fsck.fat repairs without losing a file that was complete before; a file
// being moved never has two entries on its chain, and its bytes survive
// under one name (or in the chain fsck.fat salvages).
TEST(FatCrashTest, AKilledWriterLeavesARepairableVolume) {
  ScratchDir dir;
  TestDisk d;
  MakeFat16Disk(dir.Path("k.img"), 8, 1, &d);
  ASSERT_EQ(FatMkdir(&d.vol, "\\KEEP", kTime, kDate), 0);
  std::vector<uint8_t> kept = PatternBytes(21, 7000);
  PutFile(&d.vol, "\\KEEP\\DONE.DAT", kept);
  const std::vector<uint8_t> victim = PatternBytes(22, 3000);
  PutFile(&d.vol, "\\VICTIM.DAT", victim);
  std::string base = dir.Path("base.img");
  WriteFile(base, ReadFile(d.path));
  // Every point of the interrupted sequence: growing a file, moving one,
  // truncating, deleting, making a directory. The child names each step on
  // a pipe before it starts: c w r t d m, then e at the end.
  bool finished = false;
  for (uint64_t crash_at = 1; !finished && crash_at < 100; ++crash_at) {
    SCOPED_TRACE("killed at write " + std::to_string(crash_at));
    WriteFile(d.path, ReadFile(base));
    DiskBumpGeneration();
    int steps[2];
    ASSERT_EQ(pipe(steps), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(steps[0]);
      auto step = [&](char c) { (void)!write(steps[1], &c, 1); };
      FatVolume vol;
      std::string error;
      if (FatMount(&d.img, d.part, &vol, &error) != 0) _exit(1);
      DiskImageCrashAfterWrites(crash_at);
      FatFile f;
      step('c');
      FatCreate(&vol, "\\NEW.DAT", 0, kTime, kDate, false, &f);
      std::vector<uint8_t> big = PatternBytes(23, 20000);
      uint32_t done;
      step('w');
      FatWrite(&vol, &f, 0, big.data(), uint32_t(big.size()), &done);
      step('r');
      FatRename(&vol, "\\VICTIM.DAT", "\\KEEP\\MOVED.DAT");
      step('t');
      FatTruncate(&vol, &f, 100);
      step('d');
      FatDelete(&vol, "\\KEEP\\MOVED.DAT");
      step('m');
      FatMkdir(&vol, "\\LATE", kTime, kDate);
      step('e');
      _exit(0);
    }
    close(steps[1]);
    std::string trail;
    char c;
    while (read(steps[0], &c, 1) == 1) trail += c;
    close(steps[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_TRUE(WEXITSTATUS(status) == kDiskCrashExit || WEXITSTATUS(status) == 0) << WEXITSTATUS(status);
    ASSERT_FALSE(trail.empty());
    const char at = trail.back();
    finished = at == 'e';
    {
      // Before any repair: the moved file is under at most one name.
      DiskBumpGeneration();
      FatVolume vol;
      std::string error;
      ASSERT_EQ(FatMount(&d.img, d.part, &vol, &error), 0) << error;
      FatFile f;
      bool old_name = FatOpen(&vol, "\\VICTIM.DAT", &f) == 0;
      bool new_name = FatOpen(&vol, "\\KEEP\\MOVED.DAT", &f) == 0;
      EXPECT_FALSE(old_name && new_name) << "two entries on one chain, step " << at;
    }
    FatVolume vol;
    RepairAndMount(d, dir, &vol);
    if (HasFatalFailure()) return;
    EXPECT_EQ(GetFile(&vol, "\\KEEP\\DONE.DAT"), kept);
    std::vector<std::string> holders = Holders(&vol, victim);
    if (at == 'c' || at == 'w') {
      EXPECT_EQ(holders, std::vector<std::string>{"\\VICTIM.DAT"}) << "step " << at;
    } else if (at == 'r') {
      EXPECT_EQ(holders.size(), 1u) << "killed while moving";
    } else if (at == 't') {
      EXPECT_EQ(holders, std::vector<std::string>{"\\KEEP\\MOVED.DAT"}) << "step " << at;
    }
  }
  EXPECT_TRUE(finished) << "the sequence never ran to its end";
}

// A replace killed before any of its writes leaves the old file or the new
// one under the name, and a volume fsck.fat repairs: with the two entries
// in one directory sector and in two directories.
TEST(FatCrashTest, AKilledReplaceLeavesTheOldOrTheNewFile) {
  ScratchDir dir;
  TestDisk d;
  MakeFat16Disk(dir.Path("r.img"), 8, 1, &d);
  ASSERT_EQ(FatMkdir(&d.vol, "\\TMP", kTime, kDate), 0);
  const std::vector<uint8_t> old_bytes = PatternBytes(31, 1500), new_bytes = PatternBytes(32, 2500);
  PutFile(&d.vol, "\\LIST.NOS", old_bytes);
  PutFile(&d.vol, "\\LIST.$$$", new_bytes);
  PutFile(&d.vol, "\\TMP\\LIST.$$$", new_bytes);
  std::string base = dir.Path("base.img");
  WriteFile(base, ReadFile(d.path));
  for (const char* from : {"\\LIST.$$$", "\\TMP\\LIST.$$$"}) {
    bool finished = false;
    for (uint64_t crash_at = 1; !finished && crash_at < 200; ++crash_at) {
      SCOPED_TRACE(std::string(from) + " killed at write " + std::to_string(crash_at));
      int rc = RunKilled(d, base, crash_at,
                         [&](FatVolume* vol) { return FatReplace(vol, from, "\\LIST.NOS") == 0 ? 0 : 2; });
      ASSERT_TRUE(rc == kDiskCrashExit || rc == 0) << rc;
      finished = rc == 0;
      FatVolume vol;
      RepairAndMount(d, dir, &vol);
      if (HasFatalFailure()) return;
      std::vector<uint8_t> got = GetFile(&vol, "\\LIST.NOS");
      EXPECT_TRUE(got == old_bytes || got == new_bytes) << got.size() << " bytes";
      if (finished) {
        EXPECT_EQ(got, new_bytes);
        FatLookup l;
        ASSERT_EQ(FatResolve(&vol, from, &l), 0);
        EXPECT_FALSE(l.found);
      }
    }
    EXPECT_TRUE(finished);
  }
}

}  // namespace
