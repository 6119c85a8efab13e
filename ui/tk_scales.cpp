// Tick scales, labelled scales and level bars.
#include <string>

#include "ui/mn_startup.h"
#include "ui/tk_draw.h"
#include "ui/tk_item.h"
#include "ui/tk_scheme.h"

namespace {

int16_t S(int v) { return int16_t(v); }

// Ticks along one axis; `along` picks x (horizontal) or y. A point (a, c)
// is a position along the scale and a position across it.
void Ticks(bool horizontal, const GfxRect& rect, int placement, int n, int minor, int centre) {
  if (n <= 0) return;
  int a1 = horizontal ? rect.x1 : rect.y1, a2 = horizontal ? rect.x2 : rect.y2;
  int c1 = horizontal ? rect.y1 : rect.x1, c2 = horizontal ? rect.y2 : rect.x2;
  auto line = [&](int pa, int pc, int qa, int qc) {
    if (horizontal) {
      GfxMoveTo(pa, pc);
      GfxLineTo(qa, qc);
    } else {
      GfxMoveTo(pc, pa);
      GfxLineTo(qc, qa);
    }
  };
  // The scale starts one pixel before a1. From 10 to 108 with n = 3 the span is 100, the step 33
  // and the remainder 1, which puts the long ticks at 9, 43, 76 and 109.
  int span = a2 - a1 + 2, step = span / n, r = span % n;
  // Centring makes all divisions equal and splits the remainder between the ends: 10 to 108 with n
  // = 7 leaves 2 over, so a1 becomes 11 and the ticks run from 10 to 108.
  if (centre) {
    a1 += r / 2;
    a2 = a1 + n * step - 1;
    r = 0;
  }
  // Placement "before" (top or left) grows ticks toward c1 from c2.
  int side = horizontal ? (placement & 3) : ((placement >> 2) & 3);
  int e, f, second = 0;
  bool both = false;
  if (side == 1) {
    // f is signed and points away from the base line. With c1 = 20 and c2 = 40 the base is at 40,
    // f is -20, half ticks end at 30, and the second line at 39 thickens the base.
    e = c2, f = c1 - e, second = -1;
  } else if (side == 2) {
    e = c1, f = c2 - e, second = 1;
  } else {
    e = (c1 + c2) / 2, f = (c2 - c1) / 2, both = true;
  }
  line(a1 - 1, e, a2, e);
  if (second) line(a1 - 1, e + second, a2, e + second);
  int x = a1 - 1;
  for (int i = 0; i <= n; ++i) {
    line(x, both ? e - f : e, x, e + f);
    if (i == n) break;
    // The first r divisions are one pixel longer, so the remainder is used up without a gap at the
    // end.
    int division = step + (r > 0 ? 1 : 0);
    if (r > 0) --r;
    for (int j = 1; j <= minor && minor > 0; ++j) {
      // Multiplying before dividing keeps rounding from adding up: a division of 34 in 5 parts
      // gives 6, 13, 20, 27 and 34. The last one falls under the next long tick.
      int mx = x + (j * division) / minor;
      line(mx, both ? e - f / 2 : e, mx, e + f / 2);
    }
    x += division;
  }
}

// The ':' fields of a label text.
void Fields(const char* labels, std::string out[3]) {
  // The fields are the middle label, the low end and the high end: "Level:0:100" fills them in
  // that order. A third colon ends the reading, and null leaves all three empty.
  int k = 0;
  for (const char* p = labels; p && *p && k < 3; ++p) {
    if (*p == ':')
      ++k;
    else
      out[k] += *p;
  }
}

void LabelAt(const std::string& s, int x, int y) {
  if (s.empty()) return;
  // Takes the background from the pixel under the label, so the text blends in with what is there.
  // The colour stays set afterwards.
  int back = GfxGetPixel(x, y);
  if (back >= 0) GfxSetBack(back);
  GfxMoveTo(x, y);
  GfxDrawString(s.c_str());
}

// Parts per division by its length in pixels: 60 gives 10 parts, 30 gives 5, 10 gives 2, and below
// 5 there are none.
int MinorTicks(int d) { return d >= 50 ? 10 : d >= 20 ? 5 : d >= 5 ? 2 : 0; }

}  // namespace

void TkDrawTicksH(const GfxRect& r, int scheme, int divisions, int minor, int centre) {
  GfxSetPen(TkSchemePen(scheme));
  Ticks(true, r, TkSchemePlacement(scheme), divisions, minor, centre);
}

void TkDrawTicksV(const GfxRect& r, int scheme, int divisions, int minor, int centre) {
  GfxSetPen(TkSchemePen(scheme));
  Ticks(false, r, TkSchemePlacement(scheme), divisions, minor, centre);
}

