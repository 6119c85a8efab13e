// Dialog geometry: frame and content rectangles, the dialog anchor, and the
// moving and scaling of a dialog with everything that hangs on it.
//
// Invariant: moving or scaling a dialog moves or scales every coordinate it
// owns (its rectangle, its items' rectangles and side-record geometry, its
// text lines and segments), so drawing after a move draws the same picture
// elsewhere.
#include "ui/mn_startup.h"
#include "ui/tk_dialog.h"
#include "ui/tk_draw.h"
#include "ui/tk_scheme.h"

namespace {

int g_anchor_h = -1, g_anchor_v = -1;

int16_t S(int v) { return int16_t(v); }

void Move(GfxRect& r, int dx, int dy) {
  r.x1 = S(r.x1 + dx), r.x2 = S(r.x2 + dx), r.y1 = S(r.y1 + dy), r.y2 = S(r.y2 + dy);
}

// Applies `rect` to every rectangle and `word(value, vertical)` to every
// position word of an item's side record.
template <class RectFn, class WordFn>
void EachGeometry(TkItem& it, RectFn rect, WordFn word) {
  // Side data is touched only under kTkHasTypeData. A nested dialog in `side` is left to
  // TkMoveDialogTo.
  rect(it.rect);
  if (!(it.flags & kTkHasTypeData) || !it.side) return;
  switch (it.type) {
    case kTkTypeScrollThumb: {
      auto* d = static_cast<TkScrollThumbData*>(it.side);
      rect(d->thumb);
      // Orientation 2 is vertical: the position words are then y coordinates and must follow dy or
      // the y scale.
      for (int16_t& p : d->position) word(p, d->orientation == 2);
      break;
    }
    case kTkItemLevelBar: {
      auto* d = static_cast<TkLevelBarData*>(it.side);
      rect(d->bar);
      bool v = d->orientation == 2;
      // These are screen positions, not quantities. Moving all three together keeps the level:
      // 100, 200 and 150 moved by 40 become 140, 240 and 190, still half way.
      word(d->minimum, v), word(d->maximum, v), word(d->value, v);
      break;
    }
    case kTkTypeSpinField: {
      auto* d = static_cast<TkSpinFieldData*>(it.side);
      rect(d->box), rect(d->decrement), rect(d->increment);
      break;
    }
    case kTkTypeScrollBar: {
      auto* d = static_cast<TkScrollBarData*>(it.side);
      for (GfxRect& r : d->part) rect(r);
      for (int16_t& p : d->position) word(p, d->orientation == 2);
      break;
    }
    default: break;
  }
}

}  // namespace

void TkContentRect(const GfxRect& outer, GfxRect* out, int scheme) {
  int m = TkSchemeMargin(scheme), w = TkSchemeBorderWidth(scheme);
  // Works on a copy and stores it last, so `out` may be the same rectangle as `outer`. A border
  // kind not listed below returns the rectangle unchanged, without even the margin.
  GfxRect r = outer;
  switch (TkSchemeBorder(scheme)) {
    case 1: r = TkInset(outer, m + w, m + w); break;
    // Three border widths go in on each side: margin 4 and width 1 inset by 7.
    case 2: r = TkInset(outer, m + 3 * w, m + 3 * w); break;
    case 4:
    case 32: r = TkInset(outer, m + 1 + w, m + 1 + w); break;
    case 16:
    case 64:
      r = TkInset(outer, m + 1, m + 1);
      // These borders are thicker at the right and bottom. With kind 64, margin 2 and width 3, an
      // outer span of 0 to 99 becomes 3 to 90: 3 off the left, 3 + 6 off the right.
      r.x2 = S(r.x2 - (TkSchemeBorder(scheme) == 16 ? w : 2 * w));
      r.y2 = S(r.y2 - (TkSchemeBorder(scheme) == 16 ? w : 2 * w));
      break;
    default: break;
  }
  *out = r;
}

int TkDialogFrameWidth(const TkDialog* d) {
  GfxRect f;
  TkFrameRect(d->rect, &f, d->scheme);
  // Both edges belong to the frame, hence the 1: a frame from 10 to 109 is 100 wide.
  return f.x2 - f.x1 + 1;
}

int TkDialogFrameHeight(const TkDialog* d) {
  GfxRect f;
  TkFrameRect(d->rect, &f, d->scheme);
  return f.y2 - f.y1 + 1;
}

void TkDialogFrameOrigin(const TkDialog* d, int16_t* x, int16_t* y) {
  GfxRect f;
  TkFrameRect(d->rect, &f, d->scheme);
  *x = f.x1, *y = f.y1;
}

