/*
 * Validates a bitmap font held as one block of bytes, then reads metrics and glyph rows straight
 * out of that block without building a parsed copy. The accessors check nothing, so a font must
 * first pass GfxFontCheck, or GfxFontSane where no length is at hand.
 */
#include "platform/gfx/gfx_font.h"

#include <cstring>

#include "platform/machine/le.h"

int GfxFontCheck(const uint8_t* font, uint32_t length) {
  // Length comes first: the reads below need the header to be present.
  if (!font || length < kGfxFontHeaderSize) return kGfxFontShort;
  if (memcmp(font, "NKFN", 4) != 0 || Get16(font + 4) != 1) return kGfxFontMagic;
  uint32_t size = Get32(font + 8);
  if (size > length) return kGfxFontShort;
  return GfxFontSane(font) ? kGfxFontOk : kGfxFontLayout;
}

bool GfxFontSane(const uint8_t* font) {
  if (!font || memcmp(font, "NKFN", 4) != 0 || Get16(font + 4) != 1) return false;
  uint32_t header = Get16(font + 6), size = Get32(font + 8);
  uint32_t count = Get16(font + 14), row_bytes = Get16(font + 16), per_glyph = Get16(font + 18);
  uint32_t cw = Get16(font + kGfxFontCellWidthAt), ch = Get16(font + kGfxFontCellHeightAt);
  if (header < kGfxFontHeaderSize || cw == 0 || ch == 0 || cw > 64 || ch > 64 || count == 0) return false;
  if (row_bytes != (cw + 7) / 8 || per_glyph != row_bytes * ch) return false;
  // The product cannot wrap: count is at most 65535 and per_glyph at most 8 * 64 = 512.
  if (size != header + count * per_glyph) return false;
  uint32_t def = Get16(font + 22), first = Get16(font + 12);
  // GfxFontGlyphRow substitutes this glyph without a further range test.
  if (def < first || def >= first + count) return false;
  return Get16(font + 20) < ch;
}

int GfxFontCellWidth(const uint8_t* font) { return Get16(font + kGfxFontCellWidthAt); }
int GfxFontCellHeight(const uint8_t* font) { return Get16(font + kGfxFontCellHeightAt); }
int GfxFontBaseline(const uint8_t* font) { return Get16(font + 20); }
int GfxFontRowBytes(const uint8_t* font) { return Get16(font + 16); }

std::string GfxFontName(const uint8_t* font) {
  const char* name = reinterpret_cast<const char*>(font + 24);
  return std::string(name, strnlen(name, 32));
}

const uint8_t* GfxFontGlyphRow(const uint8_t* font, int ch, int row) {
  int first = Get16(font + 12), count = Get16(font + 14);
  if (ch < first || ch >= first + count) ch = Get16(font + 22);
  // With first 32, 16 bytes a glyph and 1 a row, row 3 of character 65 is at header + 33 * 16 + 3.
  uint32_t at = Get16(font + 6) + uint32_t(ch - first) * Get16(font + 18) + uint32_t(row) * Get16(font + 16);
  return font + at;
}
