// Scheme files: a full file round-trips into the table, short and corrupt
// files are refused without touching what they did not hold, and the field
// readers answer for "no scheme".
#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_machine.h"
#include "tests/ui/ui_test_util.h"
#include "ui/tk_error.h"
#include "ui/tk_scheme.h"

namespace {

// 600 numbers: scheme n byte b holds (n + b) % 200 + 1, ten a line.
std::string FullFile(int count = 600) {
  std::string s;
  for (int i = 0; i < count; ++i) {
    s += std::to_string((i / 10 + i % 10) % 200 + 1);
    s += i % 10 == 9 ? "\r\n" : " ";
  }
  return s;
}

uint8_t Want(int n, int b) { return uint8_t((n + b) % 200 + 1); }

class Schemes : public ::testing::Test {
 protected:
  void SetUp() override {
    TkResetSchemes();
    TkSetLastError(0);
  }
  TestMachine m_;
};

TEST_F(Schemes, FullFileReplacesSchemes0To59Only) {
  PutCFile(m_, "FULL.ATT", FullFile() + " 9 9 9\n");
  EXPECT_EQ(TkLoadSchemes("C:\\FULL.ATT"), 1);
  EXPECT_EQ(TkGetLastError(), 0);
  for (int n = 0; n < 60; ++n)
    for (int b = 0; b < 10; ++b) ASSERT_EQ(reinterpret_cast<uint8_t*>(TkSchemePtr(n))[b], Want(n, b)) << n;
  for (int n = 60; n < 65; ++n)
    for (int b = 0; b < 10; ++b) EXPECT_EQ(reinterpret_cast<uint8_t*>(TkSchemePtr(n))[b], TkBuiltinSchemeByte(n, b));
}

// The installed scheme files: "NKC.ATT" holds exactly the built-in values,
// the other two differ only where their screens need it.
TEST_F(Schemes, InstalledFilesRoundTrip) {
  struct Case {
    const char* path;
    int differing;  // schemes whose bytes differ from the built-in values
  } cases[] = {{"C:\\NK\\NKC.ATT", 0}, {"C:\\NK\\NKC6.ATT", 2}, {"C:\\NK\\NKCAPTC.ATT", 2}};
  for (const Case& c : cases) {
    TkResetSchemes();
    ASSERT_EQ(TkLoadSchemes(c.path), 1) << c.path;
    EXPECT_EQ(TkGetLastError(), 0) << c.path;
    int differing = 0;
    for (int n = 0; n < kTkSchemeCount; ++n) {
      bool same = true;
      for (int b = 0; b < 10; ++b)
        same = same && reinterpret_cast<uint8_t*>(TkSchemePtr(n))[b] == TkBuiltinSchemeByte(n, b);
      differing += same ? 0 : 1;
    }
    EXPECT_EQ(differing, c.differing) << c.path;
  }
}

TEST_F(Schemes, BadFilesStopWhereTheyGoWrong) {
  struct Case {
    const char* what;
    std::string text;
    int result;
    uint16_t error;
    int replaced;  // values stored before the reader stopped
  } cases[] = {
      {"599 numbers", FullFile(599), 0, kTkErrSchemeFile, 599},
      {"a word after 15 numbers", FullFile(15) + " red 4 4 4", 0, kTkErrSchemeFile, 15},
      {"a number glued to a word", FullFile(20) + " 7x 5", 0, kTkErrSchemeFile, 21},
      {"empty", "", 0, kTkErrSchemeFile, 0},
  };
  for (const Case& c : cases) {
    TkResetSchemes();
    TkSetLastError(0);
    PutCFile(m_, "BAD.ATT", c.text);
    EXPECT_EQ(TkLoadSchemes("C:\\BAD.ATT"), c.result) << c.what;
    EXPECT_EQ(TkGetLastError(), c.error) << c.what;
    for (int i = 0; i < 600; ++i) {
      uint8_t got = reinterpret_cast<uint8_t*>(TkSchemePtr(i / 10))[i % 10];
      uint8_t want = i < c.replaced ? (i == 20 && c.replaced == 21 ? 7 : Want(i / 10, i % 10))
                                    : TkBuiltinSchemeByte(i / 10, i % 10);
      ASSERT_EQ(got, want) << c.what << " value " << i;
    }
  }
}

TEST_F(Schemes, OutOfRangeValuesBecomeZeroAndReadingGoesOn) {
  std::string text = FullFile();
  // Values 0 and 1 of scheme 0 are "2" and "3" at the start of the file.
  text.replace(0, 3, "256 -1");
  PutCFile(m_, "RANGE.ATT", text);
  EXPECT_EQ(TkLoadSchemes("C:\\RANGE.ATT"), 1);
  EXPECT_EQ(TkGetLastError(), kTkErrSchemeValue);
  EXPECT_EQ(TkSchemePen(0), 0);
  EXPECT_EQ(TkSchemeFill(0), 0);
  EXPECT_EQ(TkSchemePattern(59), Want(59, 9));
}

TEST_F(Schemes, MissingFileAndTheFortyFile) {
  EXPECT_EQ(TkLoadSchemes("C:\\NONE.ATT"), 0);
  EXPECT_EQ(TkGetLastError(), kTkErrSchemeFile);
  PutCFile(m_, "FORTY.ATT", FullFile(200));
  EXPECT_EQ(TkLoadSchemes40("C:\\FORTY.ATT"), 1);
  EXPECT_EQ(TkSchemePen(39), TkBuiltinSchemeByte(39, 0));
  EXPECT_EQ(TkSchemePen(40), Want(0, 0));
  EXPECT_EQ(TkSchemePattern(59), Want(19, 9));
}

TEST_F(Schemes, ReadersAndColourReset) {
  EXPECT_EQ(TkSchemeTextFlags(-1), 16);
  EXPECT_EQ(TkSchemeFill(-1), 0);
  EXPECT_EQ(TkSchemePen(-1), 0);
  EXPECT_EQ(TkSchemeFill(8), 14);
  EXPECT_EQ(TkSchemePlacement(20), 0x28);
  EXPECT_EQ(TkSchemeDirection(31), 0x03);
  EXPECT_EQ(TkSchemePen(60), 15);
  EXPECT_EQ(TkSchemePtr(65), nullptr);
  TkResetSchemeColours(0, 1);
  for (int n = 0; n < 65; ++n) {
    EXPECT_EQ(TkSchemePen(n), 0);
    EXPECT_EQ(TkSchemeFill(n), 1);
  }
}

}  // namespace
