// Menu-system start-up on a fresh machine through the probe program: the
// adaptor and pointing-device switches, the font by screen size, the
// two-colour screen, the palette file and the fatal exits.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/machine/ini.h"
#include "tests/support/png_read.h"
#include "tests/support/test_machine.h"
#include "tests/ui/ui_test_util.h"

namespace {

std::string Data(const std::string& rel) {
  std::ifstream in(std::string(NK_SOURCE_DIR) + "/data/" + rel, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

constexpr const char* kFonts[] = {"SM_FONT.ISS", "MD_FONT.ISS", "LG_FONT.ISS", "VX_FONT.ISS",
                                  "S8_FONT.ISS", "M8_FONT.ISS", "L8_FONT.ISS", "V8_FONT.ISS"};

// A new machine carries the menu fonts and the toolkit's data in its system
// directory C:\NK (on PATH and METAPATH).
TEST(Startup, ANewMachineHasTheInstallationData) {
  TestMachine m("", false);
  for (const char* f : kFonts) EXPECT_EQ(m.Read(std::string("c/NK/") + f), Data(std::string("fonts/") + f)) << f;
  for (const char* f : {"NKC.ATT", "NKC6.ATT", "NKCAPTC.ATT", "NKC.PAL", "NK3C.ICN", "NK1C.ICN", "NKGRAPH6.ICN"})
    EXPECT_EQ(m.Read(std::string("c/NK/") + f), Data(std::string("ui/") + f)) << f;
}

struct Outcome {
  int code;
  std::string out;
};

Outcome Probe(const TestMachine& m, const std::string& args) {
  Outcome r;
  r.code = m.Run("ui_probe", args, &r.out);
  return r;
}

TEST(Startup, AdaptorAndPointingDeviceSwitches) {
  TestMachine m("", false);
  struct Case {
    const char* args;
    const char* want;
  } cases[] = {
      {"startup", "adaptor=562 mouse=32 size=640x480 colours=16 font=LG_FONT.ISS cell=8x16 error=0000"},
      {"startup /e:1 /m:1", "adaptor=562 mouse=32"},  // the editor's build matches nothing
      {"shell", "adaptor=562 mouse=32 size=640x480"},
      {"shell /E:1", "adaptor=512 mouse=32 size=640x350 colours=16 font=MD_FONT.ISS cell=8x14"},
      {"shell -a:6 /M:2", "adaptor=534 mouse=18 size=640x480 colours=256 font=L8_FONT.ISS"},
      {"shell /m:d -e:7", "adaptor=562 mouse=32"},
      {"shell /e:5",
       "adaptor=563 mouse=32 size=640x480 colours=2 font=LG_FONT.ISS cell=8x16 error=0000 map15=1 "
       "pen7=0 fill7=1"},
  };
  for (const Case& c : cases) {
    Outcome r = Probe(m, c.args);
    EXPECT_EQ(r.code, 0) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.want), std::string::npos) << c.args << "\n" << r.out;
  }
}

TEST(Startup, LargeScreenAndDetectedAdaptor) {
  TestMachine m(IniTextSet(TestMachine::DefaultIniText(), "gfx", "adaptor", "627"), false);
  Outcome r = Probe(m, "shell");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("adaptor=627 mouse=32 size=800x600 colours=16 font=VX_FONT.ISS cell=10x20"), std::string::npos)
      << r.out;
}

TEST(Startup, FatalExitsTellWhatFailed) {
  TestMachine m(IniTextSet(TestMachine::DefaultIniText(), "input", "mouse", "none"), false);
  // No font anywhere: text mode, the message, the pointer error, code 8.
  for (const char* f : kFonts) std::remove(m.Path(std::string("c/NK/") + f).c_str());
  Outcome r = Probe(m, "startup");
  EXPECT_EQ(r.code, 8);
  EXPECT_NE(r.out.find("\nMn FATAL err - no font file\r\nMn Sys Err = 0204h"), std::string::npos) << r.out;
  // A font only in a directory of PATH is found there.
  PutCFile(m, "NK\\LG_FONT.ISS", Data("fonts/LG_FONT.ISS"));
  r = Probe(m, "startup");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("mouse=0 "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("error=0204"), std::string::npos) << r.out;
  r = Probe(m, "fatal");
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_NE(r.out.find("\nEditor start-up failed.\r\nMn Sys Err = 0204h"), std::string::npos) << r.out;
  // An adaptor switch the kit has no model for.
  r = Probe(m, "shell /h");
  EXPECT_EQ(r.code, 8);
  EXPECT_NE(r.out.find("Mn Sys Err - FATAL - InitGrafix failed."), std::string::npos) << r.out;
  // A damaged font file is a loading failure.
  PutCFile(m, "NK\\LG_FONT.ISS", Data("fonts/LG_FONT.ISS").substr(0, 500));
  r = Probe(m, "startup");
  EXPECT_EQ(r.code, 8);
  EXPECT_NE(r.out.find("Mn FATAL Err - loading font"), std::string::npos) << r.out;
}

