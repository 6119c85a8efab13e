// The gallery program draws on a fresh machine, writes a PNG of the screen
// and traces every string it draws.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/png_read.h"
#include "tests/support/test_machine.h"

namespace {

TEST(Gallery, DrawsEverythingIntoAPng) {
  TestMachine m("", false);
  std::string out;
  ASSERT_EQ(m.Run("nkgallery", "", &out), 0) << out;
  Png png;
  ASSERT_TRUE(ReadPng(m.Path("state/gallery.png"), &png));
  EXPECT_EQ(png.width, 640);
  EXPECT_EQ(png.height, 480);
  // The default palette swatches along the bottom: black, ..., white.
  EXPECT_EQ(png.At(255, 460), 0x000000u);
  EXPECT_EQ(png.At(250 + 15 * 24 + 5, 460), 0xFFFFFFu);
  EXPECT_EQ(png.At(250 + 4 * 24 + 5, 460), 0xAA0000u);
  // Every font was used, and the trace names them.
  std::string log = m.Read("state/text.log");
  for (const char* font : {"font=SM_FONT", "font=MD_FONT", "font=LG_FONT", "font=VX_FONT", "font=MD_FONT angle=2700"})
    EXPECT_NE(log.find(font), std::string::npos) << font;
  EXPECT_NE(log.find("NKGALLERY text screen x=8 y="), std::string::npos) << log.substr(0, 300);
  EXPECT_NE(log.find("text bitmap x=10 y=25 pen=0 back=3 rop=0 font=SM_FONT angle=0 \"composed off screen\""),
            std::string::npos);
}

}  // namespace
