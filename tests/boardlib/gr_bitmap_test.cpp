// Gr bitmaps: defaults, the two layouts, field codes with their side
// effects, colour tables and colours, the release of shown display objects,
// and the prints.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "board/gr/gr_internal.h"
#include "board/vid/vid_internal.h"
#include "tests/boardlib/boardlib_test_util.h"

namespace {

// The tests drive the Gr bitmap calls through this fixture, which starts the machine, initialises
// the library and creates one bitmap. Work then goes through the handle: GrBmSet, GrBmSetFormat,
// GrBmSetPlanar and the colour calls change the record, and the tests read the result back from
// the record, a getter or captured output. Options, the monitor and the record of the shown screen
// live outside the bitmap, in state that outlasts a single handle. The machine member must stay
// first, because GrInit and GrBmCreate run in the constructor body and need it in place.
struct Bitmap {
  BoardLibMachine bm;
  GrBm h = 0;
  Bitmap() {
    EXPECT_EQ(GrInit(nullptr), 1);
    EXPECT_EQ(GrBmCreate(&h), 1);
  }
  // Looks the record up afresh on each call, so after GrBmFree it gives null and not an old
  // pointer.
  GrBitmap* b() { return GrBmOf(h); }
  GrBmAttr* a() { return GrBmAttrOf(GrBmOf(h)); }
};

// Takes a plain function pointer, so only lambdas without captures fit; a detail level or pixel
// value has to be a constant inside the lambda.
std::string Printed(void (*fn)(GrBm), GrBm h) {
  testing::internal::CaptureStdout();
  fn(h);
  return testing::internal::GetCapturedStdout();
}

TEST(GrBitmaps, ANewBitmapHasEveryDefault) {
  Bitmap t;
  const GrBitmap* b = t.b();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->tag[0], 0x424D);
  EXPECT_EQ(b->tag[1], 0x4752);
  EXPECT_EQ(b->size, 92);
  EXPECT_EQ(b->format, 16);
  EXPECT_EQ(b->xlen, 256);
  EXPECT_EQ(b->ylen, 240);
  EXPECT_EQ(b->pitch, 256);
  EXPECT_EQ(b->bits, 16);
  EXPECT_EQ(b->byte_pixel, 0);
  EXPECT_EQ(b->border, 0x808010u);
  EXPECT_EQ(b->clut, 0u) << "the colour table waits for its first use";
  const GrBmAttr* a = t.a();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->size, 120);
  // A 16-bit pixel keeps luma in its low six bits and the two colour differences in five bits
  // each. 0x843A holds 58, 16 and 16; 0x8404 holds 4, 16 and 16.
  EXPECT_EQ(a->draw_color[0], 0x843Au) << "white as a 16-bit pixel";
  EXPECT_EQ(a->draw_color[15], 0x8404u) << "black";
  EXPECT_EQ(a->copy_key_color, 0x8404u);
  EXPECT_EQ(a->draw_plane, 7);
  EXPECT_EQ(a->rop_type, 2);
  EXPECT_EQ(uint16_t(a->rop_code), 0x0280);
  EXPECT_EQ(a->text_gap, -1);
  // Error statuses have the top bit set and are negative as signed 16-bit values; the cast lets
  // them compare with their hex form.
  EXPECT_EQ(uint16_t(GrBmCreate(nullptr)), 0x8801);
}

