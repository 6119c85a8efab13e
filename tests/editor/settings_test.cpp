// The settings file "nkc.cfg": the 25 words read from fixtures, the file
// written back, and a write under a full disk.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "editor/ed_settings.h"
#include "editor/ed_state.h"
#include "platform/dos/dos_faults.h"
#include "platform/dos/dos_files.h"
#include "tests/editor/editor_test_util.h"

namespace {

using Words = std::vector<int>;

const Words kNoFile = {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 100, 100, 0, 0, 0, 0, 0, 0, 0, 1, 0};

Words Read() {
  Words w;
  for (int n = 1; n <= kEdSettingLines; ++n) w.push_back(EdSettingWord(n));
  return w;
}

// Lines "v1\nv2\n..." of the given values.
std::string Lines(const Words& values, const char* end = "\r\n") {
  std::string text;
  for (int v : values) text += std::to_string(v) + end;
  return text;
}

// Lines count from 1 as in the file, so {15, 250} sets w[14]. The vector is passed by value, which
// leaves kNoFile unchanged for the next case.
Words With(Words w, std::initializer_list<std::pair<int, int>> lines) {
  for (auto [line, value] : lines) w[size_t(line - 1)] = value;
  return w;
}

class Settings : public EditorJob {};

TEST_F(Settings, FixturesGiveTheirWords) {
  Words all;
  // A different value on each line makes two swapped lines show up. 15 and 16 also lie inside the
  // volume range, so they come through unclamped.
  for (int n = 1; n <= 25; ++n) all.push_back(n);
  struct Case {
    const char* name;
    const char* file;  // null: no file
    std::string text;
    Words words;
  };
  const Case cases[] = {
      {"missing", nullptr, "", kNoFile},
      {"no lines", "", "", kNoFile},
      {"3 lines", "", "1\r\n1\r\n0\r\n", With(kNoFile, {{1, 1}, {2, 1}, {3, 0}})},
      {"10 lines", "", Lines(Words(10, 1)), With(Words(25, 0), {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1},
                                                                  {7, 1}, {8, 1}, {9, 1}, {10, 1}, {15, 100},
                                                                  {16, 100}, {24, 1}})},
      {"25 lines: line 19 read as 0", "", Lines(all), With(all, {{19, 0}})},
      {"line 19 = 1", "", Lines(With(kNoFile, {{19, 1}})), kNoFile},
      {"a non-number", "", Lines(kNoFile).replace(18, 1, "on"), With(kNoFile, {{7, 0}})},
      {"a blank line shifts nothing", "", "1\r\n\r\n0\r\n0\r\n1\r\n", With(kNoFile, {{1, 1}, {2, 0}, {3, 0}, {5, 1}})},
      {"LF only", "", Lines(With(kNoFile, {{6, 1}, {25, 1}}), "\n"), With(kNoFile, {{6, 1}, {25, 1}})},
      {"line 15 = 1000000, line 16 = -5", "", Lines(With(kNoFile, {{15, 1000000}, {16, -5}})),
       With(kNoFile, {{15, 250}, {16, 0}})},
      {"a 5000-character line is one line", "", "1\r\n0\r\n0\r\n" + std::string(5000, '9') + "\r\n1\r\n",
       With(kNoFile, {{1, 1}, {3, 0}, {4, 32767}, {5, 1}})},
      {"-1 and signs pass through", "", "-1\r\n+5\r\n  7 trailing\r\n", With(kNoFile, {{1, -1}, {2, 5}, {3, 7}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only null or not null counts here; the contents come from text. An empty file and a missing
    // one are separate cases with the same result.
    if (c.file)
      DosPut("nkc.cfg", c.text);
    else
      DosDelete("nkc.cfg");
    EdResetState();
    gEdSettings.masterLeft = 7;  // not the no-file value: the load sets every word
    EdLoadSettings();
    EXPECT_EQ(Read(), c.words);
    EXPECT_EQ(gEdSettings.ycOutput, 0);
    EXPECT_EQ(gEdStreamMutingCopy, c.words[23]);
  }
}

TEST_F(Settings, AWriteReadsBackByteForByteAndAFullDiskKeepsTheOldFile) {
  EdLoadSettings();  // no file
  gEdSettings.ycOutput = 1;
  gEdSettings.audioArmed[2] = 1;
  gEdSettings.masterRight = 250;
  gEdSettings.editMode = 1;
  ASSERT_EQ(EdSaveSettings(), 1);
  const std::string written = DosText("nkc.cfg");
  EXPECT_EQ(written, Crlf("0\n0\n1\n0\n0\n0\n1\n0\n0\n0\n1\n0\n0\n0\n100\n250\n0\n0\n1\n0\n0\n0\n0\n1\n1\n"));
  EdLoadSettings();
  EXPECT_EQ(gEdSettings.ycOutput, 0);  // written, never taken back
  gEdSettings.ycOutput = 1;
  ASSERT_EQ(EdSaveSettings(), 1);
  EXPECT_EQ(DosText("nkc.cfg"), written);

  gEdSettings.masterLeft = 40;
  DosFaultSet(kDosFaultDiskFull, 0);
  EXPECT_EQ(EdSaveSettings(), 0);
  DosFaultClear();
  EXPECT_EQ(DosText("nkc.cfg"), written);
  EXPECT_FALSE(DosExists("nkc.$$$"));
}

class SettingsTool : public OutsideJob {};

TEST_F(SettingsTool, EdjobPrintsTheWordsOfAJob) {
  Put("NKC.CFG", "1\r\n\r\n0\r\n");
  int code = 0;
  std::string out = Edjob("settings", &code);
  EXPECT_EQ(code, 0) << out;
  auto line = [](int n, const char* name, int v) {
    char text[64];
    std::snprintf(text, sizeof text, "%2d %-32s %d\n", n, name, v);
    return std::string(text);
  };
  // Each expected line is searched for in the whole output, so the widths in line() must match the
  // tool's format exactly, while further lines are allowed.
  EXPECT_NE(out.find(line(1, "EDL list view", 1)), std::string::npos) << out;
  EXPECT_NE(out.find(line(2, "Precue after trim", 0)), std::string::npos) << out;
  EXPECT_NE(out.find(line(3, "Video @ Full Screen (inverted)", 0)), std::string::npos) << out;
  EXPECT_NE(out.find(line(15, "master left", 100)), std::string::npos) << out;
  EXPECT_NE(out.find(line(24, "Stream Muting On", 1)), std::string::npos) << out;
  // Position 0 means that the usage text must open the output, not just occur in it.
  EXPECT_EQ(Edjob("settings extra", &code).find("usage"), 0u);
  EXPECT_EQ(code, 2);
}

}  // namespace
