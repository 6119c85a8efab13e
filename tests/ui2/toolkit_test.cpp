// The toolkit program on a fresh machine, walked by a script of keys and one
// of mouse clicks: the choices it reports, and the screen put back after
// every window; and its tools walked one script each, with the results it
// prints and the texts of the text trace.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "platform/machine/ini.h"
#include "tests/support/test_machine.h"

namespace {

std::string RunScript(const char* name, int* code) {
  TestMachine m("", false);
  std::string script = std::string(NK_SOURCE_DIR) + "/tests/ui2/scripts/" + name;
  setenv("NK_SCRIPT", script.c_str(), 1);
  std::string out;
  *code = m.Run("ui_toolkit", "", &out);
  unsetenv("NK_SCRIPT");
  EXPECT_NE(m.Read("state/snapshots.log").find("ui_toolkit_popup"), std::string::npos);
  return out;
}

TEST(ToolkitProgram, WalkedByKeys) {
  int code;
  std::string out = RunScript("toolkit_keys.txt", &code);
  EXPECT_EQ(code, 0) << out;
  EXPECT_NE(out.find("choice 0\nicon 1\nbutton 1\ndialog restored yes\n"), std::string::npos) << out;
  EXPECT_NE(out.find("choice 1\npopup 0\npopup restored yes\n"), std::string::npos) << out;
  EXPECT_NE(out.find("choice -1\nmain restored yes\nbye\n"), std::string::npos) << out;
}

TEST(ToolkitProgram, WalkedByTheMouse) {
  int code;
  std::string out = RunScript("toolkit_mouse.txt", &code);
  EXPECT_EQ(code, 0) << out;
  EXPECT_NE(out.find("choice 0\nicon 0\nbutton 0\ndialog restored yes\n"), std::string::npos) << out;
  EXPECT_NE(out.find("choice 1\npopup 0\npopup restored yes\n"), std::string::npos) << out;
  EXPECT_NE(out.find("choice 16\nmain restored yes\nbye\n"), std::string::npos) << out;
}

// A machine with host-directory drives D: and E:, reels spread across C:
// to E:, and a job EDL list giving reels 1 and 2 a 'D' and an 'S'.
std::string ThreeDrives() {
  std::string ini = TestMachine::DefaultIniText();
  ini = IniTextSet(ini, "dos", "drive_d", "host:d");
  return IniTextSet(ini, "dos", "drive_e", "host:e");
}

struct ToolRun {
  int code;
  std::string out, text;
};

ToolRun RunTools(const char* name) {
  TestMachine m(ThreeDrives(), false);
  mkdir(m.Path("d").c_str(), 0777);
  mkdir(m.Path("e").c_str(), 0777);
  for (const char* f : {"c/reel001.dbf", "c/reel002.dbf", "c/reel003.dbf", "c/reel042.dbf", "d/reel007.dbf",
                        "d/reel100.dbf", "e/reel200.dbf", "e/reel300.dbf", "e/notes.txt"})
    std::ofstream(m.Path(f), std::ios::binary) << "x";
  std::ofstream(m.Path("c/desttape.nos"), std::ios::binary) << "001 D\r\n002 S\r\n003  \r\n";
  std::string script = std::string(NK_SOURCE_DIR) + "/tests/ui2/scripts/" + name;
  setenv("NK_SCRIPT", script.c_str(), 1);
  ToolRun r;
  r.code = m.Run("ui_toolkit", "", &r.out);
  unsetenv("NK_SCRIPT");
  r.text = m.Read("state/text.log");
  return r;
}

bool Drawn(const std::string& text_log, const std::string& text) {
  return text_log.find("\"" + text + "\"") != std::string::npos;
}

// The texts drawn from `from` on, in order.
std::vector<std::string> DrawnTexts(const std::string& log, const std::string& from) {
  std::vector<std::string> out;
  size_t at = from.empty() ? 0 : log.find("\"" + from + "\"");
  if (at == std::string::npos) return out;
  at = log.rfind('\n', at) + 1;
  for (size_t end; (end = log.find('\n', at)) != std::string::npos; at = end + 1) {
    std::string l = log.substr(at, end - at);
    size_t q = l.find(" \"");
    if (q != std::string::npos && l.back() == '"') out.push_back(l.substr(q + 2, l.size() - q - 3));
  }
  return out;
}

bool Contains(const std::string& out, const std::string& what) { return out.find(what) != std::string::npos; }

TEST(ToolkitTools, BoxesProgressAndControls) {
  ToolRun r = RunTools("tools_dialogs.txt");
  EXPECT_EQ(r.code, 0) << r.out;
  // Yes by its key, Esc, No by its key; each box leaves the screen as it was.
  EXPECT_TRUE(Contains(r.out, "choice 2\nyesno 0\nyesno restored yes\nchoice 2\nyesno -1\nyesno restored yes\n"
                              "choice 2\nyesno 1\nyesno restored yes\n")) << r.out;
  EXPECT_TRUE(Drawn(r.text, "Keep this take?"));
  EXPECT_TRUE(Drawn(r.text, " Yes "));
  EXPECT_TRUE(Drawn(r.text, " No "));
  // The progress window and its notice at half way.
  EXPECT_TRUE(Contains(r.out, "choice 18\nnotice 0\nprogress restored yes\n")) << r.out;
  EXPECT_TRUE(Drawn(r.text, "Saving EDL"));
  EXPECT_TRUE(Drawn(r.text, "Half way"));
  // Back from Cut wraps to Key, on twice wraps to Cut and reaches Dissolve;
  // three steps on and one back leave the bar at 20 % (18 on its pixels).
  EXPECT_TRUE(Contains(r.out, "controls 2\nspin 1 Dissolve\nscroll 18\ncontrols restored yes\n")) << r.out;
  std::vector<std::string> spun = DrawnTexts(r.text, "Cut");
  std::vector<std::string> values;
  for (const std::string& t : spun)
    if (t == "Cut" || t == "Dissolve" || t == "Wipe" || t == "Key") values.push_back(t);
  EXPECT_EQ(values, (std::vector<std::string>{"Cut", "Key", "Cut", "Dissolve"}));
  EXPECT_TRUE(Contains(r.out, "choice -1\nmain restored yes\nbye\n")) << r.out;
}

TEST(ToolkitTools, TextFieldGroup) {
  ToolRun r = RunTools("tools_fields.txt");
  EXPECT_EQ(r.code, 0) << r.out;
  // Overwrite at the start of the tape field, then insert after Ins.
  EXPECT_TRUE(Contains(r.out, "choice 50\nfields 0 [Reel 2] [94207]\nfields restored yes\n")) << r.out;
  // Esc leaves both buffers as the first run left them.
  EXPECT_TRUE(Contains(r.out, "choice 50\nfields -1 [Reel 2] [94207]\nfields restored yes\n")) << r.out;
  EXPECT_TRUE(Drawn(r.text, "Name"));
  EXPECT_TRUE(Drawn(r.text, "Tape"));
}

TEST(ToolkitTools, ListBoxesOfReelsAndEdls) {
  ToolRun r = RunTools("tools_lists.txt");
  EXPECT_EQ(r.code, 0) << r.out;
  // Eight reels from C:, D: and E: (the text file on E: is not one); the
  // box's Okay is item 7 of a five-row box.
  EXPECT_TRUE(Contains(r.out, "build 0\nreels entries 8\n[001 Interviews][002 Harbour][003 ][007 Rough cut]"
                              "[042 Final][100 ][200 ][300 ]\n")) << r.out;
  EXPECT_TRUE(Contains(r.out, "reels 7 top 1 selected 2 [003 ]\nreels restored yes\n")) << r.out;
  // PgDn brought the sixth reel (on D:) into the box.
  std::vector<std::string> reels = DrawnTexts(r.text, "001 Interviews");
  EXPECT_NE(std::find(reels.begin(), reels.end(), "100 "), reels.end());
  // Kind 1: reels 1 and 2 by their 'D' and 'S', 42 without a line; End
  // leaves the last one on top.
  EXPECT_TRUE(Contains(r.out, "build 0\nedls entries 3\n[001 Interviews][002 Harbour][042 Final]\n")) << r.out;
  EXPECT_TRUE(Contains(r.out, "edls 7 top 2 selected 2 [042 Final]\nedls restored yes\n")) << r.out;
  EXPECT_TRUE(Contains(r.out, "edls -1 top 0 selected -1 []\nedls restored yes\n")) << r.out;
  EXPECT_TRUE(Contains(r.out, "edls 7 top 0 selected 1 [002 Harbour]\nedls restored yes\nchoice -1\n")) << r.out;
  std::vector<std::string> edls = DrawnTexts(r.text, "Select EDL");
  EXPECT_EQ(std::find(edls.begin(), edls.end(), "003 "), edls.end());
  EXPECT_NE(std::find(edls.begin(), edls.end(), "002 Harbour"), edls.end());
}

TEST(ToolkitTools, HelpViewerWalksTopics) {
  ToolRun r = RunTools("tools_help.txt");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_TRUE(Contains(r.out, "choice 98\nhelp topic 30\nhelp restored yes\n")) << r.out;
  std::vector<std::string> d = DrawnTexts(r.text, "Help Options -    Esc: Exit   T: Topics   Cursor Keys to Move");
  auto count = [&](const std::string& t) { return std::count(d.begin(), d.end(), t); };
  // Trim drawn three times (opened, PgDn, End), each page from its first line.
  EXPECT_EQ(count("  Trim changes an edit point of the EDL at the record position."), 3);
  EXPECT_GE(count("   1 The editor screen          16 Record"), 2);
  EXPECT_EQ(count("  Load Edit EDL      opens an EDL you edited before, by number."), 1);
  EXPECT_EQ(count("  current number and label; type over them and press Enter."), 1);
  EXPECT_EQ(count("  Type the digits from the left: each digit moves in at the right."), 1);
}

}  // namespace