TEST(GrBitmaps, OneAndThreePlaneLayouts) {
  Bitmap t;
  struct Format {
    int16_t xlen, ylen, pitch;
    int16_t xl, yl, p;
  } formats[] = {{0, 0, 0, 256, 240, 256}, {100, 0, 0, 100, 60, 128}, {512, 0, 0, 512, 480, 512},
                 {16, 0, 0, 16, 30, 16},   {640, 480, 700, 640, 480, 700}};
  // A zero asks for a default derived from the width: 100 gives a height of 60 and a pitch of 128,
  // the next power of two. A given pitch such as 700 is kept even though it is no power of two.
  for (const Format& f : formats) {
    EXPECT_EQ(GrBmSetFormat(t.h, 32, 0x1000, f.xlen, f.ylen, f.pitch), 1);
    EXPECT_EQ(t.b()->xlen, f.xl);
    EXPECT_EQ(t.b()->ylen, f.yl);
    EXPECT_EQ(t.b()->pitch, f.p);
    EXPECT_EQ(t.b()->bits, 32);
    EXPECT_EQ(t.b()->ratio, 0);
  }
  struct Planar {
    int16_t monitor, xlen, ylen;
    int16_t cx, cy, pitch2;
    uint32_t offset;
  } planars[] = {
      {1, 768, 482, 192, 121, 512, 192}, {1, 256, 240, 64, 60, 256, 128}, {1, 256, 480, 64, 120, 256, 64},
      {1, 640, 480, 160, 120, 512, 160}, {1, 320, 240, 80, 60, 256, 128}, {2, 128, 200, 32, 50, 256, 128},
      {2, 512, 480, 128, 120, 256, 128},
  };
  for (const Planar& p : planars) {
    SCOPED_TRACE(std::to_string(p.xlen) + " x " + std::to_string(p.ylen));
    // The monitor is library state and not an argument, so it has to be set before the layout call
    // that is to use it.
    GrB()->monitor = p.monitor;
    EXPECT_EQ(GrBmSetPlanar(t.h, kGrFmt9, 0x100000, p.xlen, p.ylen, 0, 0x180000), 1);
    const GrBitmap* b = t.b();
    EXPECT_EQ(b->format, kGrFmt9);
    EXPECT_EQ(b->bits, 8);
    EXPECT_EQ(b->ratio, 4);
    EXPECT_EQ(b->len2x, p.cx);
    // The small planes are a quarter of the size each way, rounded up: 482 lines give 121, not
    // 120.
    EXPECT_EQ(b->len2y, p.cy);
    EXPECT_EQ(b->len3x, p.cx);
    EXPECT_EQ(b->pitch2, p.pitch2);
    EXPECT_EQ(b->pitch3, p.pitch2);
    // The third plane lies beside the second within one pitch, so the offset plus the plane width
    // must not exceed pitch2. For 768 x 482 that is 192 + 192 = 384 of 512; for 512 x 480 it is
    // 128 + 128, exactly 256.
    EXPECT_EQ(b->addr3, 0x180000u + p.offset);
  }
}

