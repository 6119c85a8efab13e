// The gallery on a fresh machine, with the installation data that the
// machine got at creation: both screens are written, in the UI palette, with the icons
// where they belong.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/png_read.h"
#include "tests/support/test_machine.h"

namespace {

TEST(Gallery, DrawsEveryElementAndEveryIconSet) {
  TestMachine m("", false);
  std::string out;
  ASSERT_EQ(m.Run("ui_gallery", "", &out), 0) << out;
  Png elements, icons;
  ASSERT_TRUE(ReadPng(m.Path("state/ui_gallery.png"), &elements));
  ASSERT_TRUE(ReadPng(m.Path("state/ui_icons.png"), &icons));
  EXPECT_EQ(elements.width, 640);
  // The ground is scheme 2's fill, grey 7 of the UI palette (C0C0C0h
  // through the DAC's six bits).
  EXPECT_EQ(elements.At(630, 470), 0xC3C3C3u);
  // Button "Open File": raised, light top edge, grey face.
  EXPECT_EQ(elements.At(60, 102), 0xFFFFFFu);
  EXPECT_EQ(elements.At(20, 108), 0xC3C3C3u);
  // The icons screen: the trim icon's red cut line (icon 1 at (8, 18)).
  EXPECT_EQ(icons.At(8 + 19, 18 + 12), 0xAA0000u);
  // No set failed to load.
  EXPECT_EQ(out.find("cannot load"), std::string::npos);
  std::string log = m.Read("state/text.log");
  EXPECT_EQ(log.find("cannot load"), std::string::npos) << log.substr(0, 400);
  EXPECT_NE(log.find("\"NK1C.ICN\""), std::string::npos);
}

}  // namespace
