// The nkdisk tool, as test fixtures and people use it.
#include <gtest/gtest.h>

#include "tests/disk/disk_tools.h"

namespace {

int Nkdisk(const std::vector<std::string>& args, std::string* out = nullptr) {
  std::vector<std::string> argv = {BuildBin("nkdisk")};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunTool(argv, out);
}

TEST(NkdiskTest, BuildsAPartitionedDiskAndMovesFiles) {
  ScratchDir dir;
  std::string img = dir.Path("d.img"), out;
  ASSERT_EQ(Nkdisk({"create", img, "120/16/63", "6:20M", "5:0", "L6:10M", "L0E:8M"}, &out), 0) << out;
  for (const char* p : {":1", ":5", ":6"}) ASSERT_EQ(Nkdisk({"format", img + p, "--cluster", "4"}, &out), 0) << out;
  WriteFile(dir.Path("a.bin"), PatternBytes(1, 70000));
  ASSERT_EQ(Nkdisk({"mkdir", img + ":6", "\\JOB"}, &out), 0) << out;
  ASSERT_EQ(Nkdisk({"put", img + ":6", dir.Path("a.bin"), "\\JOB\\A.QVF", "--clusters", "10-20,40-63"}, &out), 0)
      << out;
  ASSERT_EQ(Nkdisk({"put", img + ":1", dir.Path("a.bin"), "PLAIN.BIN"}, &out), 0) << out;
  ASSERT_EQ(Nkdisk({"get", img + ":6", "\\job\\a.qvf", dir.Path("b.bin")}, &out), 0) << out;
  EXPECT_EQ(ReadFile(dir.Path("b.bin")), PatternBytes(1, 70000));
  ASSERT_EQ(Nkdisk({"extents", img + ":6", "\\JOB\\A.QVF"}, &out), 0);
  // Two runs of 11 and 24 clusters of 4 sectors.
  EXPECT_NE(out.find(" 44\n"), std::string::npos) << out;
  EXPECT_NE(out.find(" 96\n"), std::string::npos) << out;
  ASSERT_EQ(Nkdisk({"ls", img + ":1"}, &out), 0);
  EXPECT_NE(out.find("PLAIN.BIN"), std::string::npos) << out;
  ASSERT_EQ(Nkdisk({"info", img}, &out), 0);
  EXPECT_NE(out.find("partition 6 type 0E"), std::string::npos) << out;
  // mtools reads the logical drive at the offset nkdisk reports.
  PartitionInfo p;
  DiskImage di;
  ASSERT_EQ(DiskImageOpen(img, DiskGeometry{120, 16, 63, 512}, false, &di), 0);
  ASSERT_EQ(PartitionFind(di, 6, &p), 0);
  ASSERT_EQ(RunTool({"mcopy", "-n", "-i", MtoolsImage(img, p, 512), "::/JOB/A.QVF", dir.Path("c.bin")}, &out), 0)
      << out;
  EXPECT_EQ(ReadFile(dir.Path("c.bin")), PatternBytes(1, 70000));
  std::string report;
  EXPECT_TRUE(FsckClean(img, p, 512, &report)) << report;
}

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
  ASSERT_EQ(RunTool({"mcopy", "-n", "-i", img, "::/A.BIN", dir.Path("b")}, &out), 0) << out;
  EXPECT_EQ(ReadFile(dir.Path("b")), PatternBytes(3, 1234));
  ASSERT_EQ(RunTool({"fsck.fat", "-n", img}, &out), 0) << out;
}

TEST(NkdiskTest, BadRequestsFailWithAMessage) {
  ScratchDir dir;
  std::string img = dir.Path("d.img"), out;
  ASSERT_EQ(Nkdisk({"create", img, "40/16/63", "6:10M"}, &out), 0) << out;
  ASSERT_EQ(Nkdisk({"format", img + ":1"}, &out), 0) << out;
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