TEST(GrBitmaps, FieldCodesAndTheirSideEffects) {
  Bitmap t;
  struct Case {
    uint16_t code;
    int32_t value;
    uint16_t format;
    int16_t bits, byte_pixel;
  } cases[] = {
      {0x400A, 9, 9, 8, 1},
      {0x400A, 0x1109, 0x1109, 8, 1},
      {0x4016, 16, 16, 16, 0},
      {0x4016, 32, 32, 32, 1},
      {0x400A, 8, 8, 8, 1},
  };
  // The rows run in order on one bitmap. Format and bits pull each other along: after format
  // 0x1109, setting 16 bits must also bring the format back to 16 and clear byte_pixel.
  for (const Case& c : cases) {
    EXPECT_EQ(GrBmSet(t.h, c.code, c.value), StdOk);
    EXPECT_EQ(t.b()->format, c.format);
    EXPECT_EQ(t.b()->bits, c.bits);
    EXPECT_EQ(t.b()->byte_pixel, c.byte_pixel);
  }
  // Rop2 takes its board code with it; a value beyond the table changes nothing.
  EXPECT_EQ(GrBmSet(t.h, 0x6016, 5), StdOk);
  EXPECT_EQ(uint16_t(t.a()->rop_code), 0x1640);
  EXPECT_EQ(uint16_t(GrBmSet(t.h, 0x6016, 17)), 0x881F);
  // The refused 17 must leave both the operation and its board code as 5 had set them.
  EXPECT_EQ(t.a()->rop2, 5);
  // Pointer codes: port, screen, font.
  EXPECT_EQ(GrBmSet(t.h, 0xE030, 0x12345678), 1);
  uint32_t font = 0;
  EXPECT_EQ(GrBmGet(t.h, 0xE030, &font), 1);
  EXPECT_EQ(font, 0x12345678u);
  EXPECT_EQ(uint16_t(GrBmSet(t.h, 0xC050, 1)), 0x881F);
  EXPECT_EQ(uint16_t(GrBmGet(t.h, 0xC050, &font)), 0x881E);
  // Bounds, whatever Check says.
  for (int check : {1, 0}) {
    GrSet(0x4008, check);
    int32_t v = 0;
    // 0x881E and 0x881F do not simply mean set and get: past the end of the fields a set gives
    // 0x881E, while for 0x000A it is the get that does.
    EXPECT_EQ(uint16_t(GrBmSet(t.h, 0x405C, 1)), 0x881E);
    EXPECT_EQ(uint16_t(GrBmSet(t.h, 0x805A, 1)), 0x881E);
    EXPECT_EQ(uint16_t(GrBmGet(t.h, 0x405C, &v)), 0x881F);
    EXPECT_EQ(uint16_t(GrBmSet(t.h, 0x6078, 1)), 0x881E);
    EXPECT_EQ(uint16_t(GrBmGet(t.h, 0x000A, &v)), 0x881E);
    EXPECT_EQ(uint16_t(GrBmSet(t.h, 0x000A, 1)), 0x881F);
  }
}

TEST(GrBitmaps, AFreedHandleIsRefused) {
  Bitmap t;
  GrBm h = t.h;
  EXPECT_EQ(GrBmFree(h), 1);
  EXPECT_EQ(GrBmOf(h), nullptr);
  EXPECT_EQ(uint16_t(GrBmCheck(h)), 0x8828);
  EXPECT_EQ(uint16_t(GrBmSet(h, 0x4010, 1)), 0x8828);
  EXPECT_EQ(uint16_t(GrBmFree(h)), 0x8828);
  GrSet(0x4008, 0);
  // With Check off a result of 1 does not prove that the handle is live; the lookup inside GrBmSet
  // still refuses it.
  EXPECT_EQ(GrBmCheck(h), 1) << "Check off";
  EXPECT_EQ(uint16_t(GrBmSet(h, 0x4010, 1)), 0x8828) << "still never followed";
}

