/*
 * Sets up, draws and moves dialog controls whose geometry sits in a typed record behind the item's
 * side pointer. An init call obtains that record and lays out the rectangles; the later calls
 * check flag, pointer and type first, so init has to come before them. Single thumbs and whole
 * scroll bars share one mechanism: a new leading edge is worked out from the pointer or a
 * percentage, then screen image and record are shifted together. Dragging takes events off the
 * shared input queue until it ends.
 */
#include "ui/mn_bars.h"

#include <algorithm>
#include <cstring>

#include "platform/machine/clock.h"
#include "ui/mn_input.h"
#include "ui/mn_startup.h"
#include "ui/tk_draw.h"
#include "ui/tk_error.h"
#include "ui/tk_item.h"
#include "ui/tk_scheme.h"

namespace {

constexpr int kSpinScheme = 39;

int16_t S(int v) { return int16_t(v); }
int Colour(int n) { return MnScreenState().map[n & 15]; }

// A rectangle with at least one pixel (a bar's part can be empty).
bool Proper(const GfxRect& r) { return r.x1 <= r.x2 && r.y1 <= r.y2; }

// Flag and pointer must both be set before side may be cast; the type is a separate test, as each
// type's record has its own layout.
bool HasData(const TkItem* it) { return (it->flags & kTkHasTypeData) && it->side; }

// Gives the item the side record of `type` when it has none: false when
// memory runs out (last error 0x701).
bool EnsureData(TkItem* it, int type) {
  if (HasData(it) && it->type == type) return true;
  if (TkSetItemType(it, 1, type)) return true;
  TkSetLastError(kMnErrTypeMemory);
  return false;
}

// An empty range gives 0 before any division. Otherwise the result is rounded: 10 of 30 gives 33.
int16_t Percent(int a, int range) {
  if (range <= 0) return 0;
  return SysMulDivRound(int16_t(a), 100, int16_t(range));
}

GfxRect Outer(const GfxRect& r, int scheme) {
  GfxRect o;
  TkFrameRect(r, &o, scheme);
  return o;
}

GfxRect Inner(const GfxRect& r, int scheme) {
  GfxRect i;
  TkContentRect(r, &i, scheme);
  return i;
}

void MoveTo(GfxRect* r, int x, int y) { GfxOffsetRect(r, x - r->x1, y - r->y1); }

// Moves the thumb to leading edge `to` by moving its image within the
// track; the part uncovered takes the fill pattern.
void ShiftThumb(TkScrollThumbData& d, bool vertical, int to, int scheme, int pattern) {
  // The shift is relative to the stored leading edge, so thumb and position[2] must agree on
  // entry; both move by delta below and agree again.
  int delta = to - d.position[2];
  if (delta == 0) return;
  int dx = vertical ? 0 : delta, dy = vertical ? delta : 0;
  // The scrolled area must cover the old and the new place, so the span grows in the direction of
  // travel. A thumb at 20..29 sent to 25 gives delta 5, span 20..34 and thumb 25..34.
  GfxRect span = d.thumb;
  if (dx > 0) span.x2 = S(span.x2 + dx);
  if (dx < 0) span.x1 = S(span.x1 + dx);
  if (dy > 0) span.y2 = S(span.y2 + dy);
  if (dy < 0) span.y1 = S(span.y1 + dy);
  // GfxScrollRect takes no colours or pattern, so they are set beforehand for the strip it
  // uncovers; the pattern is put back to 0 afterwards.
  GfxSetPen(TkSchemePen(scheme));
  GfxSetBack(TkSchemeFill(scheme));
  GfxSetFillPattern(pattern);
  GfxProtectRect(span);
  GfxScrollRect(span, dx, dy);
  GfxProtectEnd();
  GfxSetFillPattern(0);
  GfxOffsetRect(&d.thumb, dx, dy);
  d.position[2] = S(to);
}

void DrawThumbEnds(const TkScrollThumbData& d, const GfxRect& track, int scheme) {
  GfxSetPen(Colour(0));
  if (TkSchemeOrientation(scheme) & 1) {
    GfxMoveTo(d.thumb.x1, track.y1), GfxLineTo(d.thumb.x1, track.y2);
    GfxMoveTo(d.thumb.x2, track.y1), GfxLineTo(d.thumb.x2, track.y2);
  } else {
    GfxMoveTo(track.x1, d.thumb.y1), GfxLineTo(track.x2, d.thumb.y1);
    GfxMoveTo(track.x1, d.thumb.y2), GfxLineTo(track.x2, d.thumb.y2);
  }
}

// Follows the pointer until a release is read or the pointer leaves the thumb. Events read on the
// way are gone from the queue.
int16_t Drag(TkItem* it, TkScrollThumbData& d, int pattern) {
  int scheme = it->scheme;
  bool vertical = TkSchemeOrientation(scheme) == 2;
  const int16_t* p0 = MnMousePoint(0);
  int x0 = p0[0], y0 = p0[1], pos = d.position[2];
  int lo_x, hi_x, lo_y, hi_y;
  // These limits are for the pointer, not the thumb; adding y0 - pos keeps the point where the
  // thumb was grabbed. With start 10, end 40, thumb at 20 and pointer at 23 the range is 13..43: a
  // pointer at 50 counts as 43 and the thumb stops at 40.
  if (vertical) {
    lo_x = d.thumb.x1, hi_x = d.thumb.x2;
    lo_y = d.position[0] + y0 - pos, hi_y = d.position[1] + y0 - pos;
  } else {
    lo_y = d.thumb.y1, hi_y = d.thumb.y2;
    lo_x = d.position[0] + x0 - pos, hi_x = d.position[1] + x0 - pos;
  }
  int last_x = std::clamp(x0, lo_x, std::max(lo_x, hi_x)), last_y = std::clamp(y0, lo_y, std::max(lo_y, hi_y));
  for (;;) {
    // A wait like every other: the machine (and a script) get their turn.
    if (MnEventPending())
      MnGetEvent();
    else
      HostYield();
    const MnEvent* e = MnLastEvent();
    if (e->type == kMnEventMouse && e->code == kMnRelease) break;
    const int16_t* p = MnMousePoint(1);
    int x = std::clamp(int(p[0]), lo_x, std::max(lo_x, hi_x)), y = std::clamp(int(p[1]), lo_y, std::max(lo_y, hi_y));
    int delta = vertical ? y - last_y : x - last_x;
    last_x = x, last_y = y;
    if (delta != 0) ShiftThumb(d, vertical, d.position[2] + delta, scheme, pattern);
    // The test takes the unclamped point after the thumb has moved, so a pointer pulled sideways
    // off the thumb or past its last place ends the drag.
    if (!GfxPointInRect(p[0], p[1], d.thumb)) break;
  }
  GfxSetFillPattern(0);
  d.position[2] = vertical ? d.thumb.y1 : d.thumb.x1;
  return MnThumbPercent(d);
}

// Inverse of MnThumbPercent up to rounding: with start 10 and end 40, 33 percent is 9.9 pixels,
// rounded to 10, and the leading edge goes to 20.
void MoveThumb(TkItem* it, TkScrollThumbData& d, int percent, int pattern) {
  percent = std::clamp(percent, 0, 100);
  int to = d.position[0] + SysMulDivRound(int16_t(std::max(0, d.position[1] - d.position[0])), int16_t(percent), 100);
  ShiftThumb(d, d.orientation == 2, to, it->scheme, pattern);
}

}  // namespace

