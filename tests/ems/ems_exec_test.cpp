// Expanded memory across programs: a named handle made by one program is
// found and read by the program it execs; handles outlive their program; a
// parent's frame shows what its spawned child mapped.
#include <gtest/gtest.h>

#include <string>

#include "platform/ems/ems.h"
#include "platform/ems/ems_map.h"
#include "platform/machine/arena.h"
#include "platform/machine/ini.h"
#include "tests/support/test_machine.h"

namespace {

TEST(EmsAcrossPrograms, ExecedProgramFindsAndReadsTheNamedHandle) {
  TestMachine m;
  std::string out;
  ASSERT_EQ(m.Run("ems_test_maker", "exec", &out), 0) << out;
  EXPECT_NE(out.find("reader: handle 1 has 3 pages\n"), std::string::npos) << out;
  EXPECT_NE(out.find("reader: frame 0 shows \"page 1 of handle 1\"\n"), std::string::npos)
      << "the mapping registers are put back when a program attaches\n"
      << out;
  for (const char* line : {"reader: logical 0: status 00h \"page 0 of handle 1\"\n",
                           "reader: logical 1: status 00h \"page 1 of handle 1\"\n",
                           "reader: logical 2: status 00h \"page 2 of handle 1\"\n", "reader: 3 open handles\n"})
    EXPECT_NE(out.find(line), std::string::npos) << line << out;

  // Both programs have ended; their unfreed handles stay allocated.
  uint16_t h = 0, pages = 0;
  ASSERT_EQ(EmsSearchName("NkTest!!", &h), kEmsOk);
  EXPECT_EQ(h, 1);
  EXPECT_EQ(EmsOpenHandles(), 3);
  ASSERT_EQ(EmsHandlePages(2, &pages), kEmsOk);
  EXPECT_EQ(pages, 2);
  EmsProcessAttach();  // this process picks up the mappings the programs left
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ArenaPtr(kEmsFrameBase + 3 * kEmsPageSize, 18)), 18),
            "page 2 of handle 1");
  EXPECT_STREQ(EmsCheck(), "");
}

TEST(EmsAcrossPrograms, ParentFrameShowsWhatItsSpawnedChildMapped) {
  TestMachine m;
  std::string out;
  ASSERT_EQ(m.Run("ems_test_maker", "spawn", &out), 0) << out;
  EXPECT_NE(out.find("maker: child ended 0; frame 0 shows \"page 2 of handle 1\"\n"), std::string::npos) << out;
}

TEST(EmsAcrossPrograms, NoDriverForPrograms) {
  TestMachine m(IniTextSet(TestMachine::DefaultIniText(), "ems", "enabled", "no"));
  std::string out;
  EXPECT_EQ(m.Run("ems_test_reader", "read", &out), 2) << out;
  EXPECT_NE(out.find("reader: no EMS driver"), std::string::npos) << out;
}

}  // namespace
