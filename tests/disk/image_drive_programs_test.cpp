// Image drives across programs: COMMAND, a real child program, changes the
// volume while this program keeps its own view of the FAT; both views stay
// consistent, and the outside references agree afterwards.
#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

#include "platform/disk/disk.h"
#include "platform/dos/dos_exec.h"
#include "platform/dos/dos_files.h"
#include "tests/disk/disk_machine.h"

namespace {

class ImageDriveProgramsTest : public ::testing::Test {
 protected:
  ImageDriveProgramsTest()
      : m_(DiskIniText({{"disk0", "disk0.img, 60/16/63"}}, {{"drive_d", "image:disk0:1"}})) {
    part_ = FormatWholeDisk("disk0", 2);
    mkdir(m_.Path("c/SRC").c_str(), 0777);
    for (int i = 0; i < 6; ++i) {
      std::vector<uint8_t> data = PatternBytes(uint32_t(40 + i), size_t(5000 + 3001 * i));
      WriteFile(m_.Path("c/SRC/REEL00" + std::to_string(i) + ".DBF"), data);
      sources_.push_back(data);
    }
  }

  int Command(const std::string& line) { return DosSpawn(kDosExecWait, "COMMAND", {"COMMAND", "/C", line}); }

  std::vector<uint8_t> Get(const std::string& path) {
    uint16_t h, done = 0;
    std::vector<uint8_t> out(65536);
    EXPECT_EQ(DosOpen(path.c_str(), 0, &h), 0) << path;
    EXPECT_EQ(DosRead(h, out.data(), 65535, &done), 0);
    DosClose(h);
    out.resize(done);
    return out;
  }

  TestMachine m_;
  PartitionInfo part_;
  std::vector<std::vector<uint8_t>> sources_;
};

TEST_F(ImageDriveProgramsTest, ChangesOfAChildProgramAndOfTheParentInterleave) {
  // The parent writes first, so it holds the FAT in memory.
  uint16_t h, done;
  ASSERT_EQ(DosCreate("D:\\FIRST.TXT", 0, &h), 0);
  ASSERT_EQ(DosWrite(h, "parent\r\n", 8, &done), 0);
  ASSERT_EQ(DosClose(h), 0);
  ASSERT_EQ(Command("MD D:\\JOB"), 0);
  ASSERT_EQ(Command("COPY C:\\SRC\\*.DBF D:\\JOB > NUL"), 0);
  ASSERT_EQ(Command("REN D:\\JOB\\REEL001.DBF R1.OLD"), 0);
  ASSERT_EQ(Command("DEL D:\\JOB\\REEL002.DBF"), 0);
  // The parent allocates again: it must see the child's clusters as used.
  std::vector<uint8_t> late = PatternBytes(99, 30000);
  ASSERT_EQ(DosCreate("D:\\JOB\\LATE.DAT", 0, &h), 0);
  ASSERT_EQ(DosWrite(h, late.data(), uint16_t(late.size()), &done), 0);
  ASSERT_EQ(DosClose(h), 0);

  EXPECT_EQ(Get("D:\\FIRST.TXT"), std::vector<uint8_t>({'p', 'a', 'r', 'e', 'n', 't', '\r', '\n'}));
  EXPECT_EQ(Get("D:\\JOB\\REEL000.DBF"), sources_[0]);
  EXPECT_EQ(Get("D:\\JOB\\R1.OLD"), sources_[1]);
  uint16_t attr;
  EXPECT_EQ(DosGetAttr("D:\\JOB\\REEL002.DBF", &attr), 2);
  for (int i = 3; i < 6; ++i) EXPECT_EQ(Get("D:\\JOB\\REEL00" + std::to_string(i) + ".DBF"), sources_[size_t(i)]);
  EXPECT_EQ(Get("D:\\JOB\\LATE.DAT"), late);
  std::string report;
  DiskUnit* d = DiskByName("disk0");
  EXPECT_TRUE(FsckClean(d->img.path, part_, 512, &report)) << report;
  std::string log;
  ASSERT_EQ(RunTool({"mcopy", "-n", "-i", MtoolsImage(d->img.path, part_, 512), "::/JOB/REEL005.DBF",
                     m_.Path("r5")},
                    &log),
            0)
      << log;
  EXPECT_EQ(ReadFile(m_.Path("r5")), sources_[5]);
}

}  // namespace
