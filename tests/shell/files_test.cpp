// The files the shell reads and writes for the outside programs:
// "spxr.cfg" and the assembly programs' "audio.out" and "video.out".
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/dos/dos_faults.h"
#include "platform/dos/dos_files.h"
#include "shell/output/asm_spxr.h"
#include "shell/sh_results.h"
#include "tests/support/test_machine.h"

namespace {

// Puts small text files on the machine's DOS drive and checks what the shell's readers make of
// them, line by line. The settings go both ways, through AsmSpxrLoad and AsmSpxrSave, while the
// assembly results are only read, into a buffer the caller gives. Each table covers short, long,
// empty and missing input, and its cases share one machine, so every case has to replace the file
// of the one before.
void Put(const char* path, const std::string& text) {
  TestDosPut(path, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

TEST(SpxrSettingsFile, LinesDefaultsAndTheWrittenForm) {
  TestMachine m;
  struct Case {
    const char* what;
    const char* text;  // null: no file
    // The fifth setting is 1 when there is no file, but 0 when a file lacks that line. Numbers
    // stop at the first character that is no digit and are held to 16 bits: 99999 becomes 32767.
    SpxrSettings want;
  } cases[] = {
      {"no file: the defaults", nullptr, {0, 'D', 0, 0, 1, 'D'}},
      {"six lines", "7\r\nE\r\n3\r\n1\r\n9\r\nF\r\n", {7, 'E', 3, 1, 9, 'F'}},
      {"lines 5 and 6 missing", "2\nG\n0\n1\n", {2, 'G', 0, 1, 0, 'D'}},
      {"empty letter lines keep their defaults", "1\n\n0\n0\n5\n\n", {1, 'D', 0, 0, 5, 'D'}},
      {"numbers as a decimal conversion reads them", " -12x\nH\n99999\n+1\n007\nI", {-12, 'H', 32767, 1, 7, 'I'}},
      {"an empty file", "", {0, 'D', 0, 0, 0, 'D'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this the case with no file could read a file left by an earlier one.
    DosDelete("SPXR.CFG");
    if (c.text) Put("SPXR.CFG", c.text);
    SpxrSettings s;
    // A file that is there counts as loaded even when it is empty.
    EXPECT_EQ(AsmSpxrLoad(&s), c.text != nullptr);
    EXPECT_EQ(s.first, c.want.first);
    EXPECT_EQ(s.drive, c.want.drive);
    EXPECT_EQ(s.third, c.want.third);
    EXPECT_EQ(s.automatic, c.want.automatic);
    EXPECT_EQ(s.fifth, c.want.fifth);
    EXPECT_EQ(s.drive2, c.want.drive2);
  }
  // Written: six lines, the third always 0, and read back the same.
  SpxrSettings s{4, 'E', 8, 1, 2, 'F'};
  ASSERT_TRUE(AsmSpxrSave(&s));
  EXPECT_EQ(m.Read("c/SPXR.CFG"), "4\r\nE\r\n0\r\n1\r\n2\r\nF\r\n");
  // A full disk keeps the old file whole.
  DosFaultSet(kDosFaultDiskFull, 0);
  // A changed value, so that a file replaced in spite of the error would show in the comparison.
  s.automatic = 0;
  EXPECT_FALSE(AsmSpxrSave(&s));
  DosFaultClear();
  EXPECT_EQ(m.Read("c/SPXR.CFG"), "4\r\nE\r\n0\r\n1\r\n2\r\nF\r\n");
}

TEST(AssemblyResults, FirstLineAndStatistics) {
  TestMachine m;
  // Declared outside the loop because its content is checked after it.
  char buffer[64];
  struct Case {
    const char* what;
    std::string text;
    bool no_error;
    const char* first;
    const char* statistics;
  } cases[] = {
      {"an error", "Mixdown failed\r\nignored\r\n", false, "Mixdown failed", ""},
      {"no error, no statistics", "No Error\r\n", true, "No Error", ""},
      {"no error and two lines", "No Error\r\n12 events\r\n3 effects\r\n", true, "No Error", "12 events\n3 effects\n"},
      {"\"No Error\" begins the line", "No Errors at all\nx\n", true, "No Errors at all", "x\n"},
      {"a long first line keeps 79 characters, the rest is not a line", std::string(100, 'a') + "\nb\n", false,
       nullptr, ""},
      {"a long statistics line keeps 119 characters", "No Error\n" + std::string(130, 's') + "\n", true, "No Error",
       nullptr},
      {"lines that no longer fit the buffer are left", "No Error\n" + std::string(40, '1') + "\n" +
                                                           std::string(40, '2') + "\n",
       true, "No Error", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Put("VIDEO.OUT", c.text);
    char big[200];
    // The small buffer is chosen by the word "buffer" in the case's description, so rewording that
    // text changes the test.
    bool small = std::string(c.what).find("buffer") != std::string::npos;
    char* buf = small ? buffer : big;
    ShAssemblyResult r = ShReadAssemblyResult("video.out", buf, small ? sizeof buffer : sizeof big);
    EXPECT_TRUE(r.opened);
    EXPECT_EQ(r.no_error, c.no_error);
    if (c.first) {
      EXPECT_STREQ(r.first, c.first);
    } else {
      EXPECT_EQ(std::string(r.first), std::string(79, 'a'));
    }
    if (c.statistics) {
      EXPECT_STREQ(buf, c.statistics);
    }
    EXPECT_EQ(r.statistics, std::strlen(buf));
  }
  // The first line takes 41 bytes with its newline; a second would need 82 and a null, more than
  // the 64 there are. It is left out whole, not cut.
  EXPECT_STREQ(buffer, (std::string(40, '1') + "\n").c_str());
  char big[200];
  Put("VIDEO.OUT", "No Error\n" + std::string(130, 's') + "\n");
  ShReadAssemblyResult("video.out", big, sizeof big);
  EXPECT_EQ(std::string(big), std::string(119, 's') + "\n");
  DosDelete("VIDEO.OUT");
  EXPECT_FALSE(ShReadAssemblyResult("video.out", big, sizeof big).opened);
}

}  // namespace
