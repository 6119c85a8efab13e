// The screen-save store: the band rule, bit-exact saves of the whole screen
// through each back end, the order in which back ends are tried when one
// is short, failed saves that give back what they took, the table limits,
// and the swap file's place, growth and safety.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos/dos_faults.h"
#include "platform/dos/dos_files.h"
#include "platform/machine/cpu.h"
#include "platform/machine/ini.h"
#include "tests/support/test_machine.h"
#include "ui/ems_services.h"
#include "ui/mn_save.h"
#include "ui/mn_startup.h"
#include "ui/tk_error.h"

namespace {

const GfxRect kScreen{0, 0, 639, 479};

std::vector<uint8_t> Screen() {
  std::vector<uint8_t> img(GfxImageSize(kScreen));
  GfxImageRead(kScreen, img.data());
  return img;
}

void Picture() {
  for (int y = 0; y < 480; ++y) {
    GfxSetPen((y * 7) % 16);
    GfxMoveTo(0, y);
    GfxLineTo(639 - (y % 13) * 17, y);
  }
  for (int x = 0; x < 640; x += 9) {
    GfxSetPen(x % 16);
    GfxMoveTo(x, 0);
    GfxLineTo(x, 479 - x / 3);
  }
}

void Scribble() {
  GfxSetPen(5);
  GfxFillRect(kScreen, kGfxPatternSolid);
}

uint16_t LargestDosBlock() {
  Regs r;
  r.ax = 0x4800;
  r.bx = 0xFFFF;
  Int86(0x21, r);
  return r.bx;
}

std::string MachineIni(const char* section, const char* key, const std::string& value) {
  return IniTextSet(TestMachine::DefaultIniText(), section, key, value);
}

class Store : public ::testing::Test {
 protected:
  void Start(const std::string& ini = "") {
    m_ = std::make_unique<TestMachine>(ini);
    TestMachine& m = *m_;
    ASSERT_EQ(GfxInit(-562), 0);
    MnUseShellSaveBackEnds();
    MnSetSaveOptions(kMnSaveDefaultOptions);
    mkdir(m.Path("c/TMP").c_str(), 0777);
    Picture();
    before_ = Screen();
  }
  void TearDown() override {
    DosFaultClear();
    if (m_) MnFreeAllAreas();
  }
  std::unique_ptr<TestMachine> m_;
  std::vector<uint8_t> before_;
};

TEST(StoreBands, TheScreenIsCutIntoTheFewestBandsThatFitAPage) {
  TestMachine m;
  ASSERT_EQ(GfxInit(-562), 0);
  EXPECT_EQ(MnPageSize(), 16384u);
  // 640 x 480 x 4 planes: 324 bytes a row, so 50 rows fit; 10 bands of 48.
  EXPECT_EQ(MnBandCount(kScreen), 10);
  for (int i = 0; i < 10; ++i) {
    GfxRect b = MnBand(kScreen, 10, i);
    EXPECT_EQ(b.y1, i * 48);
    EXPECT_EQ(b.y2, i * 48 + 47);
    EXPECT_LT(GfxImageSize(b), kMnBandImageLimit);
  }
  struct Case {
    GfxRect r;
    int bands;
  } cases[] = {{{0, 0, 639, 49}, 1},  {{0, 0, 639, 50}, 2},  {{10, 10, 20, 10}, 1},
               {{0, 0, 639, 100}, 3}, {{5, 9, 4, 9}, 0},     {{0, 9, 639, 8}, 0}};
  for (const Case& c : cases) {
    int n = MnBandCount(c.r);
    EXPECT_EQ(n, c.bands) << c.r.y2;
    if (n > 0) {
      EXPECT_EQ(MnBand(c.r, n, n - 1).y2, c.r.y2);  // the last band ends at y2
    }
  }
}

TEST_F(Store, TheWholeScreenComesBackBitExactThroughEachBackEnd) {
  Start();
  uint16_t largest = LargestDosBlock();
  int16_t handles = EmsHandleCount();
  for (uint16_t kind : {kMnSaveEms, kMnSaveMemory, kMnSaveDisk}) {
    MnSetSaveOptions(kind);
    int16_t h = MnSaveArea(kScreen);
    ASSERT_GE(h, 0) << kind;
    EXPECT_EQ(MnSaveEntryAt(h)->kind, kind);
    EXPECT_EQ(MnSaveEntryAt(h)->bands, 10);
    Scribble();
    MnRedrawArea(h, 0, 0);  // kept
    EXPECT_EQ(Screen(), before_) << kind;
    Scribble();
    MnRestoreArea(int16_t(h | 0x300), 0, 0);  // a handle above 255 counts by its low byte
    EXPECT_EQ(Screen(), before_) << kind;
    EXPECT_EQ(MnSaveEntryAt(h)->kind, 0);
    MnRestoreArea(h, 0, 0);  // freed: nothing happens
    EXPECT_EQ(Screen(), before_);
  }
  EXPECT_EQ(EmsHandleCount(), handles);
  EXPECT_EQ(LargestDosBlock(), largest);
  ShTkSwapState s = ShTkSwapInfo();
  EXPECT_EQ(s.free, s.total);
  // A band put back at an offset lands moved.
  MnSetSaveOptions(kMnSaveMemory);
  GfxRect small{100, 100, 131, 115};
  int16_t h = MnSaveArea(small);
  Scribble();
  MnRestoreArea(h, 200, 50);
  GfxRect moved{300, 150, 331, 165};
  std::vector<uint8_t> a(GfxImageSize(small)), b(GfxImageSize(moved));
  Scribble();
  GfxImageWrite(before_.data(), 0, 0);
  GfxImageRead(small, a.data());
  h = MnSaveArea(small);
  Scribble();
  MnRestoreArea(h, 200, 50);
  GfxImageRead(moved, b.data());
  EXPECT_EQ(a, b);
}

TEST_F(Store, BackEndsAreTriedInOrderWhenOneIsShort) {
  Start(MachineIni("ems", "pages", "3"));
  TestMachine& m = *m_;
  // EMS with 3 free pages: 265, then DOS memory.
  TkSetLastError(0);
  int16_t h1 = MnSaveArea(kScreen);
  EXPECT_EQ(TkGetLastError(), kTkErrEmsTooFewPages);
  ASSERT_GE(h1, 0);
  EXPECT_EQ(MnSaveEntryAt(h1)->kind, kMnSaveMemory);
  // No DOS memory: the swap file, made in TMP with 10 pages.
  ASSERT_EQ(ShTkSwapOpen(10), 0);  // made before memory runs out (its page buffer is memory too)
  uint16_t largest = LargestDosBlock();
  DosFaultSet(kDosFaultAlloc, 3);
  int16_t h2 = MnSaveArea(kScreen);
  DosFaultClear();
  ASSERT_GE(h2, 0);
  EXPECT_EQ(MnSaveEntryAt(h2)->kind, kMnSaveDisk);
  EXPECT_EQ(TkGetLastError(), kTkErrSaveNoMemory);
  EXPECT_EQ(LargestDosBlock(), largest);  // the three blocks had were given back
  EXPECT_STREQ(ShTkSwapPath(), "C:\\TMP\\$TAVREN$.SAV");
  struct stat st;
  ASSERT_EQ(stat(m.Path("c/TMP/$TAVREN$.SAV").c_str(), &st), 0);
  // 10 pages at first; a tenth band finds fewer than 2 free and grows it by 4.
  EXPECT_EQ(ShTkSwapInfo().total, 14);
  EXPECT_EQ(st.st_size, 14 * 16384);
  // Neither EMS, memory nor disk: repaint only.
  MnSetSaveOptions(kMnSaveEms | kMnSaveRepaint);
  int16_t h3 = MnSaveArea(kScreen);
  EXPECT_EQ(MnSaveEntryAt(h3)->kind, kMnSaveRepaint);
  Scribble();
  MnRestoreArea(h2, 0, 0);
  EXPECT_EQ(Screen(), before_);
  Scribble();
  MnRestoreArea(h1, 0, 0);
  EXPECT_EQ(Screen(), before_);
  MnFreeAllAreas();
  EXPECT_NE(stat(m.Path("c/TMP/$TAVREN$.SAV").c_str(), &st), 0);  // deleted with the saves
  EXPECT_EQ(MnSaveEntryAt(h3)->kind, 0);
}

TEST_F(Store, FailedSavesGiveBackWhatTheyTook) {
  Start(MachineIni("ems", "pages", "6"));
  MnSetSaveOptions(kMnSaveEms);
  int16_t handles = EmsHandleCount();
  uint16_t free_pages = EmsFreePages();
  TkSetLastError(0);
  EXPECT_EQ(MnSaveArea(kScreen), -1);  // 10 pages wanted, 6 there
  EXPECT_EQ(TkGetLastError(), kTkErrSaveEms);
  EXPECT_EQ(EmsHandleCount(), handles);
  EXPECT_EQ(EmsFreePages(), free_pages);
  for (int i = 0; i < kMnSaveEntries; ++i) EXPECT_EQ(MnSaveEntryAt(i)->kind, 0);
  // A memory chain that runs out at its fourth block frees the three.
  MnSetSaveOptions(kMnSaveMemory);
  uint16_t largest = LargestDosBlock();
  DosFaultSet(kDosFaultAlloc, 3);
  EXPECT_EQ(MnSaveArea(kScreen), -1);
  DosFaultClear();
  EXPECT_EQ(TkGetLastError(), kTkErrSaveNoMemory);
  EXPECT_EQ(LargestDosBlock(), largest);
  // The disk back end that cannot make its file is off from then on.
  ShTkSetSwapDir("C:\\NOSUCH");
  MnSetSaveOptions(kMnSaveDisk);
  EXPECT_EQ(MnSaveArea(kScreen), -1);
  EXPECT_EQ(TkGetLastError(), kTkErrSwapIo);
  EXPECT_EQ(MnGetSaveOptions() & kMnSaveDisk, 0);
}

TEST_F(Store, TableLimitsKindsAndRepaint) {
  Start();
  MnSetSaveOptions(kMnSaveRepaint);
  for (int i = 0; i < kMnSaveEntries; ++i) ASSERT_EQ(MnSaveArea(GfxRect{0, 0, 9, 9}), i);
  TkSetLastError(0);
  EXPECT_EQ(MnSaveArea(GfxRect{0, 0, 9, 9}), -1);
  EXPECT_EQ(TkGetLastError(), kTkErrSaveTableFull);
  MnFreeAllAreas();
  // A repaint-only entry restored at an offset fills the moved rectangle
  // with the kit's back colour and is gone.
  int16_t h = MnSaveArea(GfxRect{10, 10, 29, 19});
  GfxSetBack(12);
  MnRestoreArea(h, 100, 200);
  EXPECT_EQ(GfxGetPixel(110, 210), 12);
  EXPECT_EQ(GfxGetPixel(129, 219), 12);
  EXPECT_NE(GfxGetPixel(130, 219), 12);
  EXPECT_EQ(MnSaveEntryAt(h)->kind, 0);
  // A back-end call on a save of another kind: 259 and nothing drawn.
  MnSetSaveOptions(kMnSaveMemory);
  h = MnSaveArea(kScreen);
  Scribble();
  std::vector<uint8_t> scribbled = Screen();
  TkSetLastError(0);
  MnEmsRestore(h, 0, 0);
  EXPECT_EQ(TkGetLastError(), kTkErrSaveWrongKind);
  EXPECT_EQ(Screen(), scribbled);
  EXPECT_EQ(MnSaveEntryAt(h)->kind, kMnSaveMemory);
  MnFreeArea(h);
  EXPECT_EQ(MnSaveEntryAt(h)->kind, 0);
}

TEST_F(Store, AProgramWithoutTheDiskBackEndSkipsItSilently) {
  Start(MachineIni("ems", "enabled", "no"));
  TestMachine& m = *m_;
  MnSetSaveBackEnds(kMnSaveEms | kMnSaveRepaint);  // the editor's choice
  int16_t h = MnSaveArea(kScreen);                  // options 15: no EMS driver, no memory, no disk
  ASSERT_GE(h, 0);
  EXPECT_EQ(MnSaveEntryAt(h)->kind, kMnSaveRepaint);
  struct stat st;
  EXPECT_NE(stat(m.Path("c/TMP/$TAVREN$.SAV").c_str(), &st), 0);
  EXPECT_EQ(m.Read("state/console.log").find("disk save"), std::string::npos);
}

TEST_F(Store, TheSwapFileIsNeverReachedThroughALinkOrAnotherFile) {
  Start();
  TestMachine& m = *m_;
  std::string victim = m.Path("victim.txt");
  std::ofstream(victim) << "keep me";
  ASSERT_EQ(symlink(victim.c_str(), m.Path("c/TMP/$TAVREN$.SAV").c_str()), 0);
  MnSetSaveOptions(kMnSaveDisk);
  int16_t h = MnSaveArea(GfxRect{0, 0, 99, 99});
  std::ifstream in(victim);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, "keep me");
  struct stat st;
  if (h >= 0) {
    ASSERT_EQ(lstat(m.Path("c/TMP/$TAVREN$.SAV").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));  // the link was removed, a new file made
  }
  MnFreeAllAreas();
  // A directory of that name is refused.
  mkdir(m.Path("c/TMP/$TAVREN$.SAV").c_str(), 0777);
  MnSetSaveOptions(kMnSaveDisk | kMnSaveRepaint);
  h = MnSaveArea(GfxRect{0, 0, 99, 99});
  EXPECT_EQ(MnSaveEntryAt(h)->kind, kMnSaveRepaint);
  EXPECT_EQ(TkGetLastError(), kTkErrSwapIo);
  rmdir(m.Path("c/TMP/$TAVREN$.SAV").c_str());
}

TEST(StoreSwap, ATmpDirectoryLongerThan64CharactersIsNotUsed) {
  std::string dir = "C:\\" + std::string(70, 'D');
  TestMachine m(MachineIni("dos", "tmp", dir));
  EXPECT_EQ(ShTkSwapPath(), nullptr);
  ShTkSetSwapDir("C:\\SWAP\\");
  EXPECT_STREQ(ShTkSwapPath(), "C:\\SWAP\\$TAVREN$.SAV");
  ShTkSetSwapName("X.SAV");
  EXPECT_STREQ(ShTkSwapPath(), "C:\\SWAP\\X.SAV");
  ShTkSetSwapDir(nullptr);
  MnSetSaveOptions(kMnSaveDisk);
  EXPECT_EQ(ShTkSwapOpen(4), kTkErrSwapIo);
}

}  // namespace
