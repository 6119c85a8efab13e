// Drawing settings, the state stack, the seven border styles and the boxed
// label.
//
// Invariant: the state stack holds at most 8 saved kit states; a ninth push
// and a pop of the empty stack do nothing.
#include <new>

#include "ui/mn_startup.h"
#include "ui/tk_draw.h"
#include "ui/tk_scheme.h"

namespace {

// The colours are kit numbers, passed through Map only when drawn, so a change of screen mode
// needs no update here. The stack owns its states: a push allocates one, the matching pop deletes
// it.
struct DrawSettings {
  int light = 15, dark = 0;
  int mark_style = 2;
  int hot_key_colour = -1;
  int justify_h = 0, justify_v = 0;
  int tab_width = 5;
  GfxState* stack[8] = {};
  int depth = 0;
};
DrawSettings g;

int Map(int n) { return MnScreenState().map[n & 15]; }
bool TwoColours() { return MnScreenState().colours == 2; }

// Leaves the current point at (x2, y2), which the borders use to continue round a corner with
// GfxLineTo.
void Line(int x1, int y1, int x2, int y2) {
  GfxMoveTo(x1, y1);
  GfxLineTo(x2, y2);
}

GfxRect Grow(const GfxRect& r, int d) { return TkInset(r, -d, -d); }

}  // namespace

void TkSetBevelColours(int light, int dark) { g.light = light, g.dark = dark; }
void TkGetBevelColours(int* light, int* dark) { *light = g.light, *dark = g.dark; }
// -1 counts as style 0; other values outside 0 to 3 leave the setting as it was.
void TkSetMarkStyle(int style) {
  if (style == -1) style = 0;
  if (style >= 0 && style <= 3) g.mark_style = style;
}
int TkGetMarkStyle() { return g.mark_style; }
void TkSetHotKeyColour(int colour) { g.hot_key_colour = colour; }
int TkGetHotKeyColour() { return g.hot_key_colour; }
void TkSetLabelJustify(int h, int v) { g.justify_h = h, g.justify_v = v; }
void TkGetLabelJustify(int* h, int* v) { *h = g.justify_h, *v = g.justify_v; }
int TkGetLabelJustifyH() { return g.justify_h; }
int TkGetLabelJustifyV() { return g.justify_v; }
void TkSetTabWidth(int cells) { g.tab_width = cells <= 0 ? 5 : cells; }
int TkGetTabWidth() { return g.tab_width; }

// On 0 nothing was saved, so the caller must skip its pop, which would otherwise restore and
// remove an earlier state.
int TkPushGraphicsState() {
  if (g.depth >= 8) return 0;
  GfxState* s = new (std::nothrow) GfxState;
  if (!s) return 0;
  GfxGetState(s);
  g.stack[g.depth++] = s;
  return 1;
}

void TkPopGraphicsState() {
  if (g.depth == 0) return;
  GfxState* s = g.stack[--g.depth];
  GfxSetState(s);
  delete s;
}

int TkGraphicsStateDepth() { return g.depth; }

// The outer rectangle of a box with content c. It must cover exactly what the matching border
// routine draws, since TkDrawBox protects this area: style 2 with margin 2 and width 1 grows by 5,
// and its three rings lie at 3, 4 and 5. An unknown style returns c unchanged.
void TkFrameRect(const GfxRect& c, GfxRect* out, int scheme) {
  int m = TkSchemeMargin(scheme), w = TkSchemeBorderWidth(scheme);
  GfxRect r = c;
  switch (TkSchemeBorder(scheme)) {
    case 1:
      r = Grow(c, m + w);
      break;
    case 2:
      r = Grow(c, m + 3 * w);
      break;
    case 4:
    case 32:
      r = Grow(c, m + 1 + w);
      break;
    case 16:
      r = Grow(c, m + 1);
      // The shadow falls to the right and below only, so the left and top edges stay put.
      r.x2 = int16_t(r.x2 + w), r.y2 = int16_t(r.y2 + w);
      break;
    case 64:
      r = Grow(c, m + 1);
      r.x2 = int16_t(r.x2 + 2 * w), r.y2 = int16_t(r.y2 + 2 * w);
      break;
    default:
      break;
  }
  *out = r;
}

