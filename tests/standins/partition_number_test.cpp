// The preparer's translation of the platform's partition numbers into the
// mapper's, on disks laid out by nkdisk: the number the FAT mapper follows
// to the same volume, or -1 where it reaches none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/disk/disk_image.h"
#include "standins/qvfprep_machine.h"
#include "tests/disk/disk_tools.h"

namespace {

TEST(PartitionNumber, TheMappersNumberOfEveryLayout) {
  struct Row {
    const char* what;
    std::vector<std::string> parts;  // nkdisk create's
    int platform;                    // image:DISK:N
    int mapper;
  };
  const Row rows[] = {
      {"primary in entry 1", {"6:20M"}, 1, 0},
      {"entry 1 of type 17h, the volume in entry 2", {"17:5M", "6:20M"}, 2, 0},
      {"second primary", {"6:10M", "6:10M"}, 2, -1},
      {"first logical drive, extended in entry 1", {"5:0", "L6:10M", "L6:10M"}, 5, 0},
      {"third logical drive, extended in entry 1", {"5:0", "L6:10M", "L6:10M", "L6:12M"}, 7, 2},
      {"second logical drive behind a primary", {"6:10M", "5:0", "L6:10M", "L6:10M"}, 6, 2},
      {"the extended partition itself", {"5:0", "L6:10M"}, 1, -1},
      {"no partition table", {}, 0, 0},
      {"the whole disk of a partitioned one", {"6:20M"}, 0, -1},
  };
  ScratchDir dir;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    std::string image = dir.Path("disk.img"), out;
    std::vector<std::string> argv = {BuildBin("nkdisk"), "create", image, "100/16/63"};
    argv.insert(argv.end(), r.parts.begin(), r.parts.end());
    ASSERT_EQ(RunTool(argv, &out), 0) << out;
    if (r.parts.empty()) {
      ASSERT_EQ(RunTool({BuildBin("nkdisk"), "format", image + ":0"}, &out), 0) << out;
    }
    std::vector<uint8_t> bytes = ReadFile(image);
    ASSERT_GE(bytes.size(), 512u);
    EXPECT_EQ(PrepMapperPartition(bytes.data(), r.platform), r.mapper);
  }
}

}  // namespace
