// The fatal exits in programs of their own: the texts, the key and a
// non-zero exit code; the chain dump of a failed event map, bounded on a
// cyclic chain; the disk method closed by a program that ends with it
// started.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/machine/cpu.h"
#include "play/shared_writer.h"
#include "tests/disk/disk_machine.h"
#include "tests/drivers/drivers_test_util.h"
#include "tests/play/play_test_util.h"

namespace {

TEST(PlayFatalExit, TextsKeysAndExitCodes) {
  struct Case {
    std::vector<std::string> args;
    std::string keys;
    std::vector<std::string> texts;
  } cases[] = {
      {{"file", "4096"}, "key Enter\n", {"Wanted file 4096\n", "Pxrss Fatal error 135. \nPress any key to exit\n"}},
      {{"freed"}, "key Enter\n", {"Wanted file 400\n", "Pxrss Fatal error 135. \n"}},
      {{"shell", "-1"}, "", {"Wanted file -1\n", "Pxrss Fatal error 0135.\n"}},
  };
  // A fresh machine for each: a script's position and the shared state
  // belong to the machine.
  for (const Case& c : cases) {
    TestMachine m;
    ASSERT_GE(PlayWriteEmptySharedState(TestHeader()), 0);
    RunResult r = RunProgram(m, "PLAYPROB", c.args, c.keys);
    EXPECT_NE(r.rc, 0) << c.args[0];
    for (const std::string& t : c.texts) EXPECT_NE(r.out.find(t), std::string::npos) << c.args[0] << ": " << r.out;
  }
  // The dump: a key for each of the eight streams, stream 0's cyclic
  // chain walked a bounded number of links, then fatal 136.
  TestMachine m;
  ASSERT_GE(PlayWriteEmptySharedState(TestHeader()), 0);
  std::string keys;
  for (int i = 0; i < 9; ++i) keys += "key Enter\n";
  RunResult r = RunProgram(m, "PLAYPROB", {"events"}, keys);
  EXPECT_NE(r.rc, 0);
  EXPECT_NE(r.out.find("Wanted event 3272\n\nHit a key for Stream 0: Event 500 \n(501,501) (500,500) "),
            std::string::npos)
      << r.out.substr(0, 200);
  EXPECT_NE(r.out.find("Hit a key for Stream 7: Event 0 \n"), std::string::npos);
  EXPECT_NE(r.out.find("Pxrss Fatal error 136."), std::string::npos);
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '('), 3272);
}

TEST(PlayDiskExit, AProgramEndingWithTheMethodStartedPutsTheDiskVectorBack) {
  TestMachine m(DiskIniText({{"disk0", "disk0.img, 20/16/63"}, {"abios0", "disk0"}}));
  FarPtr before = GetVector(0x76);
  RunResult r = RunProgram(m, "PLAYPROB", {"abios"});
  EXPECT_EQ(r.rc, 0) << r.out;
  EXPECT_EQ(GetVector(0x76), before);
}

}  // namespace