void TkDrawTwoToneFrame(const GfxRect& r, int a, int b) {
  GfxSetPen(a);
  Line(r.x1, r.y2, r.x1, r.y1);
  GfxLineTo(r.x2, r.y1);
  GfxSetPen(b);
  // Starting one pixel down, and ending one pixel short of the left edge, leaves the top right and
  // bottom left corners in colour a.
  Line(r.x2, r.y1 + 1, r.x2, r.y2);
  GfxLineTo(r.x1 + 1, r.y2);
}

void TkDrawSolidBorder(const GfxRect& r, int w, int m) {
  GfxSetPen(Map(g.dark));
  for (int i = 0; i < w; ++i) GfxFrameRect(Grow(r, m + 1 + i));
}

void TkDrawTripleBorder(const GfxRect& r, int w, int m) {
  int colours[3] = {Map(g.dark), Map(g.light), Map(g.dark)};
  for (int band = 0; band < 3; ++band) {
    GfxSetPen(colours[band]);
    // Bands run outwards as dark, light, dark: with margin 0 and width 2 the light band is rings 3
    // and 4.
    for (int i = 0; i < w; ++i) GfxFrameRect(Grow(r, m + 1 + band * w + i));
  }
}

void TkDrawBevelBorder(const GfxRect& r, int w, int m) {
  int d = Map(g.dark), l = Map(g.light);
  // Dark on the left and top with light on the right and bottom makes the box look sunken. On two
  // colours the innermost ring is dark all round.
  for (int i = 0; i < w; ++i) TkDrawTwoToneFrame(Grow(r, m + 1 + i), d, i == 0 && TwoColours() ? d : l);
  GfxSetPen(d);
  GfxFrameRect(Grow(r, m + 1 + w));
}

void TkDrawShadowBorder(const GfxRect& r, int w, int m) {
  GfxRect f = Grow(r, m + 1);
  GfxSetPen(Map(g.dark));
  GfxSetBack(Map(g.light));
  GfxFrameRect(f);
  GfxSetRop(kGfxAnd);
  GfxSetPenPattern(kGfxPatternStipple);
  for (int i = 1; i <= w; ++i) {
    // The strips start w pixels in from the frame's corners, which sets the shadow off from the
    // box. Each pass draws one line below and one to the right.
    Line(f.x1 + w, f.y2 + i, f.x2 + i, f.y2 + i);
    GfxLineTo(f.x2 + i, f.y1 + w);
  }
  // The AND mode and the stipple must not reach later drawing, which expects plain solid lines.
  GfxSetRop(kGfxReplace);
  GfxSetPenPattern(kGfxPatternSolid);
}

// The reverse of the bevel: dark below and right, light above and left, w rings deep, closed by an
// outer frame.
void TkDrawRaisedBorder(const GfxRect& r, int w, int m) {
  int d = Map(g.dark), l = Map(g.light);
  for (int i = 0; i < w; ++i) {
    GfxRect q = Grow(r, m + 1 + i);
    GfxSetPen(d);
    Line(q.x1, q.y2, q.x2, q.y2);
    GfxLineTo(q.x2, q.y1);
    GfxSetPen(i == 0 && TwoColours() ? d : l);
    Line(q.x2 - 1, q.y1, q.x1, q.y1);
    GfxLineTo(q.x1, q.y2 - 1);
  }
  GfxRect o = Grow(r, m + 1 + w);
  GfxSetPen(Map(8));
  // The two diagonals run from the outer frame's corner inwards across the w rings. They come
  // before the frame, which then redraws the corner pixels.
  Line(o.x2, o.y2, o.x2 - w, o.y2 - w);
  GfxSetPen(d);
  Line(o.x1, o.y1, o.x1 + w, o.y1 + w);
  // The pen is still dark from the last diagonal, so on two colours the whole frame is dark.
  if (TwoColours())
    GfxFrameRect(o);
  else
    TkDrawTwoToneFrame(o, d, Map(8));
}

