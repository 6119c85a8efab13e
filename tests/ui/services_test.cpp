// The low-level services over the hosted DOS, BIOS and EMS: the editor's
// banks in the page frame, ticks across midnight, paths and whole files,
// and the device switch matchers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/machine/arena.h"
#include "platform/machine/cpu.h"
#include "platform/machine/ini.h"
#include "tests/support/test_machine.h"
#include "tests/ui/ui_test_util.h"
#include "ui/ems_services.h"
#include "ui/sh_switches.h"
#include "ui/sys_services.h"

namespace {

// Writes a word into each physical page, tagged with the handle's logical page.
void Tag(int16_t handle, uint16_t logical) {
  // The tag is written through physical page 0 but lives in the logical page behind it, so it can
  // be seen wherever that page is mapped later. Tagging changes the mapping of page 0, so a bank
  // must be mapped again before its pages are checked.
  EmsMap(handle, 0, logical);
  Poke16(Linear(EmsPagePtr(0)), uint16_t(0xA000 + logical));
}

// Gives A000h plus the logical page now mapped there: A005h means logical page 5. The tag does not
// hold the handle.
uint16_t Shown(int physical) { return Peek16(Linear(EmsPagePtr(physical))); }

// Tags each logical page of the three handles, then maps bank after bank and reads the tags back
// through the page frame to see which page landed where.
TEST(EmsBanks, EveryBankShowsItsPagesAndTheEventBankIsTheRestingState) {
  TestMachine m;
  ASSERT_EQ(EmsDetect(), 1);
  EXPECT_EQ(EmsVersion(), 0x40);
  EXPECT_EQ(EmsPageFrame(), 0xE000);
  uint16_t free_before = EmsFreePages();
  EmsInitEditor();
  const EmsBankLayout& b = EmsBanks();
  EXPECT_EQ(EmsHandlePages(b.main), kEmsMainPages);
  EXPECT_EQ(EmsHandlePages(b.mix), kEmsMixPages);
  EXPECT_EQ(EmsHandlePages(b.cache), kEmsCachePages);
  // 34 is the sum of the three handles: 18 main, 12 mix and 4 cache pages, the same ranges that
  // are tagged below.
  EXPECT_EQ(EmsFreePages(), free_before - 34);
  EXPECT_EQ(Linear(b.events), 0xE0000u);
  for (uint16_t p = 0; p < 18; ++p) Tag(b.main, p);
  for (uint16_t p = 0; p < 12; ++p) Tag(b.mix, p);
  for (uint16_t p = 0; p < 4; ++p) Tag(b.cache, p);

  struct Case {
    const char* bank;
    void (*map)();
    uint16_t pages[4];
  } cases[] = {
      {"event", EmsMapEventBank, {0, 1, 2, 3}},
      {"image", EmsMapImageBank, {4, 5, 6, 7}},
      {"spare", EmsMapSpareBank, {10, 11, 12, 13}},
      {"catalog", EmsMapCatalogBank, {14, 15, 16, 17}},
  };
  for (const Case& c : cases) {
    c.map();
    for (int p = 0; p < 4; ++p) EXPECT_EQ(Shown(p), 0xA000 + c.pages[p]) << c.bank << " " << p;
  }
  // Starting from the event bank gives physical pages 0 and 3 known contents, so the checks show
  // that the label bank replaces only the two in the middle.
  EmsMapEventBank();
  EmsMapLabelBank();  // physical 1-2 only
  EXPECT_EQ(Shown(0), 0xA000);
  EXPECT_EQ(Shown(1), 0xA008);
  EXPECT_EQ(Shown(2), 0xA009);
  EXPECT_EQ(Shown(3), 0xA003);
  EmsMapMixPages(3);
  EXPECT_EQ(Shown(0), 0xA002);
  EXPECT_EQ(Shown(1), 0xA008);  // mix page 3 + 5
  EmsMapCachePage(2);
  EXPECT_EQ(Shown(0), 0xA002);
  // The cache pages are numbered 0 to 3, so 4 is the first number out of range. It is ignored
  // without setting an error status.
  EmsMapCachePage(4);  // no such slot: nothing changes
  EXPECT_EQ(Shown(0), 0xA002);
  EXPECT_EQ(EmsLastStatus(), 0);
  // b.events is a fixed address in the frame and shows whatever is mapped there, so the event bank
  // has to be back before it is read.
  EmsMapEventBank();
  EXPECT_EQ(Peek16(Linear(b.events)), 0xA000);
  EmsFreeEditor();
  EXPECT_EQ(EmsFreePages(), free_before);
  EXPECT_EQ(EmsBanks().main, -1);
  // Without handles the banks map nothing.
  EmsMapImageBank();
  EXPECT_EQ(EmsLastStatus(), 0);
  // 83h is the EMS status for an unknown handle. It is returned and also kept as the last status.
  EXPECT_EQ(EmsFree(200), 0x83);
  EXPECT_EQ(EmsLastStatus(), 0x83);
  EXPECT_EQ(EmsAlloc(60000), -1);
}

// Here EmsInitEditor is not called: the image bank comes from logical pages 4 to 7 of a handle
// that the caller allocated and must free itself.
TEST(EmsBanks, TheShellsWorkHandleCarriesTheImageBank) {
  TestMachine m;
  int16_t work = EmsAlloc(16);
  ASSERT_GE(work, 0);
  for (uint16_t p = 0; p < 16; ++p) Tag(work, p);
  EmsUseWorkHandle(work);
  EmsMapImageBank();
  for (int p = 0; p < 4; ++p) EXPECT_EQ(Shown(p), 0xA004 + p);
  EmsFreeEditor();  // not the shell's handle
  EXPECT_EQ(EmsHandlePages(work), 16);
  EXPECT_EQ(EmsFree(work), 0);
}

TEST(EmsBanks, NoDriverIsDetected) {
  TestMachine m(IniTextSet(TestMachine::DefaultIniText(), "ems", "enabled", "no"));
  EXPECT_EQ(EmsDetect(), 0);
  EXPECT_EQ(EmsLastStatus(), 0);
}

// Sets the BIOS tick count through INT 1Ah, function 1, high word in CX and low word in DX. The
// midnight flag at 0040:0070 is poked after the call, so nothing the interrupt does to it can undo
// the setting.
void SetTicks(uint32_t t, bool midnight) {
  Regs r;
  r.ax = 0x0100;
  r.cx = uint16_t(t >> 16);
  r.dx = uint16_t(t);
  Int86(0x1A, r);
  if (midnight) Poke8(0x470, 1);
}

TEST(SysTicks, MidnightAddsADayThatLaterReadsKeep) {
  TestMachine m;
  SetTicks(1573000, false);
  uint32_t before = SysTicks();
  SetTicks(5, true);  // the BIOS passed midnight
  uint32_t after = SysTicks();
  // The first read may already include whole days, so they are rounded out of it and carried over.
  // With before = 1573000 the result is one day + 5; with before = one day + 1573000 it is two
  // days + 5.
  EXPECT_EQ(after, 5u + kSysTicksPerDay + (before >= kSysTicksPerDay ? before / kSysTicksPerDay * kSysTicksPerDay : 0));
  EXPECT_GT(after, before);
  uint32_t next = SysTicks();
  EXPECT_GE(next, after);  // never backwards
  SysWaitTicks(3);
  EXPECT_GE(SysTicks(), next + 3);
}

TEST(SysPaths, SearchFindsTheCurrentDirectoryFirstAndSkipsElementsThatDoNotFit) {
  std::string longdir(250, 'X');
  // The long element, a backslash and TOOL.DAT make 262 characters. The search must pass over it
  // and still reach C:\BIN, which comes before C:\NK.
  TestMachine m(IniTextSet(TestMachine::DefaultIniText(), "dos", "path", "C:\\" + longdir + ";C:\\BIN;C:\\NK"));
  PutCFile(m, "BIN\\TOOL.DAT", "bin");
  PutCFile(m, "NK\\TOOL.DAT", "nk");
  PutCFile(m, "NK\\ONLY.DAT", "nk");
  const char* found = SysSearchPath("TOOL.DAT");
  ASSERT_NE(found, nullptr);
  EXPECT_STREQ(found, "C:\\BIN\\TOOL.DAT");
  ASSERT_NE(SysSearchPath("ONLY.DAT"), nullptr);
  EXPECT_STREQ(SysPathBuffer(), "C:\\NK\\ONLY.DAT");
  EXPECT_EQ(SysSearchPath("NONE.DAT"), nullptr);
  PutCFile(m, "TOOL.DAT", "root");  // the current directory C:\ wins
  EXPECT_STREQ(SysSearchPath("TOOL.DAT"), "C:\\TOOL.DAT");

  // Each call puts one element into the shared path buffer and returns where the next one starts,
  // or null after the last.
  const char* next = SysNextPathElement("C:\\A;C:\\B");
  EXPECT_STREQ(SysPathBuffer(), "C:\\A");
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(SysNextPathElement(next), nullptr);
  EXPECT_STREQ(SysPathBuffer(), "C:\\B");
  EXPECT_STREQ(SysFileNamePart("C:\\NK\\LG_FONT.ISS"), "LG_FONT.ISS");
  EXPECT_STREQ(SysFileNamePart("A:X"), "X");
  EXPECT_STREQ(SysCurrentDir(), "C:\\");
  // 1000h:1234h is linear 11234h, which becomes segment 1123h with the smallest offset, 4.
  FarPtr n = SysNormalizePtr(MakeFar(0x1000, 0x1234));
  EXPECT_EQ(n.seg, 0x1123);
  EXPECT_EQ(n.off, 4);
}

TEST(SysFiles, WholeFilesInAndOutInSteps) {
  TestMachine m;
  std::string big(40000, 0);
  for (size_t i = 0; i < big.size(); ++i) big[i] = char(i * 7);
  ASSERT_EQ(SysSaveFile("C:\\BIG.BIN", reinterpret_cast<const uint8_t*>(big.data()), uint32_t(big.size())), 0);
  EXPECT_EQ(SysFileSize("C:\\BIG.BIN"), 40000);
  // Filled with ones, so bytes that the load did not reach would differ from the pattern.
  std::string back(40000, 1);
  EXPECT_EQ(SysLoadFile("C:\\BIG.BIN", reinterpret_cast<uint8_t*>(back.data())), 0);
  EXPECT_EQ(back, big);
  PutCFile(m, "EMPTY.BIN", "");
  uint8_t none[4] = {9, 9, 9, 9};
  // An empty file gives the same result as a missing one, and the buffer stays untouched.
  EXPECT_EQ(SysLoadFile("C:\\EMPTY.BIN", none), 1);
  EXPECT_EQ(none[0], 9);
  EXPECT_EQ(SysLoadFile("C:\\ABSENT.BIN", none), 1);
  EXPECT_EQ(SysSaveFile("C:\\NODIR\\X.BIN", none, 4), 2);
  EXPECT_EQ(SysCountFiles("C:\\*.BIN"), 2);
  EXPECT_EQ(SysFileSize("C:\\ABSENT.BIN"), -1);

  const char* names[] = {"pear", "Apple", "apple", "fig", "Pear"};
  // The order goes by character code, capitals first: Apple, Pear, apple, fig, pear.
  SysSortStrings(names, 5);
  EXPECT_STREQ(names[0], "Apple");
  EXPECT_STREQ(names[1], "Pear");
  EXPECT_STREQ(names[2], "apple");
  EXPECT_STREQ(names[4], "pear");
}

TEST(Switches, AdaptorAndPointingDeviceSwitches) {
  struct Case {
    const char* arg;
    int16_t adaptor, mouse;
  } cases[] = {
      {"/e:7", 562, 0}, {"-E:7", 562, 0},   {"/e7", 0, 0},    {"e:7", 0, 0},    {"/a:6", 534, 0},     {"/h", 8, 0},
      {"/w:1", 66, 0},  {"/y:1", 28672, 0}, {"/e:1", 512, 0}, {"/E:5", 563, 0}, {"/m:d", 0, 32},      {"-M:D", 0, 0},
      {"/M:1", 0, 17},  {"/m:2", 0, 18},    {"/1", 0, 1},     {"/2", 0, 2},     {"/f", 4096 + 22, 0}, {"", 0, 0},
  };
  // Each argument goes to both matchers, and a switch meant for one gives 0 from the other. A form
  // without its colon or its leading sign, such as /e7 or e:7, matches neither.
  for (const Case& c : cases) {
    EXPECT_EQ(ShTkMatchAdaptorSwitch(c.arg), c.adaptor) << c.arg;
    EXPECT_EQ(ShTkMatchMouseSwitch(c.arg), c.mouse) << c.arg;
  }
  int rows = 0;
  // The table ends at a row whose code is not positive; that row is not counted.
  for (const ShTkDeviceRow* r = ShTkAdaptorTable(); r->code > 0; ++r) ++rows;
  EXPECT_EQ(rows, 62);

  struct Word {
    uint16_t word;
    int16_t code;
  } words[] = {{0x0300, 562},  {0x0310, 563},  {0x0200, 528}, {0x0210, 512}, {0x0230, 528},  {0x02B0, 560},
               {0x0218, 512},  {0x0208, 560},  {627, 627},    {0x0081, 130}, {0x0080, 128},  {0x4000, 0x4000},
               {0x0004, 6},    {0x0008, 8},    {0x0012, 19},  {0x0010, 16},  {0x0400, 1024}, {0x0100, 256},
               {0x0801, 2049}, {0x0800, 2048}, {0x0020, 32},  {0x0040, 66},  {0x0002, 66},   {0x0000, 0}};
  // Several words may share one code, as 0200h and 0230h both give 528, while 627 comes back
  // unchanged and 0 stays 0.
  for (const Word& w : words) EXPECT_EQ(ShTkDetectFromWord(w.word), w.code) << std::hex << w.word;
}

}  // namespace
