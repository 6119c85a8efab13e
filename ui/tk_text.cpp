// Scheme-placed text (straight and turned), hot-key marks, plain labels and
// the text cursor.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ui/mn_startup.h"
#include "ui/tk_draw.h"
#include "ui/tk_scheme.h"

namespace {

// The mask keeps the index within 0 to 15, so larger colour numbers wrap around.
int Map(int n) { return MnScreenState().map[n & 15]; }

void Line(int x1, int y1, int x2, int y2) {
  GfxMoveTo(x1, y1);
  GfxLineTo(x2, y2);
}

// The non-empty lines of a text.
std::vector<std::string> Lines(const char* text) {
  // Empty lines are dropped, so "A\n\nB" gives two lines with no gap between them, and a null text
  // gives none.
  std::vector<std::string> lines;
  for (const char* p = text; p && *p;) {
    const char* end = std::strchr(p, '\n');
    size_t n = end ? size_t(end - p) : std::strlen(p);
    if (n > 0) lines.emplace_back(p, n);
    p = end ? end + 1 : p + n;
  }
  return lines;
}

size_t Longest(const std::vector<std::string>& lines) {
  size_t n = 0;
  for (const std::string& l : lines) n = std::max(n, l.size());
  return n;
}

int16_t S(int v) { return int16_t(v); }

struct Block {
  int x, y;
};

// Steps 1 and 2: the text block's left and top by the placement.
Block Place(const GfxRect& b, int p, int tw, int th, int gx, int gy, int cw) {
  Block k{};
  // Placement 0x28 splits into h = 2 and v = 0 with the outside bit set: right of the frame,
  // centred vertically. The values 0 and 3 both centre.
  int h = (p >> 2) & 3, v = p & 3;
  bool outside = p & 0x20;
  if (h == 1)
    k.x = outside ? b.x1 - cw / 2 - tw - gx : b.x1 + cw + gx;
  else if (h == 2)
    k.x = outside ? b.x2 + cw / 2 + gx : b.x2 - cw - tw - gx;
  else
    k.x = (b.x1 + b.x2 - tw) / 2;
  if (v == 1)
    k.y = outside ? b.y1 - gy - th - 2 : b.y1 + gy + 2;
  else if (v == 2)
    k.y = outside ? b.y2 + gy + 2 : b.y2 - gy - th - 2;
  else
    k.y = (b.y1 + b.y2 - th) / 2;
  return k;
}

// Paints the box before the frame and rules so that it does not cover them. For turned text the
// rules move to the left and right sides, which are its top and bottom. The pen is back at the
// scheme's pen on return.
void Decorate(const GfxRect& t, int scheme, int flags, bool outside, bool turned) {
  int pen = TkSchemePen(scheme), fill = TkSchemeFill(scheme);
  if ((flags & 0x08) && outside) {
    GfxSetPen(fill);
    GfxFillRect(TkInset(t, -2, -2), kGfxPatternSolid);
    GfxSetPen(pen);
  }
  if (flags & 0x04) GfxFrameRect(TkInset(t, -3, -3));
  if (turned) {
    if (flags & 0x01) Line(t.x1 - 1, t.y1, t.x1 - 1, t.y2);
    if (flags & 0x02) Line(t.x2 + 1, t.y1, t.x2 + 1, t.y2);
    return;
  }
  if (flags & 0x01) Line(t.x1, t.y1 - 1, t.x2, t.y1 - 1);
  if (flags & 0x02) {
    GfxSetPen(fill);
    Line(t.x1, t.y2 + 1, t.x2, t.y2 + 1);
    GfxSetPen(pen);
    Line(t.x1, t.y2 + 2, t.x2, t.y2 + 2);
  }
}

// The hot-key mark of turned text: the same mark as TkMarkHotKey, turned
// with the text (the line runs upward from the pen, the glyphs' feet face
// right).
int MarkHotKeyTurned(const char* line, uint16_t hot_key, int x, int y) {
  // Text is compared byte by byte, so a key code above 255 can never match; the match is also
  // case-sensitive.
  if (hot_key == 0 || hot_key > 255) return 0;
  int cw = MnScreenState().cw;
  for (int k = 0; line[k]; ++k) {
    if (uint8_t(line[k]) != hot_key) continue;
    int colour = TkGetHotKeyColour();
    if (colour == -1) {
      // The underline is drawn at angle 0, then 2700 is restored because TkDrawTextV still has
      // lines to draw. With y = 80, k = 2 and cw = 8 it runs from 64 up to 57, one character long.
      GfxSetTextAngle(0);
      Line(x + 1, y - k * cw, x + 1, y - (k + 1) * cw + 1);
      GfxSetTextAngle(2700);
    } else {
      int pen = GfxGetPen();
      GfxSetPen(colour);
      GfxMoveTo(x, y - k * cw);
      GfxDrawText(line, k, 1);
      GfxSetPen(pen);
    }
    return 1;
  }
  return 0;
}

}  // namespace