// --- Scroll thumbs --------------------------------------------------------

int16_t MnThumbPercent(const TkScrollThumbData& d) {
  return Percent(d.position[2] - d.position[0], d.position[1] - d.position[0]);
}

void MnInitScrollThumb(TkItem* it, const GfxRect& track, int orientation, int length) {
  if (!EnsureData(it, kTkTypeScrollThumb)) return;
  auto& d = *static_cast<TkScrollThumbData*>(it->side);
  it->rect = d.thumb = track;
  bool vertical = orientation == 2;
  // Both end pixels belong to the track, hence the + 1. A track of 0..99 with length -1 gets a
  // thumb at 0..49 and an end position of 50, where it covers 50..99.
  int extent = vertical ? track.y2 - track.y1 + 1 : track.x2 - track.x1 + 1;
  if (length == -1) length = extent / 2;
  length = std::clamp(length, 1, std::max(1, extent));
  d.orientation = S(orientation);
  if (vertical) {
    d.thumb.y2 = S(track.y1 + length - 1);
    d.position[0] = d.position[2] = track.y1;
    d.position[1] = S(track.y2 - length + 1);
    it->scheme = 33;
  } else {
    d.thumb.x2 = S(track.x1 + length - 1);
    d.position[0] = d.position[2] = track.x1;
    d.position[1] = S(track.x2 - length + 1);
    it->scheme = 32;
  }
}

