// The FAT mapper on fresh machines whose disk hangs on abios0, made and
// filled by nkdisk: nkfiles' extents against nkdisk's (plus the partition
// start) and mtools' clusters, and the extents read back through the disk
// layer against the file's bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos/dos_memory.h"
#include "platform/dos/dos_process.h"
#include "platform/machine/machine.h"
#include "play/disk_layer.h"
#include "play/shared_writer.h"
#include "tests/disk/disk_machine.h"
#include "tests/drivers/drivers_test_util.h"
#include "tests/play/play_test_util.h"

namespace {

// Builds disk images with nkdisk, runs NKFILES on them in a test machine and compares the extents
// it prints with two independent answers, nkdisk's and mtools'. Make() sets up machine, image,
// partition start and files, then attaches; the helpers rely on the target_, start_ and sector_ it
// leaves behind. nkdisk's sectors count from the partition and are shifted by start_, while
// mtools' clusters are compared by length and distance. The extents are also read through the disk
// layer and matched with the file's bytes. Each machine must be detached before the next Make().
struct Extent {
  uint32_t first, count;
  bool operator==(const Extent& o) const { return first == o.first && count == o.count; }
};

// Lines that do not begin with two numbers are dropped silently, so error output gives an empty
// list; callers check the exit code first.
std::vector<Extent> ParseExtents(const std::string& text) {
  std::vector<Extent> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    Extent e{};
    if (std::sscanf(line.c_str(), "%u %u", &e.first, &e.count) == 2) out.push_back(e);
  }
  return out;
}

// Without `rc` a non-zero exit is a test failure, though the caller carries on; the message prints
// argv[1], so such calls need at least two arguments.
std::string Tool(const std::vector<std::string>& argv, int* rc = nullptr) {
  std::string out;
  int r = RunTool(argv, &out);
  if (rc) *rc = r;
  else EXPECT_EQ(r, 0) << argv[0] << " " << argv[1] << ": " << out;
  return out;
}

// A list of n clusters, every other one from `first` ("2,4,6,...").
std::string Scattered(int n, int first) {
  std::string s;
  // The step of 2 leaves a gap after each cluster, so no two join and n clusters make n extents.
  for (int i = 0; i < n; ++i) s += (i ? "," : "") + std::to_string(first + 2 * i);
  return s;
}

struct Layout {
  const char* what;
  const char* geometry;
  std::vector<std::string> parts;
  int image_partition;  // nkdisk's and the DOS drive's numbering
  int partition;        // the mapper's: how many EBR links to follow
};

struct File {
  const char* name;
  std::string clusters;
  int count;  // clusters
};

class FatOnAbios : public ::testing::Test {
 protected:
  // Makes the machine, the disk and its files; attaches.
  void Make(const Layout& l, const std::vector<File>& files, bool fat12 = false) {
    std::string geo = l.geometry;
    // Each call replaces the machine, so an earlier one must already be detached.
    m_ = std::make_unique<TestMachine>(
        DiskIniText({{"disk0", "disk0.img, " + geo}, {"abios0", "disk0"}},
                    {{"drive_d", "image:disk0:" + std::to_string(l.image_partition)}}),
        false);
    image_ = m_->Path("disk0.img");
    target_ = image_ + ":" + std::to_string(l.image_partition);
    std::vector<std::string> create = {BuildBin("nkdisk"), "create", image_, geo};
    for (const std::string& p : l.parts) create.push_back(p);
    Tool(create);
    std::vector<std::string> format = {BuildBin("nkdisk"), "format", target_, "--cluster", "4"};
    if (fat12) format.push_back("--fat12");
    format.insert(format.end(), {"--geometry", geo});
    Tool(format);
    sector_ = geo.find("/1024") != std::string::npos ? 1024 : 512;
    // Reset because Make() runs once per layout; it stays 0 when no partition line matches, as on
    // the disk without a table.
    start_ = 0;
    std::istringstream info(Tool({BuildBin("nkdisk"), "info", image_}));
    for (std::string line; std::getline(info, line);) {
      int n = 0;
      unsigned type = 0, first = 0, count = 0;
      if (std::sscanf(line.c_str(), "partition %d type %x first %u count %u", &n, &type, &first, &count) == 4 &&
          n == l.image_partition)
        start_ = first;
    }
    ScratchDir* scratch = &scratch_;
    for (const File& f : files) {
      std::string host = scratch->Path(f.name);
      // The file ends 100 bytes short of its last cluster: 40 clusters of 2048 bytes hold 81820
      // bytes, not 81920. This makes the slack after the end part of the test.
      WriteFile(host, PatternBytes(uint32_t(f.count), size_t(f.count) * 4 * sector_ - 100));
      std::vector<std::string> put = {BuildBin("nkdisk"), "put", target_, host, std::string("\\") + f.name,
                                      "--clusters", f.clusters};
      put.insert(put.end(), {"--geometry", geo});
      Tool(put);
    }
    // Attached only once the image is complete. If this fails, attached_ stays false and the
    // destructor does not detach.
    ASSERT_EQ(MachineAttach(m_->dir(), "TEST"), 0);
    attached_ = true;
  }
  ~FatOnAbios() override {
    // The disk method is closed while the machine is still attached; m_ itself goes only after
    // this body.
    DiskClose();
    if (attached_) MachineDetach();
  }