int TkCountFields(const char* text, char separator) {
  if (!text) return 0;
  // Counts the places where a field starts, so repeated, leading and trailing separators add
  // nothing: ",,a,b," has two fields.
  int n = 0;
  for (const char* p = text; *p; ++p)
    if (*p != separator && (p == text || p[-1] == separator)) ++n;
  return n;
}

// Direction bits 0-1 choose the turned version. A scheme number outside the table reads direction
// 0 and so draws straight text.
void TkDrawText(const char* text, const GfxRect& r, int scheme, uint16_t hot_key) {
  if (TkSchemeDirection(scheme) & 0x03)
    TkDrawTextV(text, r, scheme, hot_key);
  else
    TkDrawTextH(text, r, scheme, hot_key);
}

void TkDrawTextH(const char* text, const GfxRect& r, int scheme, uint16_t hot_key) {
  if (!text || !*text) return;
  const MnScreen& s = MnScreenState();
  int cw = s.cw, ch = s.ch;
  std::vector<std::string> lines = Lines(text);
  int count = int(lines.size());
  // Lines are one pixel apart with none after the last: two lines at ch = 16 need 17 * 2 - 1 = 33
  // rows.
  int th = (ch + 1) * count - 1, tw = cw * int(Longest(lines));
  int p = TkSchemePlacement(scheme), f = TkSchemeTextFlags(scheme);
  int gx = f ? cw / 2 : 0, gy = f ? (ch + cw) / 2 : 0;
  GfxRect b = r;
  // Text outside the frame is placed against the rectangle TkFrameRect puts in b, not against r.
  if (p & 0x20) TkFrameRect(r, &b, scheme);
  Block k = Place(b, p, tw, th, gx, gy, cw);
  // The background must be set before the kGfxPatternBack fill below uses it. The matching pen
  // waits until after Decorate, so the decorations keep the scheme's pen.
  if (scheme == 45) GfxSetBack(Map(3));
  int pen = TkSchemePen(scheme);
  bool raised_wide = TkSchemeBorder(scheme) == 32 && TkSchemeBorderWidth(scheme) > 1;
  GfxRect t;
  // A title band spans the full width of r, whatever the placement. With r.y1 = 10 and th = 16 it
  // ends at row 27, and the three rules lie on rows 28 to 30.
  if (f & 0x80) {
    t = r;
    t.y2 = S(r.y1 + th + 1);
    GfxFillRect(t, kGfxPatternBack);
    GfxSetPen(Map(15));
    Line(t.x1, t.y2 + 2, t.x2 + (raised_wide ? 1 : 0), t.y2 + 2);
    GfxSetPen(pen);
    Line(t.x1, t.y2 + 1, t.x2, t.y2 + 1);
    Line(t.x1, t.y2 + 3, t.x2, t.y2 + 3);
    if (raised_wide) Line(t.x1 - 1, t.y2 + 2, t.x1 - 1, t.y2 + 2);
    t.y1 = S(t.y1 + 1);
  } else {
    t = GfxRect{S(k.x - 1), S(k.y), S(k.x + tw), S(k.y + th)};
    GfxFillRect(t, kGfxPatternBack);
  }
  if (!(f & 0x10)) hot_key = 0;
  GfxSetPen(pen);
  Decorate(t, scheme, f, p & 0x20, false);
  if (scheme == 45) GfxSetPen(Map(15));
  int line_pen = GfxGetPen();
  int h = (p >> 2) & 3;
  // y is the bottom row of a line. From t.y1 = 100 with ch = 16 the lines sit at 115 and 132,
  // which matches the block height th.
  int y = t.y1 - 1;
  bool marked = false;
  for (const std::string& line : lines) {
    y += ch;
    int width = int(line.size()) * cw;
    int x = h == 1 ? t.x1 : h == 2 ? t.x2 - width + 1 : (t.x1 + t.x2 - width) / 2 + 1;
    GfxMoveTo(x, y);
    GfxDrawText(line.c_str(), 0, int(line.size()));
    // Only the first match in the whole text is marked; later lines skip the search.
    if (hot_key && !marked) {
      marked = TkMarkHotKey(line.c_str(), hot_key, x, y) != 0;
      GfxSetPen(line_pen);
    }
    y += 1;
  }
}

