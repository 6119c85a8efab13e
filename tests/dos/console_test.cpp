// The console as programs use it: what they print is on the text screen
// (and in its snapshots), keys come from the machine's keyboard and its
// script, Ctrl-C and Ctrl-Break reach INT 1Bh and INT 23h, and the printer
// and serial devices are devices, not files.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/gfx/gfx.h"
#include "platform/gfx/vga.h"
#include "platform/machine/arena.h"
#include "platform/machine/cpu.h"
#include "platform/machine/machine.h"
#include "tests/machine/program_runs.h"
#include "tests/support/png_read.h"
#include "tests/support/test_machine.h"
#include "ui/mn_startup.h"

namespace {

// Row `row` of the text page as characters.
std::string TextRow(int row) {
  std::string s;
  for (int col = 0; col < 80; ++col) s += char(Peek8(0xB8000 + uint32_t(row * 80 + col) * 2));
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

std::string Script(const TestMachine& m, const std::string& text) {
  std::string path = m.Path("script.txt");
  std::ofstream(path) << text;
  return "NK_SCRIPT=" + path;
}

TEST(Console, AFatalExitIsOnTheTextScreenAndInItsSnapshot) {
  TestMachine m("", false);
  ProgramRun p(m.dir(), "fatalprobe", {"Pxrss Fatal error 110."});
  EXPECT_EQ(p.Wait(), kMnFatalCode) << p.out();
  EXPECT_NE(p.out().find("Pxrss Fatal error 110."), std::string::npos) << "and on the host's output";
  ASSERT_EQ(MachineAttach(m.dir(), "TEST"), 0);
  EXPECT_EQ(TextRow(1), "Pxrss Fatal error 110.");
  ASSERT_EQ(GfxSnapshot("fatal"), 0);
  Png png;
  ASSERT_TRUE(ReadPng(m.Path("state/fatal.png"), &png));
  int w, h;
  VgaRenderSize(&w, &h);
  ASSERT_EQ(png.width, w);
  std::vector<uint32_t> screen(size_t(w) * h);
  VgaRender(screen.data());
  int lit = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      ASSERT_EQ(png.At(x, y), screen[size_t(y) * w + x] & 0xFFFFFF) << x << "," << y;
      if (png.At(x, y) != png.At(0, 0)) ++lit;
    }
  EXPECT_GT(lit, 300) << "the text's glyphs are drawn";
  MachineDetach();
}

TEST(Console, DosOutputGoesToTheTextScreen) {
  TestMachine m("", false);
  ProgramRun p(m.dir(), "dosprobe", {"hwrite:1:first line\r\n", "hwrite:1:second\tline"});
  EXPECT_EQ(p.Wait(), 0);
  EXPECT_NE(p.out().find("first line\r\nsecond\tline"), std::string::npos) << p.out();
  ASSERT_EQ(MachineAttach(m.dir(), "TEST"), 0);
  EXPECT_EQ(TextRow(0), "first line");
  EXPECT_EQ(TextRow(1), "second  line");  // a tab to the next column of 8
  MachineDetach();
}

// Keys from the script; Ctrl-C at a read that checks, Ctrl-Break from the
// keyboard, and Ctrl-C in the buffer at any call while checking is on.
TEST(Console, CtrlCAndCtrlBreakReachInt23) {
  struct Case {
    const char* name;
    std::string script;
    std::vector<std::string> args;
    const char* notes;  // what C:\NOTES.TXT holds (of the child)
    const char* absent;
  } cases[] = {
      {"keys then Ctrl-C ends the program (exit type 1)", "type ab\nkey ctrl+c\n", {"spawn:DOSPROBE:keys"},
       "spawned=0 ax=256", "keys="},
      {"a handler of its own lets the read go on", "type ab\nkey ctrl+c\ntype c\n", {"hook23", "keys"},
       "int23", "keys=ab\x03"},
      {"Ctrl-Break", "type a\nkey ctrl+Scroll\n", {"spawn:DOSPROBE:keys"}, "spawned=0 ax=256", "keys="},
      {"checking on: any call", "key a\nkey ctrl+c\n", {"break:on", "keys1", "yield:5", "peek", "calls:3"}, nullptr,
       "calls done"},
      {"checking off: only console calls", "key a\nkey ctrl+c\n", {"break:off", "keys1", "yield:5", "peek", "calls:3"},
       "calls done", nullptr},
  };
  for (const Case& c : cases) {
    TestMachine m("", false);
    ProgramRun p(m.dir(), "dosprobe", c.args, {Script(m, c.script)});
    p.Wait();
    std::string notes = m.Read("c/NOTES.TXT");
    if (c.notes) {
      EXPECT_NE(notes.find(c.notes), std::string::npos) << c.name << ": " << notes << p.out();
    }
    if (c.absent) {
      EXPECT_EQ(notes.find(c.absent), std::string::npos) << c.name << ": " << notes;
    }
  }
}

TEST(Console, PrinterAndSerialNamesAreDevices) {
  TestMachine m("", false);
  struct Case {
    const char* line;
    int rc;
    const char* file;  // state file that gets it
    const char* holds;
  } cases[] = {
      {"ECHO report > LPT1", 0, "state/lpt1.out", "report\r\n"},
      {"ECHO page > PRN", 0, "state/lpt1.out", "report\r\npage\r\n"},
      {"ECHO hi > COM1", 0, "state/com1.log", "sent 69h 'i'"},
      {"ECHO aux > AUX", 0, "state/com1.log", "sent 78h 'x'"},
      {"ECHO lost > LPT2", 1, nullptr, nullptr},  // no second printer: not ready
  };
  for (const Case& c : cases) {
    ProgramRun p(m.dir(), "nkmachine", {"run", "COMMAND", "/C", c.line});
    EXPECT_EQ(p.Wait(), c.rc) << c.line << ": " << p.out();
    if (c.file) {
      EXPECT_NE(m.Read(c.file).find(c.holds), std::string::npos) << c.line << ": " << m.Read(c.file);
    }
  }
  for (const char* name : {"LPT1", "LPT2", "PRN", "COM1", "AUX"})
    EXPECT_FALSE(HostFileExists(m.Path(std::string("c/") + name))) << name << " is no file";
}

}  // namespace

namespace {

// INT 10h 13h: a string with one attribute at a place, the cursor moved
// when AL bit 0 asks; with CR LF it goes on as teletype does.
TEST(Console, VideoWriteString) {
  TestMachine m;
  const char text[] = "\r\nUnexpected stop\r\n";
  ArenaWrite(0x20000, text, sizeof text - 1);
  Regs r;
  r.ax = 0x1301;
  r.bx = 0x0004;
  r.cx = uint16_t(sizeof text - 1);
  r.dx = 0x0305;  // row 3, column 5
  r.es = 0x2000;
  r.bp = 0;
  Int86(0x10, r);
  EXPECT_EQ(TextRow(4), "Unexpected stop");
  EXPECT_EQ(Peek8(0xB8000 + (4 * 80) * 2 + 1), 0x04) << "in colour 4";
  EXPECT_EQ(Peek8(0x450), 0);  // column 0
  EXPECT_EQ(Peek8(0x451), 5);  // row 5, after the last CR LF
  // Without bit 0 the cursor stays.
  r.ax = 0x1300;
  r.cx = 3;
  r.dx = 0x0A00;
  r.bp = 2;
  Int86(0x10, r);
  EXPECT_EQ(TextRow(10), "Une");
  EXPECT_EQ(Peek8(0x451), 5);
}

}  // namespace