void MnDrawScrollThumb(TkItem* it) {
  if (!HasData(it) || it->type != kTkTypeScrollThumb) return;
  auto& d = *static_cast<TkScrollThumbData*>(it->side);
  int pushed = TkPushGraphicsState();
  TkDrawBox(it->rect, nullptr, it->scheme, 0);
  GfxSetPen(TkSchemePen(it->scheme));
  GfxSetBack(TkSchemeFill(it->scheme));
  GfxProtectRect(it->rect);
  // The fill would wipe out the text and the edge lines, so it comes before both.
  GfxFillRect(d.thumb, kGfxPatternBack);
  GfxProtectEnd();
  if (it->text) TkDrawText(it->text, d.thumb, it->scheme, it->hot_key);
  GfxProtectRect(it->rect);
  DrawThumbEnds(d, it->rect, it->scheme);
  GfxProtectEnd();
  if (pushed) TkPopGraphicsState();
}

int16_t MnDragScrollThumb(TkItem* it) {
  if (!HasData(it) || it->type != kTkTypeScrollThumb) return 0;
  return Drag(it, *static_cast<TkScrollThumbData*>(it->side), TkSchemePattern(it->scheme));
}

// ShiftThumb moves the picture already on the screen, so the thumb must have been drawn before
// this call.
void MnMoveScrollThumb(TkItem* it, int percent) {
  if (!HasData(it) || it->type != kTkTypeScrollThumb) return;
  MoveThumb(it, *static_cast<TkScrollThumbData*>(it->side), percent, TkSchemePattern(it->scheme));
}

// --- Level bars -----------------------------------------------------------

void MnInitProgressBar(TkItem* it, const GfxRect& bar, int orientation, int start_value) {
  if (!EnsureData(it, kTkItemLevelBar)) return;
  auto& d = *static_cast<TkLevelBarData*>(it->side);
  it->rect = d.bar = bar;
  it->draw_kind = 16;
  d.orientation = S(orientation);
  // start_value goes to divisions and does not set the level. The bar starts empty: at its left
  // end, or at its bottom when vertical.
  d.divisions = S(start_value);
  if (orientation == 2) {
    d.value = d.maximum = bar.y2;
    d.minimum = it->rect.y1;
    it->scheme = 31;
  } else {
    d.value = d.minimum = bar.x1;
    d.maximum = it->rect.x2;
    it->scheme = 30;
  }
}

void MnDrawBarLevel(TkItem* it, int percent) {
  if (!HasData(it) || it->type != kTkItemLevelBar) return;
  auto& d = *static_cast<TkLevelBarData*>(it->side);
  percent = std::clamp(percent, 0, 100);
  int span = std::max(0, d.maximum - d.minimum);
  int step = SysMulDivRound(int16_t(span), int16_t(percent), 100);
  // The boundary line b belongs to the filled part. Horizontal 0..100 at 25 percent gives 0..25
  // filled and 26..100 empty; a vertical bar grows upwards, with 75..100 filled and 0..74 empty.
  GfxRect filled = d.bar, empty = d.bar;
  int b;
  if (d.orientation == 2) {
    b = d.maximum - step;
    filled.y1 = S(b);
    empty.y2 = S(b - 1);
  } else {
    b = d.minimum + step;
    filled.x2 = S(b);
    empty.x1 = S(b + 1);
  }
  d.value = S(b);
  GfxProtectRect(d.bar);
  GfxSetPen(TkSchemePen(it->scheme));
  GfxSetBack(TkSchemeFill(it->scheme));
  // At 0 percent the filled part is still one line thick, so Proper alone would let it be painted;
  // the percentage is tested too.
  if (percent > 0 && Proper(filled)) GfxFillRect(filled, kGfxPatternBack);
  if (percent < 100 && Proper(empty)) GfxFillRect(empty, kGfxPatternStipple);
  GfxProtectEnd();
}