TEST(GrClut, TheDefaultPaletteAndItsIndexes) {
  Bitmap t;
  int16_t count = 0;
  // GrBmGet fills an int16_t here but a uint32_t for 0xE030, so the caller's variable must have
  // the width that belongs to the code.
  EXPECT_EQ(GrBmGet(t.h, 0x404C, &count), StdOk);
  EXPECT_EQ(count, 16);
  struct Entry {
    int index;
    uint32_t value;
  } entries[] = {{0, 0x808000}, {1, 0x5AEF10}, {6, 0x362260}, {10, 0xEF6EA0}, {15, 0x92E6FF}};
  for (const Entry& e : entries) {
    uint32_t v = 0;
    EXPECT_EQ(GrBmGetClut(t.h, kGrClutEntry, e.index, &v), 1);
    EXPECT_EQ(v, e.value) << e.index;
  }
  uint32_t v = 0;
  // Index 16 is the first one past a table of 16 entries, and it is tried before the count is
  // raised below.
  EXPECT_EQ(uint16_t(GrBmSetClut(t.h, kGrClutEntry, 16, 0x123456)), 0x881F);
  EXPECT_EQ(uint16_t(GrBmGetClut(t.h, kGrClutEntry, 16, &v)), 0x881E);
  EXPECT_EQ(uint16_t(GrBmSetClut(t.h, kGrDrawColor, 16, 1)), 0x881F);
  EXPECT_EQ(uint16_t(GrBmGetClut(t.h, kGrDrawColor, -1, &v)), 0x881F);
  EXPECT_EQ(uint16_t(GrBmSetClut(t.h, 0xC04C, 0, 1)), 0x881F);
  EXPECT_EQ(uint16_t(GrBmGetClut(t.h, 0xC04C, 0, &v)), 0x881E);
  // A larger count makes room for its entries.
  EXPECT_EQ(GrBmSet(t.h, 0x404C, 40), StdOk);
  EXPECT_EQ(GrBmSetClut(t.h, kGrClutEntry, 39, 0x123456), 1);
  EXPECT_EQ(GrBmGetClut(t.h, kGrClutEntry, 39, &v), 1);
  EXPECT_EQ(v, 0x123456u);
  EXPECT_EQ(GrBmGetClut(t.h, kGrClutEntry, 15, &v), 1);
  EXPECT_EQ(v, 0x92E6FFu) << "the palette kept";
  // Colours in and out.
  EXPECT_EQ(GrBmSetClutRgb(t.h, kGrClutEntry, 2, 255, 255, 255), 1);
  EXPECT_EQ(GrBmGetClut(t.h, kGrClutEntry, 2, &v), 1);
  EXPECT_EQ(v, 0x8080EBu);
  int16_t r = 0, g = 0, b = 0;
  EXPECT_EQ(GrBmGetClutRgb(t.h, kGrClutEntry, 2, &r, &g, &b), 1);
  EXPECT_EQ(r, 255);
  // The way through YVU rounds, so green comes back as 254; a colour read back need not equal the
  // one stored.
  EXPECT_EQ(g, 254);
  EXPECT_EQ(b, 255);
  // Colour space 3 is none of the known codes 1, 2 and 4, hence the refusal.
  EXPECT_EQ(uint16_t(GrBmSetClutColor(t.h, kGrClutEntry, 2, 3, 1, 2, 3)), 0x882C);
}

TEST(GrColors, PixelsByFormatAndMarker) {
  Bitmap t;
  struct Case {
    uint16_t format;
    int16_t lsb;
    uint32_t white;
  } cases[] = {
      {16, 0, 0x843A}, {32, 0, 0x8080EB}, {8, 1, 0x8080EB}, {kGrFmt9, 1, 0x8080EB},
      {kGrFmt9Y, 0, 0x8080EB}, {kGrFmt9Y, 1, 0x8080EB}, {kGrFmt9Y, 2, 0x8080EA},
      {kGrFmt9U, 1, 0x8180EB}, {kGrFmt9U, 2, 0x8080EB},
  };
  // The marker replaces the lowest bit of one component: 1 sets it, 2 clears it, 0 leaves it. In
  // kGrFmt9Y that is the low byte, so 0xEB becomes 0xEA with marker 2; in kGrFmt9U it is the top
  // byte, so 0x80 becomes 0x81 with marker 1.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.format) + " lsb " + std::to_string(c.lsb));
    ASSERT_EQ(GrBmSet(t.h, 0x400A, c.format), StdOk);
    ASSERT_EQ(GrBmSet(t.h, 0x600A, c.lsb), StdOk);
    uint32_t pix = 0;
    EXPECT_EQ(GrBmColorToPix(t.h, kGrRgb, 255, 255, 255, &pix), 1);
    EXPECT_EQ(pix, c.white);
  }
  ASSERT_EQ(GrBmSet(t.h, 0x400A, 16), StdOk);
  int16_t y = 0, v = 0, u = 0;
  EXPECT_EQ(GrBmPixToColor(t.h, 0x8404, kGrYvu, &y, &v, &u), 1);
  // The low six bits of 0x8404 are 4, and 4 x 4 = 0x10; each five-bit field is 16, and 16 x 8 =
  // 0x80.
  EXPECT_EQ(y, 0x10);
  EXPECT_EQ(v, 0x80);
  EXPECT_EQ(u, 0x80);
  uint32_t yvu = 0;
  EXPECT_EQ(GrColorToYvu(kGrYiq, 0, 0, 0, &yvu), 1);
  EXPECT_EQ(uint16_t(GrColorToYvu(3, 0, 0, 0, &yvu)), 0x882C);
  EXPECT_EQ(uint16_t(GrColorToYvu(kGrRgb, 256, 0, 0, &yvu)), 0x8308) << "the driver's range check";
}