void TkDrawScaleH(const GfxRect& r, const char* labels, int scheme, int n) {
  const MnScreen& s = MnScreenState();
  int p = TkSchemePlacement(scheme) & 3;
  GfxRect band = r;
  int label_y = r.y1 - 4;
  if (p == 1) {
    band = GfxRect{r.x1, S(r.y1 - s.cw), r.x2, S(r.y1 - 1)};
    label_y = band.y1 - 4;
  } else if (p == 2) {
    band = GfxRect{r.x1, S(r.y2 + 1), r.x2, S(r.y2 + s.cw)};
    // Text rises from its y, so a label below the band needs a character height on top of the gap.
    label_y = band.y2 + 4 + s.ch;
  }
  GfxSetPen(TkSchemePen(scheme));
  if (n > 0 && (p == 1 || p == 2)) Ticks(true, band, p, n, MinorTicks((r.x2 - r.x1 + 1) / n), 0);
  std::string f[3];
  Fields(labels, f);
  LabelAt(f[0], (r.x1 + r.x2 - GfxStringWidth(f[0].c_str())) / 2, label_y);
  LabelAt(f[1], r.x1, label_y);
  LabelAt(f[2], r.x2 - GfxStringWidth(f[2].c_str()) + 1, label_y);
}

void TkDrawScaleV(const GfxRect& r, const char* labels, int scheme, int n) {
  const MnScreen& s = MnScreenState();
  int p = (TkSchemePlacement(scheme) >> 2) & 3;
  GfxRect band = r;
  int label_x = r.x2 + 4;
  if (p == 1) {
    band = GfxRect{S(r.x1 - s.cw), r.y1, S(r.x1 - 1), r.y2};
    label_x = band.x1 - s.cw - 4;
  } else if (p == 2) {
    band = GfxRect{S(r.x2 + 1), r.y1, S(r.x2 + s.cw), r.y2};
    label_x = band.x2 + 4;
  }
  GfxSetPen(TkSchemePen(scheme));
  // The shift puts the placement back in the bits Ticks reads for a vertical scale. The part count
  // uses a reduced height: 200 pixels, ch = 16 and n = 4 give 179 / 4 = 44, hence 5 parts.
  if (n > 0 && (p == 1 || p == 2)) Ticks(false, band, p << 2, n, MinorTicks((r.y2 - r.y1 + 1 - 4 * s.ch / 3) / n), 0);
  std::string f[3];
  Fields(labels, f);
  if (!f[0].empty()) {
    GfxSetTextAngle(2700);
    GfxSetTextAlign(0, 3);
    // The turned label runs along the scale, so half its width is added to the middle: centre 100
    // and width 60 start at 130. Angle and alignment are then reset for the upright end labels.
    LabelAt(f[0], label_x, (band.y1 + band.y2 + GfxStringWidth(f[0].c_str())) / 2);
    GfxSetTextAngle(0);
    GfxSetTextAlign(0, 1);
  }
  LabelAt(f[1], label_x, band.y2);
  LabelAt(f[2], label_x, band.y1 + s.ch);
}

void TkDrawLevelBar(TkItem* item) {
  if (!item || item->type != kTkItemLevelBar || !item->side) return;
  const MnScreen& s = MnScreenState();
  const TkLevelBarData& d = *static_cast<const TkLevelBarData*>(item->side);
  int scheme = item->scheme;
  GfxRect f;
  TkFrameRect(item->rect, &f, scheme);
  // A negative inset enlarges the area, here by two characters each way, because the scale is
  // drawn outside the item.
  GfxProtectRect(TkInset(f, -2 * s.cw, -2 * s.ch));
  GfxSetPen(TkSchemePen(scheme));
  GfxSetBack(TkSchemeFill(scheme));
  GfxFillRect(item->rect, TkSchemePattern(scheme));
  TkDrawBorder(item->rect, scheme);
  bool vertical = d.orientation == 2;
  if (vertical)
    TkDrawScaleV(f, item->text, scheme, d.divisions);
  else
    TkDrawScaleH(f, item->text, scheme, d.divisions);
  int16_t range = int16_t(d.maximum - d.minimum);
  // Percentage filled. A vertical bar counts up from the bottom, where y is largest: with
  // positions 100 to 200 and a value of 175 it is 25, while a horizontal bar gets 75.
  int16_t p = SysMulDivRound(int16_t(vertical ? d.maximum - d.value : d.value - d.minimum), 100, range);
  // The bar: the filled part in the fill colour, the rest stippled.
  GfxRect filled = d.bar, empty = d.bar;
  if (vertical) {
    // For a bar from y 100 to 200 at 25 percent b is 175: filled 175 to 200, empty 100 to 174.
    int b = d.bar.y2 - SysMulDivRound(int16_t(d.bar.y2 - d.bar.y1), p, 100);
    filled.y1 = S(b), empty.y2 = S(b - 1);
  } else {
    int b = d.bar.x1 + SysMulDivRound(int16_t(d.bar.x2 - d.bar.x1), p, 100);
    filled.x2 = S(b), empty.x1 = S(b + 1);
  }
  // Drawing the scale labels may have changed the background colour, so both colours are set
  // again.
  GfxSetPen(TkSchemePen(scheme));
  GfxSetBack(TkSchemeFill(scheme));
  // At 0 percent the filled part would still be one pixel thick, and at 100 the empty part lies
  // outside the bar, so each is left out at its end.
  if (p > 0) GfxFillRect(filled, kGfxPatternBack);
  if (p < 100) GfxFillRect(empty, kGfxPatternStipple);
  GfxProtectEnd();
}