// Returns -1 for a wrong item or a point outside the bar, which keeps 0 free as a real level. The
// pointer is not polled here, so the place is that of the latest poll.
int16_t MnClickBar(TkItem* it) {
  if (!HasData(it) || it->type != kTkItemLevelBar) return -1;
  auto& d = *static_cast<TkLevelBarData*>(it->side);
  const int16_t* p = MnMousePoint(0);
  if (!GfxPointInRect(p[0], p[1], d.bar)) return -1;
  int a = d.orientation == 2 ? d.maximum - p[1] : p[0] - d.minimum;
  int16_t percent = int16_t(std::clamp<int>(Percent(a, d.maximum - d.minimum), 0, 100));
  MnDrawBarLevel(it, percent);
  return percent;
}

// --- Spin fields ----------------------------------------------------------

MnSpinFieldData* MnSpinData(TkItem* it) {
  if (!HasData(it) || it->type != kTkTypeSpinField) return nullptr;
  return static_cast<MnSpinFieldData*>(it->side);
}

const char* const* MnSpinValues(const TkItem* it) {
  if (!HasData(it) || it->type != kTkTypeSpinField) return nullptr;
  const char* const* values;
  // The pointer sits right after the 34-byte record, an offset not aligned for a host pointer, so
  // it is copied bytewise and not read through a cast.
  std::memcpy(&values, static_cast<const uint8_t*>(it->side) + sizeof(MnSpinFieldData), sizeof values);
  return values;
}

// Stores the array's address, not its strings: the array must stay alive while the item uses it
// and hold at least count entries. Call it after MnInitSpinField, since without a spin record it
// does nothing.
void MnSetSpinValues(TkItem* it, const char* const* values) {
  if (!MnSpinData(it)) return;
  std::memcpy(static_cast<uint8_t*>(it->side) + sizeof(MnSpinFieldData), &values, sizeof values);
}

// Both results are nonzero, 1 for success and 0x701 when memory runs out, so callers must compare
// the value.
int MnInitSpinField(TkItem* it, int count, int width_chars) {
  if (!EnsureData(it, kTkTypeSpinField)) return kMnErrTypeMemory;
  MnSpinFieldData& d = *MnSpinData(it);
  int cw = MnScreenState().cw, c = MnScreenState().ch + 3;
  GfxRect first = Outer({0, 0, S(c), S(c)}, kSpinScheme);
  GfxRect box = Outer({0, 0, S(width_chars * cw + 3), S(c)}, kSpinScheme);
  GfxRect second = first;
  // Each frame starts on the right edge of the one before, so neighbours share a column. The
  // content rectangles are taken only once the frames are in place.
  MoveTo(&first, 0, 0);
  MoveTo(&box, first.x2, 0);
  MoveTo(&second, box.x2, 0);
  d.first = Inner(first, kSpinScheme);
  d.box = Inner(box, kSpinScheme);
  d.second = Inner(second, kSpinScheme);
  it->rect = {d.first.x1, d.first.y1, d.second.x2, d.second.y2};
  it->draw_kind = 41;
  it->type = kTkTypeSpinField;
  it->scheme = kSpinScheme;
  it->flags = 0x803;
  d.count = S(std::max(0, count));
  d.width = S(width_chars);
  // An index already in the record is kept if it fits the new count; otherwise it goes back to 0.
  if (d.index < 0 || d.index >= d.count) d.index = 0;
  return 1;
}

namespace {

void DrawSpinValue(TkItem* it, const MnSpinFieldData& d) {
  const char* const* values = MnSpinValues(it);
  if (!values || d.count <= 0 || d.index < 0 || d.index >= d.count || !values[d.index]) return;
  TkDrawLabel(values[d.index], d.box);
}

}  // namespace

void MnDrawSpinField(TkItem* it) {
  MnSpinFieldData* d = MnSpinData(it);
  if (!d) return;
  TkDrawBox(d->first, nullptr, it->scheme, 0);
  TkDrawBox(d->box, nullptr, it->scheme, 0);
  TkDrawBox(d->second, nullptr, it->scheme, 0);
  if (it->text) TkDrawText(it->text, d->box, it->scheme, it->hot_key);
  GfxRect up = TkInset(d->first, 1, 1), down = TkInset(d->second, 1, 1);
  TkDrawArrowUp(up, Colour(15), Colour(15), 0, TkArrowStem(up), 0);
  TkDrawArrowDown(down, Colour(15), Colour(15), 0, TkArrowStem(down), 0);
  GfxSetPen(TkSchemePen(it->scheme));
  GfxSetBack(TkSchemeFill(it->scheme));
  DrawSpinValue(it, *d);
}

