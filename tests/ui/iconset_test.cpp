// Icon-set files: plain and packed strips into kit images, the plane
// adaptation to the screen, the refusals of files that do not fit, and the
// slots.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/gfx/gfx.h"
#include "tests/support/test_machine.h"
#include "tests/ui/ui_test_util.h"
#include "ui/tk_error.h"
#include "ui/tk_iconset.h"

namespace {

struct SetShape {
  uint16_t magic = kTkIconMagic;
  uint16_t n = 2, w = 16, h = 3, r = 2, strip = 0;  // strip 0: n x r
  uint8_t planes = 1, bits = 1, flags = 0;
};

std::string Header(const SetShape& s) {
  std::vector<uint8_t> v(24, 0);
  auto put = [&](int at, uint16_t x) { v[at] = uint8_t(x), v[at + 1] = uint8_t(x >> 8); };
  put(0, s.magic);
  put(2, s.n);
  put(4, s.w);
  put(6, s.h);
  put(8, s.r);
  put(10, s.strip ? s.strip : uint16_t(s.n * s.r));
  v[12] = s.planes;
  v[13] = s.bits;
  v[15] = s.flags;
  return Bytes(v);
}

// Body byte of plane i, row j, icon k, byte c: distinct everywhere.
uint8_t BodyByte(int i, int j, int k, int c) { return uint8_t(0x11 * (k + 1) + 0x40 * i + 4 * j + c); }

std::string Body(const SetShape& s) {
  std::string b;
  for (int i = 0; i < s.planes; ++i)
    for (int j = 0; j < s.h; ++j)
      for (int k = 0; k < s.n; ++k)
        for (int c = 0; c < s.r; ++c) b += char(BodyByte(i, j, k, c));
  return b;
}

class IconSets : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(GfxInit(-562), 0);
    for (int slot = 0; slot < kTkIconSlots; ++slot) TkFreeIconSet(slot);
    TkSetIconAnchor(-1, -1);
    TkSetLastError(0);
  }
  void TearDown() override {
    for (int slot = 0; slot < kTkIconSlots; ++slot) TkFreeIconSet(slot);
  }
  TestMachine m_;
};

const uint8_t* Row(const uint8_t* img, int plane, int row) {
  int rb = img[6] | img[7] << 8, h = img[2] | img[3] << 8;
  return img + 10 + (plane * h + row) * rb;
}

TEST_F(IconSets, PlainOnePlaneSetFillsEveryPlaneOfTheScreen) {
  SetShape s;
  PutCFile(m_, "TWO.ICN", Header(s) + Body(s));
  ASSERT_EQ(TkLoadIconSet("C:\\TWO.ICN"), 0);
  EXPECT_EQ(TkCurrentIconSet(), 0);
  EXPECT_EQ(TkIconCount(), 2);
  int w, h;
  TkIconSize(&w, &h);
  EXPECT_EQ(w, 16);
  EXPECT_EQ(h, 3);
  for (int k = 1; k <= 2; ++k) {
    const uint8_t* img = TkIconImagePtr(k);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img[0], 16);
    EXPECT_EQ(img[6], 3);  // ((16 - 2) x 1 + 16) / 8; the file gives 2 of them
    EXPECT_EQ(img[9], GfxPlanes());
    for (int plane = 0; plane < 4; ++plane)
      for (int j = 0; j < 3; ++j)
        for (int c = 0; c < 2; ++c) ASSERT_EQ(Row(img, plane, j)[c], BodyByte(0, j, k - 1, c)) << k;
  }
  EXPECT_EQ(TkIconImagePtr(0), nullptr);
  EXPECT_EQ(TkIconImagePtr(3), nullptr);
}