TEST(GrBitmaps, AChangeOfTheShownBitmapKeepsThePictureAlive) {
  Bitmap t;
  // Display objects as the display builds them, shown.
  auto build = [](GrBm h) {
    VidHandle port = 0, screen = 0;
    // Success differs by library: these Vid calls return 0, VidScrShow a positive value and the Gr
    // calls 1.
    EXPECT_EQ(VidPortCreate(&port), 0);
    EXPECT_EQ(VidPortAttach(port, 0x100000, 0, 256, 240, 16, 0), 0);
    EXPECT_EQ(VidScrCreate(&screen, 1, &port), 0);
    // From here the bitmap is responsible for both objects; a later format change or free of the
    // bitmap releases them.
    EXPECT_EQ(GrBmSet(h, 0xC040, int32_t(port)), 1);
    EXPECT_EQ(GrBmSet(h, 0xC044, int32_t(screen)), 1);
    EXPECT_GT(VidScrShow(screen), 0);
    return screen;
  };
  VidHandle first = build(t.h);
  // A change frees the display objects: the shown ones move to the record.
  EXPECT_EQ(GrBmSetFormat(t.h, 16, 0x100000, 256, 240, 256), 1);
  EXPECT_EQ(t.b()->screen, 0u);
  EXPECT_EQ(t.b()->port, 0u);
  EXPECT_EQ(GrB()->shown_screen, first);
  EXPECT_NE(VidScreenOf(first), nullptr) << "still shown";
  // The next shown bitmap hands its own over; the first ones go.
  GrBm other = 0;
  ASSERT_EQ(GrBmCreate(&other), 1);
  VidHandle second = build(other);
  // The record keeps one shown screen. Freeing this bitmap puts the second screen there, and only
  // then can the first, no longer on display, be freed.
  EXPECT_EQ(GrBmFree(other), 1);
  EXPECT_EQ(GrB()->shown_screen, second);
  EXPECT_EQ(VidScreenOf(first), nullptr);
  EXPECT_NE(VidScreenOf(second), nullptr);
}

