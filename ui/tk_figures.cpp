// Arrows, toggle marks and circular buttons.
#include <algorithm>

#include "ui/mn_startup.h"
#include "ui/tk_draw.h"
#include "ui/tk_item.h"
#include "ui/tk_scheme.h"

namespace {

// The mask keeps the index within the 16 map entries.
int Map(int n) { return MnScreenState().map[n & 15]; }
int16_t S(int v) { return int16_t(v); }

// An arrow drawn in its own frame: u across (0 on the middle line), v along
// from the point. `dir` places the frame on the screen.
struct ArrowFrame {
  int dir;
  GfxRect r;
  int mid;  // middle column (up, down) or row (left, right)
  // The point of the arrow sits on the edge it faces and v grows away from it: for direction 2, v
  // = 0 is the bottom row and v = 3 lies three rows higher.
  void Point(int u, int v, int* x, int* y) const {
    switch (dir) {
      case 2:
        *x = mid + u, *y = r.y2 - v;
        break;
      case 4:
        *x = r.x1 + v, *y = mid + u;
        break;
      case 8:
        *x = r.x2 - v, *y = mid + u;
        break;
      default:
        *x = mid + u, *y = r.y1 + v;
        break;
    }
  }
  void Line(int u1, int v1, int u2, int v2) const {
    int x, y;
    Point(u1, v1, &x, &y);
    GfxMoveTo(x, y);
    Point(u2, v2, &x, &y);
    GfxLineTo(x, y);
  }
};

// Draws the filled head row by row from the point, then the stem, then the outline. Everything is
// expressed in u and v, so one routine serves all four directions.
void Arrow(const GfxRect& rect, int dir, int outline, int fill, int bar, int stem, int stem_width) {
  bool across_x = dir == 1 || dir == 2;
  GfxRect r = rect;
  int across = across_x ? r.x2 - r.x1 + 1 : r.y2 - r.y1 + 1;
  int length = across_x ? r.y2 - r.y1 + 1 : r.x2 - r.x1 + 1;
  // Without a stem the head is cut to half the breadth and centred lengthwise. For 20 by 20 from
  // y1 = 0, cut is 10 and off is 5, giving rows 5 to 14. The near edge has to be moved first
  // because the far edge is computed from it.
  if (!stem) {
    if (across / 2 < length) {
      int cut = std::max(1, across / 2), off = (length - cut) / 2;
      if (across_x)
        r.y1 = S(r.y1 + off), r.y2 = S(r.y1 + cut - 1);
      else
        r.x1 = S(r.x1 + off), r.x2 = S(r.x1 + cut - 1);
      length = cut;
    }
    stem_width = 1;
  }
  ArrowFrame a{dir, r, across_x ? (r.x1 + r.x2) / 2 : (r.y1 + r.y2) / 2};
  // Each row widens by one on both sides, so a breadth of 9 gives half = 4 and a head of 5 rows,
  // 1, 3, 5, 7 and 9 wide. A shorter length truncates the head.
  int half = (across - 1) / 2;
  int head = std::min(length, half + 1);
  // Leaves at least one row for the stem, except when the length is 1 and the head takes it.
  if (stem) head = std::min(head, std::max(1, length - 1));
  int last = head - 1;
  GfxSetPen(fill);
  for (int k = 0; k <= last; ++k) a.Line(-k, k, k, k);
  // An even width leans to the low side: width 4 spans -2 to 1, width 3 spans -1 to 1.
  int s1 = -(stem_width / 2), s2 = s1 + stem_width - 1;
  if (stem)
    for (int v = last + 1; v < length; ++v) a.Line(s1, v, s2, v);
  // The outline comes after the fill because it runs over the edge pixels the fill has already
  // painted.
  GfxSetPen(outline);
  if (bar) a.Line(-half, 0, half, 0);
  a.Line(0, 0, -last, last);
  a.Line(0, 0, last, last);
  // The base of the head is drawn in two pieces that stop at the stem, leaving the joint open;
  // without a stem one line closes it.
  if (stem && length > head) {
    a.Line(-last, last, s1, last);
    a.Line(s2, last, last, last);
    a.Line(s1, last, s1, length - 1);
    a.Line(s2, last, s2, length - 1);
    a.Line(s1, length - 1, s2, length - 1);
  } else {
    a.Line(-last, last, last, last);
  }
}

GfxRect Shrink(const GfxRect& r, int d) { return TkInset(r, d, d); }

}  // namespace

// A quarter of the shorter side, so a side under 4 gives 0.
int TkArrowStem(const GfxRect& r) { return std::min(r.x2 - r.x1 + 1, r.y2 - r.y1 + 1) / 4; }

// Draws one pixel inside the rectangle, while the four named variants below use all of it. A
// direction other than 1, 2, 4 or 8 draws nothing.
void TkDrawArrow(const GfxRect& r, int direction, int outline, int fill, int bar, int stem, int stem_width) {
  GfxRect in = Shrink(r, 1);
  if (direction == 1 || direction == 2 || direction == 4 || direction == 8)
    Arrow(in, direction, outline, fill, bar, stem, stem_width);
}