void TkItemFrameOrigin(const TkItem* item, int16_t* x, int16_t* y) {
  GfxRect f;
  TkFrameRect(item->rect, &f, item->scheme);
  *x = f.x1, *y = f.y1;
}

void TkSetDialogAnchor(int h, int v) { g_anchor_h = h, g_anchor_v = v; }
void TkGetDialogAnchor(int* h, int* v) { *h = g_anchor_h, *v = g_anchor_v; }
int TkGetDialogAnchorH() { return g_anchor_h; }
int TkGetDialogAnchorV() { return g_anchor_v; }

void TkOffsetItems(TkItem* items, int n, int dx, int dy) {
  for (int i = 0; items && i < n; ++i)
    EachGeometry(items[i], [&](GfxRect& r) { Move(r, dx, dy); },
                 [&](int16_t& p, bool vertical) { p = S(p + (vertical ? dy : dx)); });
}

// Nested dialogs stay where they are; a caller that wants them to follow must shift them too, as
// TkMoveDialogTo does.
void TkOffsetDialog(TkDialog* d, int dx, int dy) {
  if (!d) return;
  Move(d->rect, dx, dy);
  TkOffsetItems(d->items, d->item_count, dx, dy);
  for (int i = 0; d->lines && i < d->line_count; ++i) d->lines[i].x = S(d->lines[i].x + dx), d->lines[i].y = S(d->lines[i].y + dy);
  for (int i = 0; d->segments && i < d->segment_count; ++i) {
    TkSegment& s = d->segments[i];
    s.x1 = S(s.x1 + dx), s.x2 = S(s.x2 + dx), s.y1 = S(s.y1 + dy), s.y2 = S(s.y2 + dy);
  }
}

void TkMoveDialogTo(TkDialog* d, int x, int y) {
  if (!d) return;
  GfxRect f;
  TkFrameRect(d->rect, &f, d->scheme);
  // The frame, not the inner rectangle, is aligned to the given point. If the frame starts at 5,
  // the rectangle at 8 and the aligned left is 100, then dx is 95 and the rectangle lands at 103.
  int left = TkAlignCoord(x, f.x2 - f.x1 + 1, g_anchor_h);
  int top = TkAlignCoord(y, f.y2 - f.y1 + 1, g_anchor_v);
  int dx = left - f.x1, dy = top - f.y1;
  TkOffsetDialog(d, dx, dy);
  for (int i = 0; d->items && i < d->item_count; ++i)
    if (d->items[i].type == kTkTypeNested && d->items[i].side)
      TkOffsetDialog(static_cast<TkDialog*>(d->items[i].side), dx, dy);
}

void TkScaleDialog(TkDialog* d, int xm, int xd, int ym, int yd) {
  if (!d) return;
  // Every coordinate is scaled from zero, so positions grow along with sizes: 40 scaled by 12 / 8
  // becomes 60. The divisors must not be zero. Nested dialogs are not scaled here.
  auto X = [&](int16_t v) { return SysMulDivRound(v, int16_t(xm), int16_t(xd)); };
  auto Y = [&](int16_t v) { return SysMulDivRound(v, int16_t(ym), int16_t(yd)); };
  TkScaleRect(&d->rect, xm, xd, ym, yd);
  for (int i = 0; d->items && i < d->item_count; ++i)
    EachGeometry(d->items[i], [&](GfxRect& r) { TkScaleRect(&r, xm, xd, ym, yd); },
                 [&](int16_t& p, bool vertical) { p = vertical ? Y(p) : X(p); });
  for (int i = 0; d->lines && i < d->line_count; ++i) d->lines[i].x = X(d->lines[i].x), d->lines[i].y = Y(d->lines[i].y);
  for (int i = 0; d->segments && i < d->segment_count; ++i) {
    TkSegment& s = d->segments[i];
    s.x1 = X(s.x1), s.x2 = X(s.x2), s.y1 = Y(s.y1), s.y2 = Y(s.y2);
  }
}

void TkScaleDialogOnce(TkDialog* d) {
  // The laid-out flag keeps a second open from scaling again, when cell_or_id already holds a view
  // id instead of a cell size.
  if (!d || !(d->flags & kTkDlgScale) || (d->flags & kTkDlgLaidOut)) return;
  const MnScreen& s = MnScreenState();
  // Low byte is the cell width the dialog was designed for, high byte the height: 0x1008 means 8
  // by 16, so on a screen with 16 by 16 cells x doubles and y stays.
  TkScaleDialog(d, s.cw, d->cell_or_id & 0xFF, s.ch, d->cell_or_id >> 8);
  d->flags = uint16_t((d->flags & ~kTkDlgScale) | kTkDlgLaidOut);
}
