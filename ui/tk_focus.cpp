// Hit tests, hot-key matching, neighbours and the focus moves of the item
// loops. The focus is the pointer: moving the focus moves the pointer onto
// the new item.
#include "ui/mn_input.h"
#include "ui/tk_draw.h"
#include "ui/tk_loop.h"

namespace {

bool Active(const TkItem& it) { return it.flags & kTkActive; }
bool In(const int16_t* p, const GfxRect& r) { return GfxPointInRect(p[0], p[1], r); }
// The flag alone is not enough; the side pointer must also be set.
bool OwnsSub(const TkItem& it) { return (it.flags & kTkOwnsSubDialog) && it.side; }

// Folds only a to z; other codes pass through unchanged.
uint16_t Upper(uint16_t c) { return c >= 'a' && c <= 'z' ? uint16_t(c - 32) : c; }

// The neighbour rule: first the nearest index in `dir` that is active, lies
// beyond item i on the axis and overlaps it across; then any active one
// beyond it; then `fallback`.
template <class Beyond, class Overlaps>
int16_t Neighbour(const TkItem* items, int n, int i, int dir, Beyond beyond, Overlaps overlaps, int16_t fallback) {
  if (i < 0 || i >= n) return fallback;
  // The search follows array order, not screen distance, and looks only to one side of i. An item
  // higher on the screen but later in the array is not found by an upward search; only the
  // fallback can reach it.
  for (int pass = 0; pass < 2; ++pass)
    for (int j = i + dir; j >= 0 && j < n; j += dir)
      if (Active(items[j]) && beyond(items[j].rect, items[i].rect) &&
          (pass == 1 || overlaps(items[j].rect, items[i].rect)))
        return int16_t(j);
  return fallback;
}

// Searches down from i - 1, then wraps from the end. Item i is not tested, and comes back
// unchanged when nothing else qualifies. With i = -1 the first loop is empty and the search begins
// at n - 1; the j < n test covers an i beyond the array.
template <class Pred>
int16_t Prev(const TkItem* items, int n, int i, Pred ok) {
  for (int j = i - 1; j >= 0; --j)
    if (j < n && ok(items[j])) return int16_t(j);
  for (int j = n - 1; j > i; --j)
    if (ok(items[j])) return int16_t(j);
  return int16_t(i);
}

// The mirror of Prev: with i = -1 it begins at item 0.
template <class Pred>
int16_t Next(const TkItem* items, int n, int i, Pred ok) {
  for (int j = i + 1; j < n; ++j)
    if (ok(items[j])) return int16_t(j);
  for (int j = 0; j < i && j < n; ++j)
    if (ok(items[j])) return int16_t(j);
  return int16_t(i);
}

// The posted key carries the state of the last event.
void Post(uint16_t value) {
  uint16_t state = MnLastEvent()->state;
  MnPostEvent(kMnEventKey, kMnKeyControl, value, state);
}

void PostArrow(uint16_t value) { MnPostEvent(kMnEventKey, kMnKeyArrow, value, MnLastEvent()->state); }

}  // namespace

// The lowest matching index wins where items overlap. Without type data the whole rectangle
// counts; a thumb item is hit only on its thumb, and a point rejected here can still fall to a
// later item.
int16_t TkFindItemAt(const TkItem* items, int n, const int16_t* p) {
  for (int i = 0; items && i < n; ++i) {
    const TkItem& it = items[i];
    if (!Active(it) || !In(p, it.rect)) continue;
    if ((it.flags & kTkHasTypeData) && it.side) {
      if (it.type == kTkTypeScrollThumb && !In(p, static_cast<const TkScrollThumbData*>(it.side)->thumb)) continue;
      if (it.type == kTkTypeScrollBar) {
        auto* d = static_cast<const TkScrollBarData*>(it.side);
        // Part 1 is left out, so a point that lies in it alone does not hit the scroll bar.
        if (!In(p, d->part[0]) && !In(p, d->part[2]) && !In(p, d->part[3]) && !In(p, d->part[4]) &&
            !In(p, d->part[5]))
          continue;
      }
    }
    return int16_t(i);
  }
  return -1;
}

