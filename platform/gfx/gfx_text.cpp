// Text: the font table, string drawing at the pen and the text trace.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/gfx/gfx_font.h"
#include "platform/gfx/gfx_internal.h"
#include "platform/machine/machine.h"

using namespace gfx;

namespace {

// Fonts handed to the kit, by index; 0 is the built-in font. A font stays
// listed for the life of the process (its memory is the caller's).
std::vector<const uint8_t*>& Fonts() {
  static std::vector<const uint8_t*> fonts{kGfxBuiltinFont};
  return fonts;
}

// Draws one glyph with its cell's top-left text-frame corner at (u0, v0)
// relative to the pen, mapped to the screen by the angle.
void DrawGlyph(const uint8_t* font, int ch, int u0, int v0) {
  GfxPort* p = Port();
  const GfxState& s = State();
  Clip c = CurrentClip();
  int cw = GfxFontCellWidth(font), chh = GfxFontCellHeight(font);
  int mask = DepthMask(p->bitmap);
  bool opaque = s.rop == kGfxReplace;
  int px = s.pen_x + p->ox, py = s.pen_y + p->oy;
  for (int gy = 0; gy < chh; ++gy) {
    const uint8_t* row = GfxFontGlyphRow(font, ch, gy);
    for (int gx = 0; gx < cw; ++gx) {
      bool one = row[gx >> 3] & (0x80 >> (gx & 7));
      if (!one && !opaque) continue;
      int u = u0 + gx, v = v0 + gy, bx, by;
      if (s.angle == 2700) {
        bx = px + v;
        by = py - u;
      } else {
        bx = px + u;
        by = py + v;
      }
      if (!Inside(c, bx, by)) continue;
      int src = one ? s.pen : s.back;
      SetPixel(p->bitmap, bx, by, Combine(s.rop, GetPixel(p->bitmap, bx, by), src, mask));
    }
  }
}

}  // namespace

namespace gfx {

const uint8_t* FontAt(int index) {
  auto& f = Fonts();
  return index >= 0 && size_t(index) < f.size() ? f[size_t(index)] : f[0];
}

int FontIndex(const uint8_t* font) {
  auto& f = Fonts();
  for (size_t i = 0; i < f.size(); ++i)
    if (f[i] == font) return int(i);
  f.push_back(font);
  return int(f.size() - 1);
}

void TraceText(const char* s, int count, int bx, int by) {
  if (!MachineAttached()) return;
  const GfxState& st = State();
  std::string text;
  for (int i = 0; i < count; ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '"' || c == '\\') {
      text += '\\';
      text += char(c);
    } else if (c < 32 || c > 126) {
      char b[8];
      snprintf(b, sizeof b, "\\x%02X", c);
      text += b;
    } else {
      text += char(c);
    }
  }
  char head[200];
  snprintf(head, sizeof head, "text %s x=%d y=%d pen=%d back=%d rop=%d font=%s angle=%d \"",
           Port()->bitmap == GfxScreenBitmap() ? "screen" : "bitmap", bx, by, int(st.pen), int(st.back),
           int(st.rop), GfxFontName(FontAt(st.font)).c_str(), int(st.angle));
  MachineTrace("text.log", head + text + "\"");
}

}  // namespace gfx

int GfxSetFont(const uint8_t* font) {
  if (!GfxFontSane(font)) return -1;
  State().font = uint16_t(FontIndex(font));
  return 0;
}

const uint8_t* GfxGetFont() { return FontAt(State().font); }

namespace {

// The characters GfxDrawText(s, start, count) draws: how many there are
// from s + start, reading no byte past s[start + count - 1] nor past the
// string's NUL; -1 when there is nothing to draw at all (no string, no
// count, a start below 0 or past the NUL).
int TextRun(const char* s, int start, int count) {
  if (!s || start < 0 || count <= 0) return -1;
  if (strnlen(s, size_t(start)) < size_t(start)) return -1;  // the NUL comes before start
  return int(strnlen(s + start, size_t(count)));
}

}  // namespace

int GfxTextWidth(const char* s, int start, int count) {
  return std::max(0, TextRun(s, start, count)) * GfxFontCellWidth(GfxGetFont());
}

int GfxStringWidth(const char* s) { return s ? GfxTextWidth(s, 0, int(strlen(s))) : 0; }

void GfxDrawText(const char* s, int start, int count) {
  int n = TextRun(s, start, count);
  if (n < 0) return;
  s += start;
  const uint8_t* font = GfxGetFont();
  GfxState& st = State();
  int cw = GfxFontCellWidth(font), chh = GfxFontCellHeight(font);
  int width = n * cw;
  int u0 = st.align_h == 1 ? -width / 2 : st.align_h == 2 ? -width : 0;
  int v0 = 0;
  switch (st.align_v) {
    case 1: v0 = -(chh - 1); break;
    case 2: v0 = -(chh - 1) / 2; break;
    case 3: v0 = -GfxFontBaseline(font); break;
    default: break;
  }
  GfxPort* p = Port();
  TraceText(s, n, st.pen_x + p->ox, st.pen_y + p->oy);
  for (int i = 0; i < n; ++i) DrawGlyph(font, static_cast<unsigned char>(s[i]), u0 + i * cw, v0);
  if (st.angle == 2700) st.pen_y = int16_t(st.pen_y - width);
  else st.pen_x = int16_t(st.pen_x + width);
}

void GfxDrawString(const char* s) {
  if (s) GfxDrawText(s, 0, int(strlen(s)));
}
