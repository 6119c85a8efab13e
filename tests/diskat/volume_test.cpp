// FAT16 volumes on an AT-bus machine (D: on an AT drive, E: and F: behind
// two SCSI adapters, 512- and 1024-byte sectors), made and filled by
// nkdisk: nkfiles maps a fragmented file through the AT-bus drivers to the
// extents nkdisk gives (plus the partition start), every extent reads back
// the file's bytes through the disk layer, and what the layer writes there
// is what nkdisk get finds in the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "platform/machine/arena.h"
#include "platform/machine/machine.h"
#include "play/disk_layer.h"
#include "tests/diskat/diskat_machine.h"
#include "tests/drivers/drivers_test_util.h"

namespace {

// A run of consecutive sectors: the first sector and how many follow on from it. Equality lets
// whole lists be compared, so the order of the runs counts as well as their numbers.
struct Extent {
  uint32_t first, count;
  bool operator==(const Extent& o) const { return first == o.first && count == o.count; }
};

// Keeps the lines that begin with two decimal numbers and skips '#' lines and all others. `add`
// shifts each first sector, not the count: with a partition start of 63, "400 16" becomes {463,
// 16}.
std::vector<Extent> ParseExtents(const std::string& text, uint32_t add = 0) {
  std::vector<Extent> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    Extent e{};
    if (line[0] != '#' && std::sscanf(line.c_str(), "%u %u", &e.first, &e.count) == 2)
      out.push_back(Extent{e.first + add, e.count});
  }
  return out;
}

// A failed run is recorded but does not stop the test, and its output is still returned. The
// message prints argv[1], so a subcommand must follow the program's path.
std::string Tool(const std::vector<std::string>& argv) {
  std::string out;
  EXPECT_EQ(RunTool(argv, &out), 0) << argv[1] << ": " << out;
  return out;
}

struct Volume {
  char letter;
  const char* disk;
  const char* geometry;
  const char* hangs;  // [disks] key
  const char* partition;
  char method;
  uint8_t unit;
  uint32_t size;
};
// `unit` repeats the target in `hangs` (scsi2.3 gives 3), and `size` must agree with the geometry,
// where a missing fourth field goes with 512. The test's loops and its `start` array count on
// three entries.
const Volume kVolumes[] = {
    {'D', "disk0", "60/16/63", "at0", "6:20M", 'm', 0, 512},
    {'E', "disk1", "60/16/63/1024", "scsi0.0", "6:20M", 'o', 0, 1024},
    {'F', "disk2", "30/16/63", "scsi2.3", "6:12M", 'q', 3, 512},
};
// Five separate runs of 40 + 1 + 4 + 10 + 10 = 65 clusters. They are out of ascending order (250
// comes after 305), so a mapping that sorted its extents would fail.
constexpr const char* kClusters = "100-139,300,302-305,250-259,400-409";
constexpr uint32_t kClusterCount = 65;