TEST(GrPrints, StateAndBitmapLines) {
  Bitmap t;
  testing::internal::CaptureStdout();
  GrPrint(0);
  std::string state = testing::internal::GetCapturedStdout();
  // The ends are inclusive: 0x3f0000 + 0x9554 - 1 = 0x3f9553, and the command buffer starts on the
  // next byte. The work, font, function and command buffers follow each other without a gap.
  EXPECT_EQ(state,
            "GrPrint: Graphics 2.20.14 11/19/91;\n"
            " Options: Check 1, Clip 1; FatalWait 0;\n"
            " Func  Buff: Start v3f0000; Size 38228 (0x9554); End v3f9553;\n"
            "  Font Buff: Start v3ec000; Size 16384 (0x4000); End v3effff;\n"
            "  Work Buff: Start v3e0000; Size 49152 (0xc000); End v3ebfff;\n"
            "  Cmd  Buff: Start v3f9554; Size 19114 (0x4aaa); End v3fdffd;\n");
  ASSERT_EQ(GrBmSet(t.h, 0x6010, 0), StdOk);  // DrawPlane 0
  std::string draw = Printed([](GrBm h) { GrBmPrintDraw(h, 0); }, t.h);
  EXPECT_NE(draw.find("DrawPlane **; DrawLsb None;"), std::string::npos) << draw;
  EXPECT_NE(draw.find(" Rop2 None (0); RopType DestSrc (2);\n"), std::string::npos) << draw;
  ASSERT_EQ(GrBmSet(t.h, 0x6010, 9), StdOk);
  draw = Printed([](GrBm h) { GrBmPrintDraw(h, 1); }, t.h);
  EXPECT_NE(draw.find("DrawPlane Y**;"), std::string::npos) << draw;
  EXPECT_NE(draw.find(" CopyKey 0; CopyKeyColor 0x8404; CopyFilter 0;\n"), std::string::npos) << draw;
  // The colour table, eight entries to a line.
  int16_t count = 0;
  GrBmGet(t.h, 0x404C, &count);
  std::string vid = Printed([](GrBm h) { GrBmPrintVid(h, 5); }, t.h);
  EXPECT_NE(vid.find("BmVid: BorderColor 0x808010; ClutCnt 16; DisplayGen Not Set;\n"), std::string::npos) << vid;
  EXPECT_NE(vid.find("\n  808000 5aef10 "), std::string::npos) << vid;
  // The exact count guards the table's length: 16 entries fill two lines of eight.
  EXPECT_EQ(std::count(vid.begin(), vid.end(), '\n'), 4) << vid;
  std::string pix = Printed([](GrBm h) { GrBmPrintPix(h, 0x843A, 5); }, t.h);
  // White prints as 251 because the pixel dropped the low luma bits: 235 became 58, which expands
  // to 232, and (232 - 16) x 255 / 219 is 251 after truncation.
  EXPECT_NE(pix.find("Pix   0x843a: RGB 251 251 251; YVU 232 128 128;"), std::string::npos) << pix;
  std::string bad = Printed([](GrBm) { GrBmPrint(0x1234, 0); }, 0);
  EXPECT_EQ(bad, "GrBmPrint: Invalid bitmap handle\n");
  const char* name = nullptr;
  EXPECT_EQ(GrRop2Name(16, &name), 1);
  EXPECT_STREQ(name, "BMinusA");
  EXPECT_EQ(uint16_t(GrRop2Name(17, &name)), 0x8802);
  EXPECT_EQ(uint16_t(GrRopTypeName(1, nullptr)), 0x8801);
  int16_t code = -1;
  // Only the first pair names its type; the others take it from there. "Yellow" gets the code of
  // YVU, so a name need not match in full, and an unknown one gives 0.
  for (auto [text, want] : {std::pair{"RGB", 1}, {"YIQ", 4}, {"YVU", 2}, {"Yellow", 2}, {"x", 0}}) {
    GrColorSpaceCode(text, &code);
    EXPECT_EQ(code, want) << text;
  }
}

}  // namespace

namespace {

// Out of memory at every allocation of GrBmCreate: 8817h, no handle, and
// what it had made is freed again.
TEST(GrBitmaps, AFailedCreateFreesWhatItMade) {
  BoardLibMachine bm;
  ASSERT_EQ(GrInit(nullptr), 1);
  // Counted after GrInit, so that objects the library itself may hold do not enter the comparison.
  int live = ObjRefLive();
  // Each pass moves the injected failure one allocation further. The first success means the
  // failure point lies past the last allocation, so every step of the create has been tried.
  for (int n = 0;; ++n) {
    SCOPED_TRACE(n);
    // Starts nonzero so that the check for 0 proves a failed create clears the handle.
    GrBm h = 1;
    DosFaultSet(kDosFaultAlloc, n);
    StdStatus st = GrBmCreate(&h);
    // Cleared before any check, so the pending fault cannot hit an allocation made outside
    // GrBmCreate.
    DosFaultClear();
    if (st == 1) {
      EXPECT_EQ(ObjRefLive(), live + 2) << "the handle and its attribute record";
      break;
    }
    EXPECT_EQ(uint16_t(st), 0x8817);
    EXPECT_EQ(h, 0u);
    EXPECT_EQ(ObjRefLive(), live);
    // Ends the loop if the create never succeeds.
    ASSERT_LT(n, 10);
  }
}

}  // namespace