  std::vector<Extent> NkdiskExtents(const char* name, const Layout& l) {
    std::vector<std::string> argv = {BuildBin("nkdisk"), "extents", target_, std::string("\\") + name};
    argv.insert(argv.end(), {"--geometry", l.geometry});
    std::vector<Extent> x = ParseExtents(Tool(argv));
    // nkdisk counts from the start of the partition, the mapper from the start of the disk.
    for (Extent& e : x) e.first += start_;
    return x;
  }

  // mtools' cluster ranges as extents: the same shape, run lengths and
  // distances as the mapper's.
  std::vector<std::pair<uint32_t, uint32_t>> MtoolsRuns(const char* name) {
    // mtools takes the partition start in bytes: a partition at sector 63 with 512-byte sectors
    // gives @@32256.
    std::string out = Tool({"mshowfat", "-i", image_ + "@@" + std::to_string(uint64_t(start_) * sector_),
                           std::string("::") + name});
    std::vector<std::pair<uint32_t, uint32_t>> runs;
    for (size_t at = out.find('<'); at != std::string::npos; at = out.find('<', at + 1)) {
      unsigned a = 0, b = 0;
      int n = std::sscanf(out.c_str() + at, "<%u-%u>", &a, &b);
      // A run of one cluster is printed as <300>, without a second number, so it ends where it
      // starts.
      if (n == 1) b = a;
      if (n >= 1) runs.push_back({a, b});
    }
    return runs;
  }

  std::unique_ptr<TestMachine> m_;
  ScratchDir scratch_;
  std::string image_, target_;
  uint32_t start_ = 0, sector_ = 512;
  bool attached_ = false;
};

// The second test takes the last entry by its index 4, so a layout added before it would change
// that test.
const Layout kLayouts[] = {
    {"primary, 512-byte sectors", "60/16/63", {"6:20M"}, 1, 0},
    {"primary, 1024-byte sectors", "60/16/63/1024", {"6:20M"}, 1, 0},
    {"first entry of type 17h", "60/16/63", {"17:5M", "6:20M"}, 2, 0},
    {"third logical drive", "100/16/63", {"5:0", "L6:10M", "L6:10M", "L6:12M"}, 7, 2},
    {"no partition table, 16-bit total 0", "100/16/63", {}, 0, 0},
};