void TkDrawTextV(const char* text, const GfxRect& r, int scheme, uint16_t hot_key) {
  if (!text || !*text) return;
  const MnScreen& s = MnScreenState();
  int cw = s.cw, ch = s.ch;
  std::vector<std::string> lines = Lines(text);
  int count = int(lines.size());
  // Each line takes one column of width cw with an equal gap between columns, so three lines at cw
  // = 8 are 40 wide.
  int tw = cw * (2 * count - 1), th = ch * int(Longest(lines));
  int p = TkSchemePlacement(scheme), f = TkSchemeTextFlags(scheme);
  GfxRect b = r;
  if (p & 0x20) TkFrameRect(r, &b, scheme);
  Block k = Place(b, p, tw, th, 0, 0, cw);
  if (((p >> 2) & 3) != 1 && ((p >> 2) & 3) != 2) k.x += 1;
  GfxRect t{S(k.x - 1), S(k.y), S(k.x + tw), S(k.y + th - 1)};
  if (scheme == 45) GfxSetBack(Map(3));
  GfxFillRect(t, kGfxPatternBack);
  GfxSetPen(TkSchemePen(scheme));
  Decorate(t, scheme, f, p & 0x20, true);
  if (scheme == 45) GfxSetPen(Map(15));
  if (!(f & 0x10)) hot_key = 0;
  int line_pen = GfxGetPen();
  // The angle is drawing state that outlives this call, so it is set after the decorations and put
  // back to 0 at the end; later text would otherwise come out turned.
  GfxSetTextAngle(2700);
  int v = p & 3;
  bool marked = false;
  for (int i = 0; i < count; ++i) {
    const std::string& line = lines[size_t(i)];
    int chars = int(line.size());
    int x = t.x1 + 2 * i * cw;
    // Turned text runs upward, so y is the lower end of the line: t.y2 for top placement, and ch *
    // chars below t.y1 for bottom placement.
    int y = v == 1 ? t.y2 : v == 2 ? t.y1 + ch * chars : (t.y1 + t.y2 + ch * chars) / 2;
    GfxMoveTo(x, y);
    GfxDrawText(line.c_str(), 0, chars);
    if (hot_key && !marked) {
      marked = MarkHotKeyTurned(line.c_str(), hot_key, x, y) != 0;
      GfxSetPen(line_pen);
    }
  }
  GfxSetTextAngle(0);
}

// Returns 1 once a mark is drawn and 0 when the key is not found. The search stops at a newline,
// so x and y must belong to the line passed in.
int TkMarkHotKey(const char* line, uint16_t hot_key, int x, int y) {
  if (!line || hot_key == 0 || hot_key > 255) return 0;
  const MnScreen& s = MnScreenState();
  for (int k = 0; line[k] && line[k] != '\n'; ++k) {
    if (uint8_t(line[k]) != hot_key) continue;
    int colour = TkGetHotKeyColour();
    if (colour == -1) {
      // The underline uses the row below the text, which is the one-pixel gap TkDrawTextH leaves
      // between lines. With x = 50, k = 2 and cw = 8 it covers 66 to 73.
      Line(x + k * s.cw, y + 1, x + (k + 1) * s.cw - 1, y + 1);
    } else {
      int pen = GfxGetPen();
      GfxSetPen(colour);
      GfxMoveTo(x + k * s.cw, y);
      GfxDrawText(line, k, 1);
      GfxSetPen(pen);
    }
    return 1;
  }
  return 0;
}

namespace {
// Holds the last label's x and y. TkDrawLabel and TkLastLabelPos both return this array itself, so
// the next label overwrites what an earlier caller points to.
int16_t g_label_pos[2] = {0, 0};
}

const int16_t* TkDrawLabel(const char* text, const GfxRect& r) {
  const MnScreen& s = MnScreenState();
  int w = GfxStringWidth(text);
  int jh = TkGetLabelJustifyH(), jv = TkGetLabelJustifyV();
  // Justification -1 is left, 1 is right and anything else centres. For r from 10 to 109 and w =
  // 40, x becomes 12, 67 or 40.
  int x = jh == -1 ? r.x1 + 2 : jh == 1 ? r.x2 - w - 2 : (r.x1 + r.x2 - w) / 2 + 1;
  int y = jv == -1 ? r.y1 + s.ch + 2 : jv == 1 ? r.y2 - 2 : (r.y1 + r.y2 + s.ch) / 2;
  g_label_pos[0] = S(x), g_label_pos[1] = S(y);
  GfxMoveTo(x, y);
  GfxDrawString(text);
  return g_label_pos;
}

const int16_t* TkLastLabelPos() { return g_label_pos; }

// Moves the cursor for one character code; *y is the bottom row of its cell. Only space and tab
// reach the wrap check at the end, the other codes return early, and unlisted codes change
// nothing.
void TkTextCursorStep(int c, int* x, int* y, const GfxRect& a) {
  const MnScreen& s = MnScreenState();
  int cw = s.cw, ch = s.ch;
  switch (c) {
    case ' ':
      GfxFillRect(GfxRect{S(*x), S(*y - ch + 1), S(*x + cw - 1), S(*y)}, kGfxPatternBack);
      *x += cw;
      break;
    case 8:
      *x -= cw;
      if (*x < a.x1) {
        *x = a.x2;
        *y -= ch;
      }
      return;
    case 9: {
      int stop = cw * TkGetTabWidth();
      // Stops are counted from the area's left edge. With a.x1 = 10 and stops of 32, x = 50 gives
      // k = 1 and moves to 74; a cursor already on a stop goes to the next.
      int k = (*x - a.x1) / stop;
      *x = a.x1 + stop * (k + 1);
      break;
    }
    case 10:
      *x = a.x1;
      *y += ch;
      return;
    case 11:
      *y += ch;
      return;
    case 13:
      *x = a.x1;
      return;
    default:
      return;
  }
  if (*x > a.x2) {
    *x = a.x1;
    *y += ch;
  }
}