// All three tests run on one item before the next is looked at, so an earlier item that accepts
// Enter wins over a later one with a matching hot key.
int16_t TkFindItemByKey(const TkItem* items, int n, const MnEvent* ev) {
  for (int i = 0; items && i < n; ++i) {
    const TkItem& it = items[i];
    if (!Active(it)) continue;
    // The state matches if it shares a bit with hot_state or if the low four bits are equal. The
    // second test is what lets an item with none of those bits match an event that has none
    // either.
    if (Upper(it.hot_key) == Upper(ev->value) && ((ev->state & it.hot_state) || (ev->state & 15) == (it.hot_state & 15)))
      return int16_t(i);
    if (ev->type == kMnEventKey && ev->code == kMnKeyControl && ev->value == 13 && (it.hot_state & kTkHotEnter))
      return int16_t(i);
    if (ev->type == kMnEventKey && ev->code == kMnKeyChar && ev->value == ' ' && (it.hot_state & kTkHotSpace))
      return int16_t(i);
  }
  return -1;
}

// The result points into the item or its side data, so it is valid only as long as they are. Level
// bars and thumbs return their rectangle without testing the pointer against it.
const GfxRect* TkItemHitRect(const TkItem* it) {
  const int16_t* p = MnMousePoint(0);
  if (!(it->flags & kTkHasTypeData) || !it->side) return &it->rect;
  switch (it->type) {
    case kTkItemLevelBar: return &static_cast<const TkLevelBarData*>(it->side)->bar;
    case kTkTypeScrollThumb: return &static_cast<const TkScrollThumbData*>(it->side)->thumb;
    case kTkTypeSpinField: {
      auto* d = static_cast<const TkSpinFieldData*>(it->side);
      if (In(p, d->decrement)) return &d->decrement;
      if (In(p, d->increment)) return &d->increment;
      if (In(p, d->box)) return &d->box;
      return &it->rect;
    }
    case kTkTypeScrollBar: {
      auto* d = static_cast<const TkScrollBarData*>(it->side);
      // Same order as TkItemHitPart, so both pick the same part where parts overlap; a point in
      // part 1 alone gives the whole item rectangle.
      for (int k : {0, 2, 3, 5, 4})
        if (In(p, d->part[k])) return &d->part[k];
      return &it->rect;
    }
    default: return &it->rect;
  }
}

// For a spin field 1 is the decrement, 2 the increment and 0 the box; the two buttons are tested
// first and win any overlap. Outside every part the result is -1.
int TkItemHitPart(const TkItem* it) {
  const int16_t* p = MnMousePoint(0);
  if (!(it->flags & kTkHasTypeData) || !it->side) return -1;
  switch (it->type) {
    case kTkItemLevelBar:
    case kTkTypeScrollThumb: return 0;
    case kTkTypeSpinField: {
      auto* d = static_cast<const TkSpinFieldData*>(it->side);
      if (In(p, d->decrement)) return 1;
      if (In(p, d->increment)) return 2;
      if (In(p, d->box)) return 0;
      return -1;
    }
    case kTkTypeScrollBar: {
      auto* d = static_cast<const TkScrollBarData*>(it->side);
      if (In(p, d->part[0])) return 0;
      const int order[][2] = {{2, 2}, {3, 3}, {5, 5}, {4, 4}};  // rectangles 3, 4, 6, 5
      for (const auto& o : order)
        if (In(p, d->part[o[0]])) return o[1];
      // Part 1 is tested last, so a point it shares with another part is reported as the other
      // one.
      if (In(p, d->part[1])) return 1;
      return -1;
    }
    default: return -1;
  }
}

int16_t TkPrevActiveItem(const TkItem* items, int n, int i) { return Prev(items, n, i, Active); }
int16_t TkNextActiveItem(const TkItem* items, int n, int i) { return Next(items, n, i, Active); }

int16_t TkPrevInGroup(const TkItem* items, int n, int i) {
  // The group is read from item i, so an index outside the array must be turned away first.
  if (i < 0 || i >= n) return int16_t(i);
  int16_t g = items[i].group;
  return Prev(items, n, i, [g](const TkItem& it) { return Active(it) && it.group == g; });
}