void MnStepSpinField(TkItem* it, int delta) {
  MnSpinFieldData* d = MnSpinData(it);
  if (!d) return;
  if (d->count <= 0) {
    d->index = 0;
    return;
  }
  // Passing an end lands on the opposite end, however large the overshoot: with count 10, index 8
  // and delta 5 give 13 and so 0, while index 0 and delta -1 give 9.
  int i = d->index + delta;
  if (i < 0) i = d->count - 1;
  if (i >= d->count) i = 0;
  d->index = S(i);
  // Without a value array the index still moves, but nothing is repainted.
  if (!MnSpinValues(it)) return;
  GfxProtectRect(d->box);
  GfxSetPen(TkSchemePen(it->scheme));
  GfxSetBack(TkSchemeFill(it->scheme));
  GfxFillRect(d->box, kGfxPatternBack);
  DrawSpinValue(it, *d);
  GfxProtectEnd();
}

// --- Scroll-bar items -----------------------------------------------------

int MnInitScrollItem(TkItem* it, int orientation, int thickness, int length) {
  if (!EnsureData(it, kTkTypeScrollBar)) return kMnErrTypeMemory;
  if (thickness == -1) thickness = MnScreenState().cw + MnScreenState().ch;
  bool vertical = orientation == 2;
  // Rectangle, type and scheme must be set before the layout call, which checks the type and
  // measures with the scheme.
  it->rect = vertical ? GfxRect{0, 0, S(thickness - 1), S(length - 1)} : GfxRect{0, 0, S(length - 1), S(thickness - 1)};
  it->type = kTkTypeScrollBar;
  it->draw_kind = 61;
  it->flags = 0x803;
  it->scheme = vertical ? 37 : 36;
  it->navigation = vertical ? 3 : 12;
  if (vertical)
    MnLayoutScrollItemV(it);
  else
    MnLayoutScrollItemH(it);
  return 1;
}

namespace {

// The layout along one axis: `along` picks x (horizontal) or y.
void LayoutScrollItem(TkItem* it, bool vertical) {
  // rect comes in as the bar's outer rectangle and leaves as its content, so another layout needs
  // the outer one put back first. The thumb returns to the start.
  auto& d = *static_cast<TkScrollBarData*>(it->side);
  const GfxRect r = it->rect;
  auto lo = [&](const GfxRect& q) { return vertical ? q.y1 : q.x1; };
  auto hi = [&](const GfxRect& q) { return vertical ? q.y2 : q.x2; };
  auto set = [&](GfxRect* q, int a, int b) {
    if (vertical)
      q->y1 = S(a), q->y2 = S(b);
    else
      q->x1 = S(a), q->x2 = S(b);
  };
  // Buttons take the bar's thickness but at most a sixth of its length, which leaves room for the
  // track. A vertical bar of 16 by 200 has across 14 and 198 / 6 = 33, so b is 14: start 0..14,
  // back 14..28, track 28..171, forward 171..185, end 185..199. Neighbours share a line.
  int across = vertical ? r.x2 - r.x1 - 1 : r.y2 - r.y1 - 1;
  int b = std::max(0, std::min(across, (hi(r) - lo(r) - 1) / 6));
  GfxRect start = r, back, end = r, fwd, track;
  set(&start, lo(r), lo(r) + b);
  back = start;
  set(&back, lo(start) + b, hi(start) + b);
  set(&end, hi(r) - b, hi(r));
  fwd = end;
  set(&fwd, lo(end) - b, hi(end) - b);
  track = back;
  set(&track, hi(back), std::max(int(hi(back)), int(lo(fwd))));
  int s = it->scheme;
  d.part[1] = Inner(track, s);
  d.part[0] = d.part[1];
  d.part[2] = Inner(start, s);
  d.part[3] = Inner(back, s);
  d.part[4] = Inner(fwd, s);
  d.part[5] = Inner(end, s);
  GfxRect& th = d.part[0];
  // The thumb takes about half the track's content: 29..170 gives e = 70, a thumb at 29..98 and an
  // end position of 101, where it covers 101..170.
  int first = lo(th), e = (hi(th) - first) / 2;
  set(&th, first, std::max(first, first + e - 1));
  d.position[0] = d.position[2] = S(first);
  d.position[1] = S(std::max(first, hi(d.part[1]) - e + 1));
  d.orientation = vertical ? 2 : 1;
  it->rect = Inner(r, s);
}

// The bar's thumb as a scroll thumb record.
TkScrollThumbData ThumbOf(const TkScrollBarData& d) {
  TkScrollThumbData t;
  t.orientation = d.orientation;
  std::memcpy(t.position, d.position, sizeof t.position);
  t.thumb = d.part[0];
  return t;
}

// Without this copy back the bar's record would keep the old place while the screen shows the new
// one.
void PutThumb(TkScrollBarData& d, const TkScrollThumbData& t) {
  std::memcpy(d.position, t.position, sizeof d.position);
  d.part[0] = t.thumb;
}

}  // namespace

