// Input scripts: keys and clicks read back through the kit's raw queue as
// BIOS records with shift flags and tick stamps; one script drives a chain
// of programs; its end ends a program that waits for input.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/gfx/gfx.h"
#include "platform/machine/clock.h"
#include "platform/machine/cpu.h"
#include "platform/machine/machine.h"
#include "tests/support/png_read.h"
#include "tests/support/test_machine.h"

namespace {

// Writes `text` as the script of the test and names it in NK_SCRIPT.
class ScriptFile {
 public:
  explicit ScriptFile(const std::string& text) {
    path_ = testing::TempDir() + "/script-" + testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
    std::ofstream(path_) << text;
    setenv("NK_SCRIPT", path_.c_str(), 1);
  }
  ~ScriptFile() {
    unsetenv("NK_SCRIPT");
    std::remove(path_.c_str());
  }

 private:
  std::string path_;
};

TEST(Script, KeysAndClicksReadBackAsRawRecords) {
  ScriptFile script(
      "# keys with their shift states\n"
      "key a\n"
      "key shift+a\n"
      "key ctrl+a\n"
      "key alt+F3 shift+F3\n"
      "key ctrl+Home\n"
      "key KpPlus\n"
      "key Caps b Caps\n"
      "move 100 120\n"
      "click left\n"
      "wait 3 ticks\n"
      "click left\n"
      "wait 7\n"
      "click right\n");
  TestMachine m;
  ASSERT_EQ(GfxInit(-562), 0);
  GfxInputOn();
  ASSERT_EQ(GfxMouseStart(32), 0);
  GfxTrackCursor(true);
  struct Want {
    uint8_t ch, scan;
    uint16_t state;
    int x, y;  // -1: any
  };
  const Want want[] = {
      {0x61, 0x1E, 0x0000, -1, -1}, {0x41, 0x1E, 0x0002, -1, -1}, {0x01, 0x1E, 0x0004, -1, -1},
      {0x00, 0x6A, 0x0008, -1, -1}, {0x00, 0x56, 0x0002, -1, -1}, {0xE0, 0x77, 0x0004, -1, -1},
      {0x2B, 0x4E, 0x0000, -1, -1}, {0x42, 0x30, 0x0040, -1, -1}, {0x00, 0x00, 0x0000, 100, 120},
      {0x00, 0x00, 0x0400, 100, 120}, {0x00, 0x00, 0x0000, 100, 120}, {0x00, 0x00, 0x0400, 100, 120},
      {0x00, 0x00, 0x0000, 100, 120}, {0x00, 0x00, 0x0100, 100, 120}, {0x00, 0x00, 0x0000, 100, 120},
  };
  const size_t n = sizeof want / sizeof want[0];
  std::vector<GfxInputRecord> got;
  for (int i = 0; i < 100000 && got.size() < n; ++i) {
    GfxInputRecord rec;
    if (GfxReadInput(&rec)) got.push_back(rec);
    else HostYield();
  }
  ASSERT_EQ(got.size(), n);
  for (size_t i = 0; i < n; ++i) {
    EXPECT_EQ(got[i].ch, want[i].ch) << "record " << i;
    EXPECT_EQ(got[i].scan, want[i].scan) << "record " << i;
    EXPECT_EQ(got[i].state, want[i].state) << "record " << i;
    if (want[i].x >= 0) {
      EXPECT_EQ(got[i].x, want[i].x) << "record " << i;
      EXPECT_EQ(got[i].y, want[i].y) << "record " << i;
    }
  }
  // Press to press: 3 ticks (a double click at the menu system's 6), then 7.
  EXPECT_EQ(uint16_t(got[11].stamp - got[9].stamp), 3);
  EXPECT_EQ(uint16_t(got[13].stamp - got[11].stamp), 7);
  // Positions are in the current port's coordinates.
  GfxPort* port = GfxPortAlloc();
  GfxPortOrigin(port, 40, 20);
  GfxSetPort(port);
  int x, y;
  GfxCursorPos(&x, &y);
  EXPECT_EQ(x, 60);
  EXPECT_EQ(y, 100);
  GfxSetPort(GfxScreenPort());
  GfxPortFree(port);
}

TEST(Script, OneScriptDrivesAChainOfPrograms) {
  ScriptFile script("type abc\nwait 2\n  TYPE xyz\n");
  TestMachine m("", false);
  std::string out;
  EXPECT_EQ(m.Run("nk_input_probe", "keys 3 exec 3", &out), 0) << out;
  EXPECT_EQ(out,
            "key 1E61\nkey 3062\nkey 2E63\n"
            "key 2D78\nkey 1579\nkey 2C7A\n");
}

TEST(Script, ItsEndEndsAProgramThatWaits) {
  ScriptFile script("type ab\n");
  TestMachine m("", false);
  std::string out;
  EXPECT_EQ(m.Run("nk_input_probe", "keys 5", &out), kExitScriptEnd) << out;
  EXPECT_NE(out.find("key 1E61\nkey 3062\n"), std::string::npos) << out;
  EXPECT_NE(out.find("ended while PROBE waits for input"), std::string::npos) << out;
  // A program that polls the kit's queue ends too, after the grace period.
  EXPECT_EQ(m.Run("nk_input_probe", "poll", &out), kExitScriptEnd) << out;
}

TEST(Script, PollingProgramGetsItsRecordsBeforeTheEnd) {
  ScriptFile script("key Esc\nclick middle 10 20\n");
  TestMachine m("", false);
  std::string out;
  EXPECT_EQ(m.Run("nk_input_probe", "poll", &out), kExitScriptEnd) << out;
  EXPECT_NE(out.find("record 1B 01 0000 "), std::string::npos) << out;
  EXPECT_NE(out.find("record 00 00 0200 10 20\n"), std::string::npos) << out;
}

// A script's end lets go of what it holds, so a polling program still sees
// the script end (a held key would repeat for ever).
TEST(Script, EndsWithKeysAndButtonsStillDown) {
  for (const char* text : {"down x\n", "press left\n", "down Ctrl\npress right\n"}) {
    ScriptFile script(text);
    TestMachine m("", false);
    std::string out;
    EXPECT_EQ(m.Run("nk_input_probe", "poll", &out), kExitScriptEnd) << text << out;
  }
}

TEST(Script, RunningItAgainStartsAfresh) {
  ScriptFile script("key a\n");
  TestMachine m("", false);
  for (int run = 0; run < 2; ++run) {
    std::string out;
    EXPECT_EQ(m.Run("nk_input_probe", "keys 1", &out), 0) << "run " << run << ": " << out;
    EXPECT_EQ(out, "key 1E61\n") << "run " << run;
  }
}

TEST(Script, AClickWithoutAPlaceClicksAtThePointer) {
  ScriptFile script("move 100 120\nwait 1\nclick left\n");
  TestMachine m;
  ASSERT_EQ(GfxInit(-562), 0);
  GfxInputOn();
  ASSERT_EQ(GfxMouseStart(32), 0);
  GfxTrackCursor(true);
  std::vector<GfxInputRecord> got;
  for (int i = 0; i < 100000 && got.size() < 3; ++i) {
    GfxInputRecord rec;
    if (!GfxReadInput(&rec)) {
      HostYield();
      continue;
    }
    got.push_back(rec);
    if (got.size() == 1) GfxMoveCursor(300, 200);  // the program moves its pointer
  }
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].x * 1000 + got[0].y, 100120);
  for (int i = 1; i < 3; ++i) {
    EXPECT_EQ(got[i].state, i == 1 ? 0x400 : 0) << i;
    EXPECT_EQ(got[i].x * 1000 + got[i].y, 300200) << i;
  }
}