TEST_F(IconSets, PackedStripsWithRepeatAndCopyRuns) {
  // 40 icons of 8 pixels (r = 1): each strip is one repeat run of 40 bytes,
  // preceded by an empty repeat run (80h) that fills nothing.
  SetShape s{kTkIconMagic, 40, 8, 2, 1, 0, 1, 1, kTkIconPacked};
  std::string body;
  body += "\x80\x55";
  body += char(0x80 | 40);
  body += '\xA5';
  body += char(0x80 | 20);  // second row: a repeat run of 20 and a copy of 20
  body += '\x0F';
  body += char(20);
  for (int i = 0; i < 20; ++i) body += char(i);
  PutCFile(m_, "PACK.ICN", Header(s) + body);
  ASSERT_EQ(TkLoadIconSet("C:\\PACK.ICN"), 0);
  for (int k = 1; k <= 40; ++k) {
    EXPECT_EQ(Row(TkIconImagePtr(k), 0, 0)[0], 0xA5);
    EXPECT_EQ(Row(TkIconImagePtr(k), 0, 1)[0], k <= 20 ? 0x0F : k - 21);
  }
}

TEST_F(IconSets, RunsReachingPastTheStripAreCut) {
  SetShape s{kTkIconMagic, 2, 8, 2, 1, 0, 1, 1, kTkIconPacked};
  // Row 0: a copy run of 3 into a 2-byte strip; row 1: a repeat of 100.
  std::string body = std::string("\x03\x01\x02\x03", 4) + "\xE4\x77";
  PutCFile(m_, "OVER.ICN", Header(s) + body);
  ASSERT_EQ(TkLoadIconSet("C:\\OVER.ICN"), 0);
  EXPECT_EQ(Row(TkIconImagePtr(1), 0, 0)[0], 1);
  EXPECT_EQ(Row(TkIconImagePtr(2), 0, 0)[0], 2);
  EXPECT_EQ(Row(TkIconImagePtr(2), 0, 1)[0], 0x77);
}

// A packed body of the fewest bytes: every strip as repeat runs of 127.
std::string LeastPackedBody(const SetShape& s) {
  std::string strip;
  for (int left = s.n * s.r; left > 0; left -= 127) strip += char(0x80 | std::min(left, 127)), strip += '\x5A';
  std::string b;
  for (int k = 0; k < s.planes * s.h; ++k) b += strip;
  return b;
}

// The most 48 x 48 four-plane icons that the set budget holds: n image
// blocks of four planes of rows of R = 7 bytes and the head, or the kit's
// image size when that is larger.
uint16_t MostIconsOf48() {
  uint32_t block = std::max<uint32_t>(7 * 48 * 4 + 10, GfxImageSize(GfxRect{0, 0, 47, 47}));
  return uint16_t(kTkIconSetBudget / block);
}

long PeakKilobytes() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