void MnLayoutScrollItemH(TkItem* it) {
  if (HasData(it) && it->type == kTkTypeScrollBar) LayoutScrollItem(it, false);
}

void MnLayoutScrollItemV(TkItem* it) {
  if (HasData(it) && it->type == kTkTypeScrollBar) LayoutScrollItem(it, true);
}

void MnDrawScrollItem(TkItem* it) {
  if (!HasData(it) || it->type != kTkTypeScrollBar) return;
  auto& d = *static_cast<TkScrollBarData*>(it->side);
  bool vertical = d.orientation == 2;
  int back_dir = vertical ? 1 : 4, fwd_dir = vertical ? 2 : 8;
  for (int k = 2; k <= 5; ++k) {
    TkDrawBox(d.part[k], nullptr, it->scheme, 0);
    int style = (k == 2 || k == 5) ? 1 : 0;
    TkDrawArrow(d.part[k], k <= 3 ? back_dir : fwd_dir, Colour(15), Colour(15), style, TkArrowStem(d.part[k]), 0);
  }
  TkDrawBox(d.part[1], nullptr, it->scheme, 0);
  GfxProtectRect(d.part[1]);
  GfxSetPen(TkSchemePen(it->scheme));
  GfxSetBack(TkSchemeFill(it->scheme));
  // The thumb is painted over the stippled track. Dragging and moving pass the same stipple to
  // ShiftThumb, so the strip they uncover matches.
  GfxFillRect(d.part[1], kGfxPatternStipple);
  GfxFillRect(d.part[0], kGfxPatternBack);
  TkScrollThumbData t = ThumbOf(d);
  GfxSetPen(Colour(0));
  if (vertical) {
    GfxMoveTo(d.part[1].x1, t.thumb.y1), GfxLineTo(d.part[1].x2, t.thumb.y1);
    GfxMoveTo(d.part[1].x1, t.thumb.y2), GfxLineTo(d.part[1].x2, t.thumb.y2);
  } else {
    GfxMoveTo(t.thumb.x1, d.part[1].y1), GfxLineTo(t.thumb.x1, d.part[1].y2);
    GfxMoveTo(t.thumb.x2, d.part[1].y1), GfxLineTo(t.thumb.x2, d.part[1].y2);
  }
  GfxProtectEnd();
}

int16_t MnDragScrollItem(TkItem* it) {
  if (!HasData(it) || it->type != kTkTypeScrollBar) return 0;
  auto& d = *static_cast<TkScrollBarData*>(it->side);
  TkScrollThumbData t = ThumbOf(d);
  int16_t p = Drag(it, t, kGfxPatternStipple);
  PutThumb(d, t);
  return p;
}

void MnSetScrollItemPos(TkItem* it, int percent) {
  if (!HasData(it) || it->type != kTkTypeScrollBar) return;
  auto& d = *static_cast<TkScrollBarData*>(it->side);
  TkScrollThumbData t = ThumbOf(d);
  MoveThumb(it, t, percent, kGfxPatternStipple);
  PutThumb(d, t);
}

// --- Text blocks ----------------------------------------------------------

void MnSetTextBlockLines(TkItem*) {}
void MnInitTextBlock(TkItem*) {}
void MnDrawTextBlock(TkItem*) {}
void MnEditTextBlock(TkItem*, int) {}