TEST(Startup, NoAdaptorDetected) {
  TestMachine m(IniTextSet(TestMachine::DefaultIniText(), "gfx", "adaptor", "0"), false);
  Outcome r = Probe(m, "shell");
  EXPECT_EQ(r.code, 8);
  EXPECT_NE(r.out.find("Mn Sys Err - FATAL - no valid device detected."), std::string::npos) << r.out;
}

// Without its banks the editor shows the notice box, waits for its answer
// and then ends through the fatal exit.
TEST(Startup, EditorBanksOrANoticeAndAFatalExit) {
  struct Case {
    const char* what;
    const char* section;
    const char* key;
    const char* value;
    int code;
    const char* want;
  } cases[] = {
      {"enough pages", "ems", "pages", "64", 0, "banks main=1 mix=2 cache=3 frame=E000"},
      {"too few pages", "ems", "pages", "30", 1, "Not enough EMS Memory."},
      {"no driver", "ems", "enabled", "no", 1, "EMS Memory not loaded."},
  };
  for (const Case& c : cases) {
    TestMachine m(IniTextSet(TestMachine::DefaultIniText(), c.section, c.key, c.value), false);
    std::string script = m.Path("notice.txt");
    FILE* f = std::fopen(script.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("wait 2\nsnapshot ems_notice\nkey o\n", f);
    std::fclose(f);
    setenv("NK_SCRIPT", script.c_str(), 1);
    Outcome r = Probe(m, "ems");
    unsetenv("NK_SCRIPT");
    EXPECT_EQ(r.code, c.code) << c.what << "\n" << r.out;
    std::string log = m.Read("state/text.log");
    if (c.code == 0) {
      EXPECT_NE(r.out.find(c.want), std::string::npos) << c.what << "\n" << r.out;
      EXPECT_EQ(log.find("EMS Memory Error:"), std::string::npos) << c.what;
      continue;
    }
    // The box's title, its line and its button on the screen, then the
    // same two lines on the console after the fatal exit.
    EXPECT_NE(log.find("\"EMS Memory Error:\""), std::string::npos) << c.what << "\n" << log.substr(0, 600);
    EXPECT_NE(log.find(std::string("\"") + c.want + "\""), std::string::npos) << c.what;
    EXPECT_NE(log.find("\" Okay \""), std::string::npos) << c.what;
    Png notice;
    ASSERT_TRUE(ReadPng(m.Path("state/ems_notice.png"), &notice)) << c.what;
    EXPECT_EQ(notice.At(232, 225), 0xFFFF55u) << c.what;  // the box's fill beside its lines: yellow (scheme 8)
    EXPECT_NE(r.out.find(std::string("\nEMS Memory Error:\n") + c.want), std::string::npos) << c.what << "\n"
                                                                                         << r.out;
    EXPECT_EQ(r.out.find("banks"), std::string::npos) << c.what;
  }
}

// Double clicks on the machine's clock: two clicks 3 ticks apart are one,
// 10 ticks apart are not.
TEST(Startup, DoubleClicksOnTheVirtualClock) {
  TestMachine m("", false);
  std::string script = m.Path("clicks.txt");
  FILE* f = std::fopen(script.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs(
      "click left 100 100\nwait 3 ticks\nclick left 100 100\nwait 30 ticks\n"
      "click left 200 100\nwait 10 ticks\nclick left 200 100\nwait 30 ticks\n",
      f);
  std::fclose(f);
  setenv("NK_SCRIPT", script.c_str(), 1);
  Outcome r = Probe(m, "double");
  unsetenv("NK_SCRIPT");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("double=1\ndouble=0\n"), std::string::npos) << r.out;
}

TEST(Startup, PaletteFileFromMetapath) {
  std::string full, fifteen;
  for (int i = 0; i < 16; ++i) full += i == 1 ? "1100 2200 3300\n" : "0 0 0\n";
  fifteen = full.substr(0, full.rfind("0 0 0\n"));
  struct Case {
    const char* what;
    const char* file;  // under C:, "" for none
    std::string text;
    const char* want;  // the DAC keeps 6 bits of each value
  } cases[] = {
      {"16 lines in the METAPATH directory", "NK\\NKC.PAL", full, "palette=1 colour1=1041 2082 30C3"},
      {"15 lines: not used", "NK\\NKC.PAL", fifteen, "palette=0 colour1=0000 0000 AAAA"},
      {"a bad line: not used", "NK\\NKC.PAL", "0 0 0\nred 0 0\n" + full, "palette=0 colour1=0000 0000 AAAA"},
      {"not in METAPATH", "NKC.PAL", full, "palette=0 colour1=0000 0000 AAAA"},
  };
  for (const Case& c : cases) {
    TestMachine m("", false);
    std::remove(m.Path("c/NK/NKC.PAL").c_str());  // the installed palette
    PutCFile(m, c.file, c.text);
    Outcome r = Probe(m, "palette");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find(c.want), std::string::npos) << c.what << "\n" << r.out;
  }
}

}  // namespace