TEST_F(FatOnAbios, ExtentsAgreeWithNkdiskAndMtoolsAndReadBackTheFile) {
  // FRAG.BIN has four runs of 10, 1, 4 and 10 clusters. Only cluster 301 separates the second from
  // the third, and the last lies at a lower number than the two before it, so order and near
  // misses both count.
  const std::vector<File> files = {
      {"ONE.BIN", "100-139", 40},
      {"FRAG.BIN", "200-209,300,302-305,250-259", 25},
  };
  for (const Layout& l : kLayouts) {
    SCOPED_TRACE(l.what);
    Make(l, files);
    for (const File& f : files) {
      SCOPED_TRACE(f.name);
      // Method and unit are given here because no shared state has been written on this machine.
      std::string args = std::string("extents D:\\") + f.name + " --method a --unit 0 --partition " +
                         std::to_string(l.partition);
      std::vector<std::string> argv;
      std::istringstream in(args);
      for (std::string a; in >> a;) argv.push_back(a);
      RunResult r = RunProgram(*m_, "NKFILES", argv);
      ASSERT_EQ(r.rc, 0) << r.out;
      std::vector<Extent> ours = ParseExtents(r.out);
      EXPECT_EQ(ours, NkdiskExtents(f.name, l));
      auto runs = MtoolsRuns(f.name);
      ASSERT_EQ(runs.size(), ours.size());
      for (size_t i = 0; i < runs.size(); ++i) {
        // Clusters are 4 sectors in every layout, so <302-305> must be an extent of 16 sectors.
        EXPECT_EQ(ours[i].count, (runs[i].second - runs[i].first + 1) * 4) << i;
        // Distances from the first run avoid needing the start of the data area: cluster 250 is 50
        // clusters past 200, hence 200 sectors.
        EXPECT_EQ(int64_t(ours[i].first) - ours[0].first, (int64_t(runs[i].first) - runs[0].first) * 4) << i;
      }
      // Every extent read through the disk layer gives the file's bytes.
      SysHeader h = TestHeader('D', 'a', 0, uint8_t(l.partition));
      DiskUseHeader(&h);
      OpenDiskInterrupt();
      uint16_t seg = 0, largest = 0;
      // 0x1000 paragraphs are 64 KB, the most one read below asks for.
      ASSERT_EQ(DosAllocMem(0x1000, DosCurrentPsp(), &seg, &largest), 0);
      std::vector<uint8_t> got;
      for (const Extent& e : ours) {
        for (uint32_t done = 0; done < e.count;) {
          // At most 64 KB a request: 128 sectors of 512 bytes or 64 of 1024. An extent of 160
          // sectors of 512 bytes is read as 128 and then 32.
          uint16_t n = uint16_t(std::min<uint32_t>(e.count - done, 0x10000 / sector_));
          ASSERT_EQ(DiskRead(0, 3, int32_t(e.first + done), n, uint16_t(sector_), uint32_t(seg) * 16), 0);
          // The buffer is copied only after the wait, since DiskRead just starts the transfer.
          ASSERT_EQ(DiskWait(), 0);
          const uint8_t* p = ArenaPtr(uint32_t(seg) * 16, n * sector_);
          got.insert(got.end(), p, p + n * sector_);
          done += n;
        }
      }
      DiskClose();
      DosFreeMem(seg);
      std::string back = scratch_.Path("back.bin");
      std::vector<std::string> get = {BuildBin("nkdisk"), "get", target_, std::string("\\") + f.name, back};
      get.insert(get.end(), {"--geometry", l.geometry});
      Tool(get);
      std::vector<uint8_t> want = ReadFile(back);
      ASSERT_GE(got.size(), want.size());
      // The extents cover whole clusters, so the slack after the file's last byte is cut off
      // before comparing.
      got.resize(want.size());
      EXPECT_TRUE(got == want);
    }
    DiskClose();
    MachineDetach();
    // Keeps the destructor from detaching a second time.
    attached_ = false;
  }
}

TEST_F(FatOnAbios, TheSharedStateNamesTheDriveAndLongChainsAndFat12AreRefused) {
  const Layout& l = kLayouts[4];
  // The files take every other cluster from 2 to 8000 and from 9000 to 17000, so they do not
  // overlap. They make 4000 and 4001 extents, one on each side of the mapper's limit.
  Make(l, {{"RUNS4000.BIN", Scattered(4000, 2), 4000}, {"RUNS4001.BIN", Scattered(4001, 9000), 4001}});
  // No shared state and no method given: a clear refusal.
  RunResult r = RunProgram(*m_, "NKFILES", {"extents", "D:\\RUNS4000.BIN"});
  EXPECT_EQ(r.rc, 1);
  // From here the shared state names drive D's method, so the same command works without --method.
  ASSERT_GE(PlayWriteEmptySharedState(TestHeader('D', 'a', 0, 0)), 0);
  r = RunProgram(*m_, "NKFILES", {"extents", "D:\\RUNS4000.BIN"});
  ASSERT_EQ(r.rc, 0) << r.out;
  EXPECT_EQ(ParseExtents(r.out), NkdiskExtents("RUNS4000.BIN", l));
  EXPECT_EQ(ParseExtents(r.out).size(), 4000u);
  r = RunProgram(*m_, "NKFILES", {"extents", "D:\\RUNS4001.BIN"});
  EXPECT_EQ(r.rc, 1);
  // A drive of a method no program serves and a file that is not there.
  EXPECT_EQ(RunProgram(*m_, "NKFILES", {"extents", "D:\\RUNS4000.BIN", "--method", "z"}).rc, 1);
  EXPECT_EQ(RunProgram(*m_, "NKFILES", {"extents", "D:\\NONE.BIN"}).rc, 1);
  r = RunProgram(*m_, "NKFILES", {"show", "0"});
  EXPECT_EQ(r.rc, 0);
  EXPECT_NE(r.out.find("drive D:                 method a unit 0 partition 0"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("file 0: frames 0 status 'X'"), std::string::npos) << r.out;
  // The machine is replaced by the next Make(), so it is detached first.
  MachineDetach();
  attached_ = false;

  Make(Layout{"FAT12", "60/16/63", {"1:6M"}, 1, 0}, {}, true);
  // The new machine has no shared state, so the method is named again.
  EXPECT_EQ(RunProgram(*m_, "NKFILES", {"extents", "D:\\ONE.BIN", "--method", "a"}).rc, 1);
}

}  // namespace