TEST(AtBusVolumes, FilesMapAndReadAndWriteThroughTheDrivers) {
  std::vector<std::pair<std::string, std::string>> disks, drives;
  for (const Volume& v : kVolumes) {
    disks.push_back({v.disk, std::string(v.disk) + ".img, " + v.geometry});
    // The letter + 32 is its lower case, so 'D' gives the key drive_d.
    disks.push_back({v.hangs, v.disk});
    drives.push_back({std::string("drive_") + char(v.letter + 32), std::string("image:") + v.disk + ":1"});
  }
  TestMachine m(DiskIniText(disks, drives), false);
  ScratchDir scratch;
  uint32_t start[3] = {};
  for (int i = 0; i < 3; ++i) {
    const Volume& v = kVolumes[i];
    std::string image = m.Path(std::string(v.disk) + ".img"), target = image + ":1";
    Tool({BuildBin("nkdisk"), "create", image, v.geometry, v.partition});
    Tool({BuildBin("nkdisk"), "format", target, "--cluster", "4"});
    std::string host = scratch.Path("clip.bin");
    // 100 bytes short of 65 full clusters, so the last sector is only partly the file's.
    WriteFile(host, PatternBytes(uint32_t(i), size_t(kClusterCount) * 4 * v.size - 100));
    Tool({BuildBin("nkdisk"), "put", target, host, "\\CLIP.BIN", "--clusters", kClusters});
    std::istringstream info(Tool({BuildBin("nkdisk"), "info", image}));
    for (std::string line; std::getline(info, line);) {
      unsigned type = 0, first = 0, count = 0;
      if (std::sscanf(line.c_str(), "partition 1 type %x first %u count %u", &type, &first, &count) == 3)
        start[i] = first;
    }
    // `start` stays 0 when no line for partition 1 was parsed.
    ASSERT_NE(start[i], 0u) << v.disk;
  }
  ASSERT_EQ(MachineAttach(m.dir(), "TEST"), 0);
  uint32_t buf = TransferBuffer();
  for (int i = 0; i < 3; ++i) {
    const Volume& v = kVolumes[i];
    SCOPED_TRACE(v.disk);
    std::string image = m.Path(std::string(v.disk) + ".img"), target = image + ":1";
    std::string path = std::string(1, v.letter) + ":\\CLIP.BIN";
    RunResult r = RunProgram(m, "NKFILES",
                             {"extents", path, "--method", std::string(1, v.method), "--unit", std::to_string(v.unit)});
    ASSERT_EQ(r.rc, 0) << r.out;
    std::vector<Extent> extents = ParseExtents(r.out);
    // nkdisk counts from the start of the partition and NKFILES from the start of the disk, hence
    // the shift.
    EXPECT_EQ(extents, ParseExtents(Tool({BuildBin("nkdisk"), "extents", target, "\\CLIP.BIN"}), start[i]));
    EXPECT_EQ(extents.size(), 5u);

    // Static, so the address handed to the layer outlives the pass; cleared each time, so the
    // previous volume's drive settings do not carry over.
    static SysHeader h;
    h = SysHeader{};
    int d = v.letter - 'A';
    h.SetByte(uint16_t(kShDriveMethod + d), uint8_t(v.method));
    h.SetByte(uint16_t(kShDriveUnit + d), v.unit);
    for (int a : {0, 2}) h.SetWord(uint16_t(kShScsiAdapters + 2 * a), 1);
    DiskUseHeader(&h);
    // Every extent, 128 sectors a request at most, gives the file's bytes;
    // then new bytes written there are the file's.
    std::string back = scratch.Path("back.bin");
    Tool({BuildBin("nkdisk"), "get", target, "\\CLIP.BIN", back});
    // The extents cover 100 bytes more than the file, so the new bytes need a surplus for the last
    // write to copy from.
    std::vector<uint8_t> want = ReadFile(back), got, wrote = PatternBytes(uint32_t(100 + i), want.size() + 4 * v.size);
    size_t at = 0;
    for (const Extent& e : extents) {
      for (uint32_t done = 0; done < e.count;) {
        // The 40-cluster run is 160 sectors and goes as 128 + 32.
        uint16_t n = uint16_t(std::min<uint32_t>(e.count - done, 128));
        ASSERT_EQ(DiskRead(0, d, int32_t(e.first + done), n, uint16_t(v.size), buf), 0);
        ASSERT_EQ(DiskWait(), 0);
        const uint8_t* p = ArenaPtr(buf, n * v.size);
        // The old bytes must be saved here, since the write below reuses the same buffer.
        got.insert(got.end(), p, p + n * v.size);
        ArenaWrite(buf, &wrote[at], n * v.size);
        ASSERT_EQ(DiskWrite(1, d, int32_t(e.first + done), n, uint16_t(v.size), buf), 0);
        ASSERT_EQ(DiskWait(), 0);
        at += n * v.size;
        done += n;
      }
    }
    DiskClose();
    // Drops the 100 bytes past the file's end that came with the last sector.
    got.resize(want.size());
    EXPECT_TRUE(got == want);
    Tool({BuildBin("nkdisk"), "get", target, "\\CLIP.BIN", back});
    wrote.resize(want.size());
    EXPECT_TRUE(ReadFile(back) == wrote);
  }
  MachineDetach();
}

}  // namespace