// Keys and buttons held when a program ends or execs are released for the
// next one: no phantom repeats, no button stuck down.
TEST(Script, HeldKeysAndButtonsStayWithTheirProgram) {
  struct Case {
    const char* script;
    const char* first;   // the program that ends or execs while input is held
    const char* second;  // run afterwards without the script ("" when the first execs it)
    const char* want;    // what the second program prints
  };
  const Case cases[] = {
      {"down x\nwait 3 s\n", "poll until x exec count 1500", "", "state 0000\n"},
      {"down x\n", "poll until x", "count 1500", "state 0000\n"},
      {"down LShift\nkey x\n", "poll until X", "count 500", "state 0000\n"},
      {"move 50 60\npress left\n", "poll until left", "count 500", "state 0000\n"},
  };
  for (const Case& c : cases) {
    TestMachine m("", false);
    std::string out;
    {
      ScriptFile script(c.script);
      int rc = m.Run("nk_input_probe", c.first, &out);
      if (*c.second) EXPECT_TRUE(rc == 0 || rc == kExitScriptEnd) << c.script << out;
      else EXPECT_EQ(rc, 0) << c.script << out;
    }
    if (*c.second) {
      EXPECT_EQ(m.Run("nk_input_probe", c.second, &out), 0) << out;
      EXPECT_EQ(out, c.want) << c.script;
    } else {
      size_t at = out.find("state ");
      ASSERT_NE(at, std::string::npos) << out;
      EXPECT_EQ(out.substr(at), c.want) << c.script;
      // Only the first program's own key: nothing repeated in the second.
      EXPECT_EQ(out.find("record 78 2D"), out.rfind("record 78 2D")) << out;
    }
  }
}

