// The nkdisk tool, as test fixtures and people use it.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/disk/disk_tools.h"

namespace {

// Puts the path of the built tool in front of the arguments and returns what RunTool returns, 0
// meaning success. The output pointer may be left null.
int Nkdisk(const std::vector<std::string>& args, std::string* out = nullptr) {
  std::vector<std::string> argv = {BuildBin("nkdisk")};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunTool(argv, out);
}

// Lays out one primary, an extended partition and two logical drives, then follows one file
// through the tool's commands and finally through mtools, which shares no code with nkdisk.
TEST(NkdiskTest, BuildsAPartitionedDiskAndMovesFiles) {
  ScratchDir dir;
  std::string img = dir.Path("d.img"), out;
  ASSERT_EQ(Nkdisk({"create", img, "120/16/63", "6:20M", "5:0", "L6:10M", "L0E:8M"}, &out), 0) << out;
  // The number after the colon picks the partition. Logical drives start at 5, and the extended
  // partition, number 2, holds no file system of its own and is not formatted.
  for (const char* p : {":1", ":5", ":6"}) ASSERT_EQ(Nkdisk({"format", img + p, "--cluster", "4"}, &out), 0) << out;
  WriteFile(dir.Path("a.bin"), PatternBytes(1, 70000));
  ASSERT_EQ(Nkdisk({"mkdir", img + ":6", "\\JOB"}, &out), 0) << out;
  // The 70000 bytes need 35 clusters of 2048 bytes, and the two ranges supply exactly 11 + 24 =
  // 35.
  ASSERT_EQ(Nkdisk({"put", img + ":6", dir.Path("a.bin"), "\\JOB\\A.QVF", "--clusters", "10-20,40-63"}, &out), 0)
      << out;
  ASSERT_EQ(Nkdisk({"put", img + ":1", dir.Path("a.bin"), "PLAIN.BIN"}, &out), 0) << out;
  // The lower-case path must find the file stored under upper-case names.
  ASSERT_EQ(Nkdisk({"get", img + ":6", "\\job\\a.qvf", dir.Path("b.bin")}, &out), 0) << out;
  EXPECT_EQ(ReadFile(dir.Path("b.bin")), PatternBytes(1, 70000));
  ASSERT_EQ(Nkdisk({"extents", img + ":6", "\\JOB\\A.QVF"}, &out), 0);
  // Two runs of 11 and 24 clusters of 4 sectors.
  EXPECT_NE(out.find(" 44\n"), std::string::npos) << out;
  // The space before and the line end after the number make it match a whole last column, so 196
  // would not pass for 96.
  EXPECT_NE(out.find(" 96\n"), std::string::npos) << out;
  ASSERT_EQ(Nkdisk({"ls", img + ":1"}, &out), 0);
  EXPECT_NE(out.find("PLAIN.BIN"), std::string::npos) << out;
  ASSERT_EQ(Nkdisk({"info", img}, &out), 0);
  EXPECT_NE(out.find("partition 6 type 0E"), std::string::npos) << out;
  // mtools reads the logical drive at the offset nkdisk reports.
  PartitionInfo p;
  DiskImage di;
  // The image is only read here, so it is opened with false; the partition tests pass true where
  // they write.
  ASSERT_EQ(DiskImageOpen(img, DiskGeometry{120, 16, 63, 512}, false, &di), 0);
  ASSERT_EQ(PartitionFind(di, 6, &p), 0);
  ASSERT_EQ(RunTool({"mcopy", "-n", "-i", MtoolsImage(img, p, 512), "::/JOB/A.QVF", dir.Path("c.bin")}, &out), 0)
      << out;
  EXPECT_EQ(ReadFile(dir.Path("c.bin")), PatternBytes(1, 70000));
  std::string report;
  EXPECT_TRUE(FsckClean(img, p, 512, &report)) << report;
}

// Partition number 0 stands for the whole disk. The put command names the image without any number
// and must reach the same volume.
TEST(NkdiskTest, AVolumeOverTheWholeDisk) {
  ScratchDir dir;
  std::string img = dir.Path("u.img"), out;
  ASSERT_EQ(Nkdisk({"create", img, "40/16/63"}, &out), 0) << out;
  ASSERT_EQ(Nkdisk({"format", img + ":0"}, &out), 0) << out;
  WriteFile(dir.Path("a"), PatternBytes(3, 1234));
  ASSERT_EQ(Nkdisk({"put", img, dir.Path("a"), "\\A.BIN"}, &out), 0) << out;
  // No partition table: the boot sector is sector 0, and its partition
  // type byte of entry 1 reads as 0.
  std::vector<uint8_t> bytes = ReadFile(img);
  EXPECT_EQ(bytes[0x1C2], 0);
  EXPECT_EQ(bytes[510], 0x55);
  // The volume starts at byte 0 of the file, so mtools gets the plain image name with no partition
  // offset.
  ASSERT_EQ(RunTool({"mcopy", "-n", "-i", img, "::/A.BIN", dir.Path("b")}, &out), 0) << out;
  EXPECT_EQ(ReadFile(dir.Path("b")), PatternBytes(3, 1234));
  ASSERT_EQ(RunTool({"fsck.fat", "-n", img}, &out), 0) << out;
}

// nkdisk records the geometry with the images it makes, so that a later
// command knows the sector size without --geometry; an image made
// otherwise is formatted only when --geometry gives it.
TEST(NkdiskTest, TheSectorSizeComesWithTheImage) {
  // The geometry text is used twice: it goes to the create command, and the info command must
  // print it back unchanged.
  struct Case {
    const char* what;
    const char* geometry;
    const char* partition;  // "" for a volume over the whole disk
    uint16_t sector;
  } cases[] = {
      {"whole disk, 1024-byte sectors", "20/16/63/1024", "", 1024},
      {"partition, 1024-byte sectors", "40/16/63/1024", "6:10M", 1024},
      {"partition, 512-byte sectors", "40/16/63", "6:10M", 512},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    std::string img = dir.Path("d.img"), out;
    std::vector<std::string> create = {"create", img, c.geometry};
    if (*c.partition) create.push_back(c.partition);
    ASSERT_EQ(Nkdisk(create, &out), 0) << out;
    PartitionInfo p;
    // The start and length come from the line that create prints. The type is read but not stored,
    // and sscanf does not count it, so two conversions are expected.
    if (*c.partition) {
      ASSERT_EQ(std::sscanf(out.c_str(), "type %*x first %u count %u", &p.first, &p.count), 2) << out;
    } else {
      // Without a partition the volume covers the whole file: 20/16/63 gives 20160 sectors of 1024
      // bytes.
      p.count = uint32_t(ReadFile(img).size() / c.sector);
    }
    std::string target = img + (*c.partition ? ":1" : ":0");
    ASSERT_EQ(Nkdisk({"format", target}, &out), 0) << out;
    std::vector<uint8_t> bytes = ReadFile(img);
    // The start is counted in the disk's own sectors, so a partition at sector 63 begins at byte
    // 64512 with 1024-byte sectors and at 32256 with 512-byte ones.
    const size_t boot = size_t(p.first) * c.sector;
    ASSERT_GT(bytes.size(), boot + 512);
    EXPECT_EQ(bytes[boot + 510], 0x55);
    // The sector size is stored low byte first: 1024 is the bytes 00h 04h, and 4 shifted by 8
    // gives it back.
    EXPECT_EQ(bytes[boot + 11] | bytes[boot + 12] << 8, c.sector);
    WriteFile(dir.Path("a"), PatternBytes(5, 40000));
    ASSERT_EQ(Nkdisk({"put", target, dir.Path("a"), "\\A.BIN"}, &out), 0) << out;
    ASSERT_EQ(Nkdisk({"get", target, "\\A.BIN", dir.Path("b")}, &out), 0) << out;
    EXPECT_EQ(ReadFile(dir.Path("b")), PatternBytes(5, 40000));
    ASSERT_EQ(Nkdisk({"info", img}, &out), 0);
    EXPECT_NE(out.find(std::string("geometry ") + c.geometry), std::string::npos) << out;
    std::string report;
    EXPECT_TRUE(FsckClean(img, p, c.sector, &report)) << report;
  }
  // A file of the size of a 1024-byte disk, made by another tool: nkdisk
  // cannot tell its sector size, so format wants --geometry.
  ScratchDir dir;
  std::string img = dir.Path("plain.img"), out;
  // The size alone is ambiguous: 20643840 bytes are 20/16/63 with 1024-byte sectors, but just as
  // well 40/16/63 with 512-byte ones.
  WriteFile(img, std::vector<uint8_t>(size_t(20) * 16 * 63 * 1024, 0));
  EXPECT_NE(Nkdisk({"format", img + ":0"}, &out), 0);
  EXPECT_NE(out.find("--geometry"), std::string::npos) << out;
  ASSERT_EQ(Nkdisk({"format", img + ":0", "--geometry", "20/16/63/1024"}, &out), 0) << out;
  std::vector<uint8_t> bytes = ReadFile(img);
  EXPECT_EQ(bytes[11] | bytes[12] << 8, 1024);
  ASSERT_EQ(RunTool({"fsck.fat", "-n", img}, &out), 0) << out;
}

// The disk is valid and formatted first, so that the requests aimed at it fail for their own
// reason and not for want of a volume.
TEST(NkdiskTest, BadRequestsFailWithAMessage) {
  ScratchDir dir;
  std::string img = dir.Path("d.img"), out;
  ASSERT_EQ(Nkdisk({"create", img, "40/16/63", "6:10M"}, &out), 0) << out;
  ASSERT_EQ(Nkdisk({"format", img + ":1"}, &out), 0) << out;
  // Among the limits tried are the 1024 cylinders of a geometry, a partition of 100 MB on a disk
  // of about 20 MB, a cluster size that is not a power of two, and a file as large as the disk
  // squeezed into two clusters.
  const std::vector<std::string> bad[] = {
      {"create", dir.Path("x.img"), "2000/16/63"},
      {"create", dir.Path("x.img"), "40/16/63", "6:100M"},
      {"create", dir.Path("x.img"), "40/16/63", "zz:1M"},
      {"format", img + ":3"},
      {"format", img + ":1", "--cluster", "3"},
      {"get", img + ":1", "\\MISSING", dir.Path("o")},
      {"put", img + ":1", dir.Path("no-such-host-file"), "\\A"},
      {"put", img + ":1", img, "\\A", "--clusters", "1-2"},
      {"ls", dir.Path("missing.img")},
      {"frobnicate", img},
  };
  for (const auto& args : bad) {
    std::string joined;
    for (const auto& a : args) joined += a + " ";
    EXPECT_NE(Nkdisk(args, &out), 0) << joined;
    EXPECT_FALSE(out.empty()) << joined;
  }
}

}  // namespace