int16_t TkNextInGroup(const TkItem* items, int n, int i) {
  if (i < 0 || i >= n) return int16_t(i);
  int16_t g = items[i].group;
  return Next(items, n, i, [g](const TkItem& it) { return Active(it) && it.group == g; });
}

// From the topmost item the fallback wraps, normally to the last active item.
int16_t TkItemAbove(const TkItem* items, int n, int i) {
  return Neighbour(items, n, i, -1, [](const GfxRect& j, const GfxRect& r) { return j.y1 < r.y1; }, TkSpansOverlapX,
                   TkPrevActiveItem(items, n, i));
}

int16_t TkItemBelow(const TkItem* items, int n, int i) {
  return Neighbour(items, n, i, 1, [](const GfxRect& j, const GfxRect& r) { return j.y1 > r.y1; }, TkSpansOverlapX,
                   TkNextActiveItem(items, n, i));
}

int16_t TkItemLeft(const TkItem* items, int n, int i) {
  return Neighbour(items, n, i, -1, [](const GfxRect& j, const GfxRect& r) { return j.x1 < r.x1; }, TkSpansOverlapY,
                   TkPrevActiveItem(items, n, i));
}

int16_t TkItemRight(const TkItem* items, int n, int i) {
  return Neighbour(items, n, i, 1, [](const GfxRect& j, const GfxRect& r) { return j.x1 > r.x1; }, TkSpansOverlapY,
                   TkNextActiveItem(items, n, i));
}

void TkPointAtItem(const TkItem* it) {
  const GfxRect* r = &it->rect;
  // TkFindItemAt accepts a thumb item only on its thumb, so the pointer has to land there rather
  // than anywhere in the item.
  if (it->type == kTkTypeScrollThumb && (it->flags & kTkHasTypeData) && it->side)
    r = &static_cast<const TkScrollThumbData*>(it->side)->thumb;
  // One pixel in from the lower right corner; the poll comes after the move so that it runs with
  // the pointer already in place.
  GfxMoveCursor(r->x2 - 1, r->y2 - 1);
  MnPollInput();
}

// The index must be below n, since items[base] is read without a check; a negative i means no item
// has the focus.
int16_t TkMoveFocus(TkItem* items, int n, int i, uint16_t key) {
  if (!items || n <= 0) return -1;
  // Without a focus the base is the end from which the move wraps: with 5 active items Down starts
  // at 4, finds nothing beyond it and lands on 0, while Up starts at 0 and lands on 4.
  int base = i >= 0 ? i : (key == 72 || key == 75 ? 0 : n - 1);
  uint16_t nav = items[base].navigation;
  int16_t r = int16_t(i);
  switch (key) {
    case 72:  // Up
      // This test precedes the ordinary move, so item 0 with either bit of 0xC0 posts 27 even if
      // bit 1 would allow Up.
      if (i == 0 && (items[0].navigation & 0xC0)) Post(27);
      else if (nav & 1) r = TkItemAbove(items, n, base);
      break;
    case 80:  // Down
      if (nav & 2) r = TkItemBelow(items, n, base);
      else if (i >= 0 && OwnsSub(items[i])) Post(13);
      break;
    case 75:  // Left
      if (nav & 4) r = TkItemLeft(items, n, base);
      else if (i >= 0 && (items[i].navigation & 0x40)) Post(27), PostArrow(75), PostArrow(80);
      else if (i >= 0 && (items[i].navigation & 0x30)) Post(27);
      break;
    case 77:  // Right
      if (nav & 8) r = TkItemRight(items, n, base);
      else if (i >= 0 && OwnsSub(items[i])) Post(13);
      else if (i >= 0 && (items[i].navigation & 0x80)) Post(27), PostArrow(77), PostArrow(80);
      break;
    default: break;
  }
  // Runs even when r did not change, so a refused or unknown key puts the pointer back on the
  // current item; r = -1 moves nothing.
  if (r >= 0 && r < n) TkPointAtItem(&items[r]);
  return r;
}