TEST_F(IconSets, FilesThatDoNotFitAreRefused) {
  SetShape good;
  SetShape largest{kTkIconMagic, MostIconsOf48(), 48, 48, 7, 0, 4, 1, kTkIconPacked};
  SetShape too_many = largest;
  ++too_many.n;
  SetShape long_strips{kTkIconMagic, 8, 640, 64, 81, 0, 4, 1, 0};  // within the budget, 166 KB of strips
  struct Case {
    const char* what;
    std::string bytes;
    uint16_t error;  // 0: loads
  } cases[] = {
      {"the largest set the budget holds", Header(largest) + LeastPackedBody(largest), 0},
      {"one icon more than the budget holds", Header(too_many) + LeastPackedBody(too_many), kTkErrIconMemory},
      {"a header alone claiming gigabytes", Header({kTkIconMagic, 1024, 640, 640, 1, 0, 1, 8}), kTkErrIconMemory},
      {"a body shorter than its strips", Header(long_strips) + std::string(1000, '\0'), kTkErrIconMemory},
      {"packed strips with too few runs", Header(largest) + LeastPackedBody(largest).substr(1), kTkErrIconMemory},
      {"magic in the other order", Header({0x4953}) + Body(good), kTkErrIconMagic},
      {"short header", Header(good).substr(0, 20), kTkErrIconOpen},
      {"no icons", Header({kTkIconMagic, 0}), kTkErrIconMemory},
      {"zero width", Header({kTkIconMagic, 2, 0}), kTkErrIconMemory},
      {"zero height", Header({kTkIconMagic, 2, 16, 0}), kTkErrIconMemory},
      {"icon rows wider than the image", Header({kTkIconMagic, 2, 16, 3, 3}), kTkErrIconMemory},
      {"strip shorter than its icons", Header({kTkIconMagic, 2, 16, 3, 2, 3}), kTkErrIconMemory},
      {"huge sizes", Header({kTkIconMagic, 60000, 60000, 60000, 2}), kTkErrIconMemory},
      {"five planes", Header({kTkIconMagic, 2, 16, 3, 2, 0, 5}), kTkErrIconMemory},
      {"body cut short", Header(good) + Body(good).substr(0, 7), kTkErrIconMemory},
      {"packed copy count 0", Header({kTkIconMagic, 2, 16, 3, 2, 0, 1, 1, kTkIconPacked}) + std::string(1, '\0'),
       kTkErrIconMemory},
      {"packed strip ends early", Header({kTkIconMagic, 2, 16, 3, 2, 0, 1, 1, kTkIconPacked}) + "\x82\x01",
       kTkErrIconMemory},
  };
  PutCFile(m_, "GOOD.ICN", Header(good) + Body(good));
  ASSERT_EQ(TkLoadIconSet("C:\\GOOD.ICN"), 0);
  long peak = PeakKilobytes();
  for (const Case& c : cases) {
    PutCFile(m_, "BAD.ICN", c.bytes);
    TkSetLastError(0);
    int slot = TkLoadIconSet("C:\\BAD.ICN");
    EXPECT_EQ(TkGetLastError(), c.error) << c.what;
    if (c.error == 0) {
      EXPECT_EQ(slot, 1) << c.what;
      EXPECT_EQ(TkIconCount(), largest.n) << c.what;
      TkFreeIconSet(slot);
      TkSelectIconSet(0);
      continue;
    }
    EXPECT_EQ(slot, -1) << c.what;
    EXPECT_EQ(TkCurrentIconSet(), 0) << c.what;
  }
  // No refusal took memory by the header's word first: the peak grew by
  // less than a few budgets.
  EXPECT_LT(PeakKilobytes() - peak, 64 * 1024);
  EXPECT_EQ(TkLoadIconSet("C:\\MISSING.ICN"), -1);
  EXPECT_EQ(TkGetLastError(), kTkErrIconOpen);
  // The failed loads kept slot 1 free.
  EXPECT_EQ(TkLoadIconSet("C:\\GOOD.ICN"), 1);
}

TEST_F(IconSets, FourSlotsAnchorsAndColours) {
  SetShape s{kTkIconMagic, 3, 32, 24, 4};
  PutCFile(m_, "BIG.ICN", Header(s) + Body(s));
  for (int slot = 0; slot < 4; ++slot) ASSERT_EQ(TkLoadIconSet("C:\\BIG.ICN"), slot);
  EXPECT_EQ(TkLoadIconSet("C:\\BIG.ICN"), -1);
  EXPECT_EQ(TkGetLastError(), kTkErrIconSlots);
  TkFreeIconSet(3);
  EXPECT_EQ(TkCurrentIconSet(), -1);
  EXPECT_EQ(TkIconImagePtr(1), nullptr);
  TkSelectIconSet(3);  // free: nothing
  EXPECT_EQ(TkCurrentIconSet(), -1);
  TkSelectIconSet(1);
  TkSetIconAnchor(0, 0);
  int x, y;
  TkGetIconOffset(&x, &y);
  EXPECT_EQ(x, 16);
  EXPECT_EQ(y, 12);
  TkSetIconAnchor(1, 7);
  TkGetIconOffset(&x, &y);
  EXPECT_EQ(x, 32);
  EXPECT_EQ(y, 12);

  EXPECT_EQ(TkIconSetColours("C:\\BIG.ICN"), 2);
  PutCFile(m_, "FOUR.ICN", Header({kTkIconMagic, 1, 8, 1, 1, 0, 4}));
  EXPECT_EQ(TkIconSetColours("C:\\FOUR.ICN"), 16);
  PutCFile(m_, "BYTE.ICN", Header({kTkIconMagic, 1, 8, 1, 8, 0, 1, 8}));
  EXPECT_EQ(TkIconSetColours("C:\\BYTE.ICN"), 256);
  PutCFile(m_, "STUB.ICN", "IS");
  EXPECT_EQ(TkIconSetColours("C:\\STUB.ICN"), -1);
  EXPECT_EQ(TkIconSetColours("C:\\NONE.ICN"), 0);
}

}  // namespace