TEST(Script, SnapshotMarksWriteThePicture) {
  ScriptFile script("# the test card, before the first key\nsnapshot card\nkey x\n");
  TestMachine m("", false);
  std::string out;
  EXPECT_EQ(m.Run("nk_input_probe", "poll draw until x", &out), 0) << out;
  EXPECT_EQ(out.find("record 78 2D"), 0u) << out;
  Png png;
  ASSERT_TRUE(ReadPng(m.Path("state/card.png"), &png));
  ASSERT_EQ(png.width * 1000 + png.height, 640480);
  // The bars in the default palette, the white frame, the ground, the text.
  struct Pixel {
    int x, y;
    uint32_t rgb;
  };
  const Pixel pixels[] = {{20, 50, 0x000000}, {60, 50, 0x0000AA}, {100, 50, 0x00AA00}, {180, 99, 0xAA0000},
                          {620, 0, 0xFFFFFF}, {20, 120, 0xFFFFFF}, {619, 459, 0xFFFFFF}, {300, 300, 0x0000AA},
                          {21, 121, 0x0000AA}};
  for (const Pixel& p : pixels) EXPECT_EQ(png.At(p.x, p.y), p.rgb) << p.x << "," << p.y;
  int ink = 0;
  for (int y = 140; y < 156; ++y)
    for (int x = 40; x < 40 + 16 * 8; ++x) ink += png.At(x, y) == 0xFFFFFF;
  EXPECT_GT(ink, 100);
  EXPECT_NE(m.Read("state/snapshots.log").find("PROBE snapshot state/card.png"), std::string::npos);
}

TEST(Script, BadLinesNameTheirPlace) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"key a\nkey nosuchkey\n", ":2: unknown key \"nosuchkey\""},
      {"jump 3\n", ":1: unknown command \"jump\""},
      {"move 10\n", ":1: move needs X and Y"},
      {"wait 3 years\n", ":1: unknown unit \"years\""},
      {"snapshot ../x\n", ":1: snapshot names are letters, digits, _ and -"},
  };
  for (const Case& c : cases) {
    ScriptFile script(c.text);
    TestMachine m("", false);
    std::string out;
    EXPECT_EQ(m.Run("nk_input_probe", "keys 3", &out), kExitFault) << out;
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
  }
}

}  // namespace
