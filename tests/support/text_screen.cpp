/*
 * Reads text back from a screen picture by turning each cell into a 16-byte bitmap and looking
 * that up in the built-in font. TextScreenShows searches the resulting rows one at a time, so text
 * that wraps onto the next row is not found.
 */
#include "tests/support/text_screen.h"

#include <cstdint>

#include "platform/gfx/gfx_font.h"

namespace {

// The glyph bits of the cell at (col, row): bit 7 - x of byte y set where
// the pixel differs from the cell's background.
bool CellBits(const Png& png, int col, int row, uint8_t bits[16]) {
  uint32_t back = png.At(col * 8, row * 16);
  bool any = false;
  for (int y = 0; y < 16; ++y) {
    bits[y] = 0;
    for (int x = 0; x < 8; ++x)
      if (png.At(col * 8 + x, row * 16 + y) != back) bits[y] = uint8_t(bits[y] | (0x80 >> x)), any = true;
  }
  return any;
}

char Match(const uint8_t bits[16]) {
  // Only printable ASCII from '!' to '~' is tried, and the lowest code wins if two glyphs are
  // alike. Blank cells are handled by the caller.
  for (int c = 33; c < 127; ++c) {
    bool same = true;
    for (int y = 0; y < 16 && same; ++y) same = GfxFontGlyphRow(kGfxBuiltinFont, c, y)[0] == bits[y];
    if (same) return char(c);
  }
  return '?';
}

}  // namespace

std::vector<std::string> TextScreenRows(const Png& png) {
  std::vector<std::string> rows;
  if (png.width != 640 || png.height != 400) return rows;
  for (int row = 0; row < 25; ++row) {
    std::string s;
    for (int col = 0; col < 80; ++col) {
      uint8_t bits[16];
      s += CellBits(png, col, row, bits) ? Match(bits) : ' ';
    }
    // For an all-blank row find_last_not_of gives npos, and npos + 1 wraps to 0, which leaves an
    // empty string.
    rows.push_back(s.substr(0, s.find_last_not_of(' ') + 1));
  }
  return rows;
}

bool TextScreenShows(const Png& png, const std::string& text) {
  for (const std::string& r : TextScreenRows(png))
    if (r.find(text) != std::string::npos) return true;
  return false;
}
