// The utilities' glue: the support layer's version check, the bounded
// print, the banners (a build with another version text stops), and the
// examiner's checks of a VSH block.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "qvf/std_err.h"
#include "qvftools/lib/qvt_glue.h"
#include "qvftools/tressil/tressil.h"
#include "tests/qvftools/qvt_fixture.h"

namespace qvttest {
namespace {

int16_t Logged() {
  int16_t n = 0;
  StdErrGet(1, 0, &n);
  return n;
}

TEST(UtilityGlue, SupportLayerVersionComparesAllEightBytes) {
  StdErrResetForTest();
  EXPECT_EQ(StdVersionCheck("2.20.14"), StdOk);
  EXPECT_EQ(Logged(), 0);
  for (const char* other : {"2.20.1", "2.20.14 ", "2.20.15", ""}) {
    EXPECT_EQ(uint16_t(StdVersionCheck(other)), 0x8111u) << other;
  }
  EXPECT_EQ(uint16_t(StdVersionCheck(nullptr)), 0x8111u);
  EXPECT_EQ(Logged(), 5) << "each mismatch logged";
  StdErrResetForTest();
}

TEST(UtilityGlue, SprintfCutsAtTheBuffersSize) {
  char buf[8];
  std::memset(buf, 'x', sizeof buf);
  EXPECT_EQ(StdSprintf(buf, sizeof buf, "Frame %ld stream %d", 1234567L, 2), 22);
  EXPECT_STREQ(buf, "Frame 1");
}

class Banners : public QvtTest {};

TEST_F(Banners, EachProgramsBannerAndAMismatchedBuildStops) {
  // A new machine has both programs in its system directory.
  EXPECT_TRUE(Exists("NK/TRESSIL.EXE"));
  EXPECT_TRUE(Exists("NK/RUNKEL.EXE"));
  RunResult t = Program("TRESSIL", {"-?"});
  EXPECT_EQ(t.rc, 3);
  EXPECT_EQ(t.out.substr(0, t.out.find("Usage")),
            "Tressil: Qf file examination program, version 2.20.14, 11/19/91\n"
            "Norrik QVF file utilities\n\n");
  RunResult r = Program("RUNKEL", {});
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(r.out.substr(0, r.out.find("Usage")),
            "Runkel: Qfl Copy utility, version 2.20.14, 11/19/91\n"
            "Norrik QVF file utilities\n\n");
  // The same glue built with another version text.
  RunResult m = Program("QVTOTHER", {});
  EXPECT_EQ(m.rc, 1);
  EXPECT_EQ(m.out, "QFIO Library version 2.20.99  11/19/91\n");
  EXPECT_NE(m.err.find("QFIO Library and Headers - Version Mismatch"), std::string::npos) << m.err;
  EXPECT_NE(m.err.find("0x8613"), std::string::npos) << m.err;
}

// A VSH block: head, one row of `entries` entries of 12 data bytes each.
std::vector<uint8_t> Vsh(bool flag_bit, int entries, uint16_t word10 = 0) {
  int rows_at = flag_bit ? 12 : 10;
  int data_at = rows_at + 4 + 8 * entries;
  std::vector<uint8_t> b(size_t(data_at + 12 * entries), 0);
  auto put = [&](size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
  };
  put(0, 1);
  put(2, 1);
  put(4, uint16_t(entries));
  put(6, uint16_t(b.size()));
  put(8, flag_bit ? 1 : 0);
  put(size_t(rows_at), uint16_t(entries));
  for (int i = 0; i < entries; ++i) {
    size_t e = size_t(rows_at + 4 + 8 * i), d = size_t(data_at + 12 * i);
    put(e, 12);
    put(e + 2, uint16_t(d));
    put(d + 10, i == entries - 1 ? word10 : 0);
  }
  return b;
}

TEST(ExaminerChecks, Row0FlagsOfAVshBlock) {
  struct Case {
    const char* what;
    std::vector<uint8_t> block;
    int32_t size;  // -1: the block's own
    int32_t want;
  };
  std::vector<uint8_t> wrong_count = Vsh(true, 2);
  wrong_count[12] = 3;  // row 0 claims more entries than the block has
  std::vector<uint8_t> short_data = Vsh(true, 1);
  short_data[16] = 10;  // the entry's data end before the word at 10
  std::vector<uint8_t> far_data = Vsh(false, 1);
  far_data[16] = 0xF0;  // data offset beyond the block
  const Case cases[] = {
      {"rows from 12, nothing set", Vsh(true, 2), -1, 0},
      {"rows from 12, the last entry's word set", Vsh(true, 2, 0x0401), -1, 0x0401},
      {"rows from 10 (flag clear)", Vsh(false, 1, 0x8000), -1, 0x8000},
      {"no rows", {1, 0, 0, 0, 0, 0, 12, 0, 1, 0, 0, 0}, -1, 0},
      {"head cut short", Vsh(true, 1), 9, -1},
      {"entry records beyond the size", Vsh(true, 2), 30, -1},
      {"more row entries than entries", wrong_count, -1, -1},
      {"data shorter than the word", short_data, -1, -1},
      {"data outside the block", far_data, -1, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChkStrmFlags(c.block.data(), c.size < 0 ? int32_t(c.block.size()) : c.size), c.want) << c.what;
}

TEST(ExaminerChecks, TypeNamesOfStreamsWithoutAHeaderKind) {
  EXPECT_STREQ(TressilSubTypeName(0, 0), "Undefined");
  EXPECT_STREQ(TressilSubTypeName(1, 0), "Undefined");
  EXPECT_STREQ(TressilSubTypeName(1, 2), "InValid");
  EXPECT_STREQ(TressilTypeName(9), "InValid");
  EXPECT_STREQ(TressilSubTypeName(9, 0), "InValid");
  EXPECT_STREQ(TressilSubTypeName(3, 13), "YVU");
}

}  // namespace
}  // namespace qvttest
