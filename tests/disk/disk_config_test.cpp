// Bad [disks] and image-drive settings stop a machine with a message that
// names the line, instead of a machine with a missing disk.
#include <gtest/gtest.h>

#include "tests/disk/disk_machine.h"

namespace {

// The settings of a case are laid over the default configuration. `message` is a fragment to be
// found in the tool's output, and it also labels a case that is wrongly accepted.
TEST(DiskConfigTest, BadSettingsAreReportedWithTheirLine) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> disks, drives;
    const char* message;
  } cases[] = {
      {{{"disk0", "disk0.img, 2000/16/63"}}, {}, "C/H/S"},
      {{{"disk0", "disk0.img"}, {"at0", "disk0"}}, {}, "no disk named"},
      {{{"disk0", "disk0.img, 20/16/63"}, {"ide0", "disk0"}}, {}, "unknown disk place"},
      {{{"disk0", "disk0.img, 20/16/63/1024"}, {"at0", "disk0"}}, {}, "512-byte"},
      {{{"disk0", "disk0.img, 20/16/63"}, {"scsi0.0", "disk0"}, {"scsi0.irq", "3"}}, {}, "interrupt line"},
      {{{"disk0", "disk0.img, 20/16/63"}}, {{"drive_d", "image:disk9:1"}}, "no disk 'disk9'"},
      {{{"disk0", "disk0.img, 20/16/63"}}, {{"drive_d", "image:disk0:x"}}, "partition must be a number"},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    std::string ini = dir.Path("machine.ini"), out;
    std::string text = DiskIniText(c.disks, c.drives);
    WriteFile(ini, std::vector<uint8_t>(text.begin(), text.end()));
    // RunTool collects standard output and standard error together, so the message is found on
    // either. It also gives -1 when the tool cannot start, which is why the text is checked
    // besides the code.
    int rc = RunTool({BuildBin("nkmachine"), "create", dir.Path("m"), "--ini", ini}, &out);
    EXPECT_NE(rc, 0) << c.message;
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    // The cases share one directory, so anything `create` left behind goes before the next one;
    // otherwise that could fail because the target exists.
    RunTool({"rm", "-rf", dir.Path("m")});
  }
}

}  // namespace
