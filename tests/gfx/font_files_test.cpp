// The menu font files under data/fonts: each passes the kit's check, fits
// its size limits, and the kit refuses damaged copies.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/gfx/gfx.h"
#include "platform/gfx/gfx_font.h"

namespace {

std::vector<uint8_t> ReadFont(const std::string& name) {
  const char* data = getenv("NK_DATA");
  std::string dir = data ? data : NK_SOURCE_DIR "/data";
  std::ifstream in(dir + "/fonts/" + name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(FontFiles, EveryMenuFontIsValid) {
  struct Case {
    const char* name;
    const char* twin;  // the 256-colour file with the same glyphs
    int min_height;
  };
  const Case cases[] = {{"SM_FONT.ISS", "S8_FONT.ISS", 8},
                        {"MD_FONT.ISS", "M8_FONT.ISS", 12},
                        {"LG_FONT.ISS", "L8_FONT.ISS", 15},
                        {"VX_FONT.ISS", "V8_FONT.ISS", 18}};
  int last_height = 0;
  for (const Case& c : cases) {
    std::vector<uint8_t> f = ReadFont(c.name), twin = ReadFont(c.twin);
    ASSERT_FALSE(f.empty()) << c.name;
    EXPECT_EQ(GfxFontCheck(f.data(), uint32_t(f.size())), kGfxFontOk) << c.name;
    EXPECT_EQ(f[8] | f[9] << 8 | f[10] << 16, int(f.size())) << c.name;
    EXPECT_GE(GfxFontCellHeight(f.data()), c.min_height) << c.name;
    EXPECT_GT(GfxFontCellHeight(f.data()), last_height) << c.name;
    last_height = GfxFontCellHeight(f.data());
    ASSERT_EQ(twin.size(), f.size()) << c.twin;
    EXPECT_EQ(GfxFontCheck(twin.data(), uint32_t(twin.size())), kGfxFontOk) << c.twin;
    EXPECT_TRUE(std::equal(f.begin() + 96, f.end(), twin.begin() + 96)) << c.twin;
    EXPECT_EQ(GfxFontName(twin.data()) + ".ISS", std::string(c.twin));
    // Letters have ink: the glyph of 'M' is not empty.
    int ink = 0;
    for (int row = 0; row < GfxFontCellHeight(f.data()); ++row) ink += GfxFontGlyphRow(f.data(), 'M', row)[0];
    EXPECT_GT(ink, 0) << c.name;
  }
  EXPECT_LE(ReadFont("SM_FONT.ISS").size(), 2500u);
}

TEST(FontFiles, DamagedFontsAreRefused) {
  std::vector<uint8_t> f = ReadFont("MD_FONT.ISS");
  ASSERT_FALSE(f.empty());
  EXPECT_EQ(GfxFontCheck(f.data(), uint32_t(f.size() - 1)), kGfxFontShort);
  EXPECT_EQ(GfxFontCheck(f.data(), 50), kGfxFontShort);
  std::vector<uint8_t> magic = f;
  magic[0] = 'X';
  EXPECT_EQ(GfxFontCheck(magic.data(), uint32_t(magic.size())), kGfxFontMagic);
  std::vector<uint8_t> layout = f;
  layout[88] = uint8_t(layout[88] + 1);  // cell height no longer matches the glyph size
  EXPECT_EQ(GfxFontCheck(layout.data(), uint32_t(layout.size())), kGfxFontLayout);
  // The kit keeps its font when handed a damaged one.
  ASSERT_EQ(GfxInit(-562), 0);
  const uint8_t* before = GfxGetFont();
  EXPECT_EQ(GfxSetFont(layout.data()), -1);
  EXPECT_EQ(GfxGetFont(), before);
  EXPECT_EQ(GfxSetFont(f.data()), 0);
  EXPECT_EQ(GfxStringWidth("abc"), 3 * GfxFontCellWidth(f.data()));
  EXPECT_EQ(GfxFontCheck(kGfxBuiltinFont, kGfxBuiltinFontSize), kGfxFontOk);
}

}  // namespace