void TkDrawStackedBorder(const GfxRect& r, int w, int m) {
  GfxRect q = Grow(r, m + 1);
  GfxSetPen(Map(0));
  GfxFrameRect(q);
  for (int i = 0; i < w; ++i) {
    for (int colour : {Map(g.light), Map(g.dark)}) {
      // The rectangle slides one pixel down and right before each line, so a width of w adds 2 * w
      // pixels there, the amount TkFrameRect allows for this style.
      q = GfxRect{int16_t(q.x1 + 1), int16_t(q.y1 + 1), int16_t(q.x2 + 1), int16_t(q.y2 + 1)};
      GfxSetPen(colour);
      Line(q.x1, q.y2, q.x2, q.y2);
      GfxLineTo(q.x2, q.y1);
    }
  }
}

// Styles are matched by the same numbers as in TkFrameRect; a new one needs a case in both.
void TkDrawBorder(const GfxRect& r, int scheme) {
  int w = TkSchemeBorderWidth(scheme), m = TkSchemeMargin(scheme);
  switch (TkSchemeBorder(scheme)) {
    case 1:
      TkDrawSolidBorder(r, w, m);
      break;
    case 2:
      TkDrawTripleBorder(r, w, m);
      break;
    case 4:
      TkDrawBevelBorder(r, w, m);
      break;
    case 16:
      TkDrawShadowBorder(r, w, m);
      break;
    case 32:
      TkDrawRaisedBorder(r, w, m);
      break;
    case 64:
      TkDrawStackedBorder(r, w, m);
      break;
    default:
      break;
  }
}

// r is the content rectangle; the border and margin lie outside it, within f.
void TkDrawBox(const GfxRect& r, const char* text, int scheme, uint16_t hot_key) {
  GfxRect f;
  TkFrameRect(r, &f, scheme);
  GfxProtectRect(f);
  TkDrawBorder(r, scheme);
  int m = TkSchemeMargin(scheme);
  GfxSetPen(TkSchemePen(scheme));
  GfxSetBack(TkSchemeFill(scheme));
  // The fill ends at the margin, and the borders start one pixel further out, so it does not paint
  // over them.
  GfxFillRect(Grow(r, m), TkSchemePattern(scheme));
  // With the default light colour 15 the raised border's inner highlight would vanish against a
  // fill of 15, so its top and left lines are redrawn in 7.
  if (TkSchemeBorder(scheme) == 32 && TkSchemeFill(scheme) == 15) {
    GfxRect e = Grow(r, m + 1);
    GfxSetPen(7);
    Line(e.x2, e.y1, e.x1, e.y1);
    GfxLineTo(e.x1, e.y2);
  }
  GfxSetPen(TkSchemePen(scheme));
  if (text && *text) {
    int p = TkSchemePlacement(scheme), ch = MnScreenState().ch;
    // Text placed outside the box takes its background from the screen there: a pixel is sampled
    // to the right (8), left (4), above (1) or else below, in that order of preference.
    if (p & 0x20) {
      int mid_x = (f.x1 + f.x2) / 2, mid_y = (f.y1 + f.y2) / 2;
      int colour;
      if (p & 0x08)
        colour = GfxGetPixel(f.x2 + 1, mid_y);
      else if (p & 0x04)
        colour = GfxGetPixel(f.x1 - ch, mid_y);
      else if (p & 0x01)
        colour = GfxGetPixel(mid_x, f.y1 - ch);
      else
        colour = GfxGetPixel(mid_x, f.y2 + ch);
      // A negative result is no colour, so the scheme's fill stays as the background.
      if (colour >= 0) GfxSetBack(colour);
    }
    TkDrawText(text, r, scheme, hot_key);
  }
  GfxProtectEnd();
}