void TkDrawArrowUp(const GfxRect& r, int o, int f, int bar, int stem, int sw) { Arrow(r, 1, o, f, bar, stem, sw); }
void TkDrawArrowDown(const GfxRect& r, int o, int f, int bar, int stem, int sw) { Arrow(r, 2, o, f, bar, stem, sw); }
void TkDrawArrowLeft(const GfxRect& r, int o, int f, int bar, int stem, int sw) { Arrow(r, 4, o, f, bar, stem, sw); }
void TkDrawArrowRight(const GfxRect& r, int o, int f, int bar, int stem, int sw) { Arrow(r, 8, o, f, bar, stem, sw); }

void TkDrawMarkDot(const GfxRect& r) { GfxFillOval(Shrink(r, 2), kGfxPatternSolid); }

void TkDrawMarkSquare(const GfxRect& r) { GfxFillRect(Shrink(r, 2), kGfxPatternSolid); }

// The strokes are sized from the font cell, not the rectangle. With a 16 by 8 cell c is 10 and e
// is 4: the long stroke rises 10 to the right from (b, d), and four stacked short strokes rise 4
// to the left.
void TkDrawMarkCheck(const GfxRect& rect) {
  const MnScreen& s = MnScreenState();
  GfxRect r = Shrink(rect, 2);
  int a = (r.x1 + r.x2) / 2, b = a - 2, c = (s.ch + s.cw) / 2 - 2, d = (r.y1 + r.y2 + c) / 2;
  int e = c / 2 - 1;
  GfxMoveTo(b, d);
  GfxLineTo(b + c, d - c);
  for (int i = 0; i <= 3; ++i) {
    GfxMoveTo(b, d - i);
    GfxLineTo(b - e, d - e - i);
  }
  // A line to its own start touches up the single point just above the long stroke, beside the
  // corner.
  GfxMoveTo(a - 1, d - 2);
  GfxLineTo(a - 1, d - 2);
}

void TkDrawMarkCross(const GfxRect& rect) {
  GfxRect r = Shrink(rect, 2);
  // Each diagonal is drawn three times, once exactly and once shifted to either side, with the
  // ends pulled in so that no stroke leaves the rectangle.
  for (int t = -1; t <= 1; ++t) {
    GfxMoveTo(r.x1 + std::max(t, 0), r.y1 + std::max(-t, 0));
    GfxLineTo(r.x2 - std::max(-t, 0), r.y2 - std::max(t, 0));
    GfxMoveTo(r.x2 - std::max(t, 0), r.y1 + std::max(-t, 0));
    GfxLineTo(r.x1 + std::max(-t, 0), r.y2 - std::max(t, 0));
  }
}

void TkDrawMark(const GfxRect& r) {
  switch (TkGetMarkStyle()) {
    case 0:
      TkDrawMarkDot(r);
      break;
    case 1:
      TkDrawMarkSquare(r);
      break;
    case 3:
      TkDrawMarkCross(r);
      break;
    // Style 2 and any unlisted style give the check.
    default:
      TkDrawMarkCheck(r);
      break;
  }
}

// The pointer protection spans all the steps, so the rings, face, label and inversion are covered
// together.
void TkDrawRoundButton(TkItem* item, int pressed) {
  GfxRect r = item->rect;
  GfxProtectRect(r);
  GfxSetPen(Map(0));
  GfxFrameOval(r);
  r = Shrink(r, 1);
  GfxSetPen(Map(8));
  GfxFrameOval(r);
  r = Shrink(r, 1);
  GfxSetBack(TkSchemeFill(item->scheme));
  GfxFillOval(r, kGfxPatternBack);
  GfxSetPen(Map(0));
  GfxFrameOval(r);
  GfxSetPen(TkSchemePen(item->scheme));
  TkDrawText(item->text, item->rect, item->scheme, item->hot_key);
  // Two insets were applied above, so this oval is 3 inside the item, the same one
  // TkInvertRoundButton inverts; that call can therefore toggle the pressed look without a redraw.
  if (pressed) GfxInvertOval(Shrink(r, 1));
  GfxProtectEnd();
}

void TkInvertRoundButton(TkItem* item) { TkInvertOvalSafe(Shrink(item->rect, 3), 2); }

// The inset of 5 must match TkEraseRadioDot, or erasing would leave part of the dot or reach
// beyond it.
void TkDrawRadioDot(TkItem* item) {
  GfxRect r = Shrink(item->rect, 5);
  GfxProtectRect(r);
  GfxSetPen(TkSchemePen(item->scheme));
  GfxFillOval(r, kGfxPatternSolid);
  GfxProtectEnd();
}

void TkEraseRadioDot(TkItem* item) {
  GfxRect r = Shrink(item->rect, 5);
  GfxProtectRect(r);
  GfxSetBack(TkSchemeFill(item->scheme));
  GfxFillOval(r, kGfxPatternBack);
  GfxProtectEnd();
}
