// The two item loops, activation, toggles, sub-menus and sub-dialogs, the
// loop settings, the click wait and the outline drag.
//
// Definitions:
//   current  the item under the pointer (the focus), -1 for none.
//   lit      the item whose highlight is inverted on the screen now.
//
// Invariants:
//   1. At most one highlight of a loop is inverted at a time, and the loop
//      knows which (Light/Unlight are the only calls that invert it).
//   2. A loop ends only on an event, a callback result or an activation;
//      while no event waits it polls and lets the machine run (HostYield).
//   3. Unless the caller keeps the highlight, a loop leaves no highlight of
//      its own behind when it returns an item or -1.
#include "platform/machine/clock.h"
#include "ui/mn_input.h"
#include "ui/mn_startup.h"
#include "ui/tk_draw.h"
#include "ui/tk_loop.h"
#include "ui/tk_scheme.h"

namespace {

uint16_t g_options = kTkDefaultLoopOptions;
// Number of bits by which Result moves a sub-menu's choice up, above the item's own index.
uint16_t g_shift = 4;
TkLoopCallback g_loop_cb = nullptr;
TkIdleCallback g_idle_cb = nullptr;
TkSubDialogPlacer g_placer = nullptr;
TkDragCallback g_drag_cb = nullptr;
TkTypeAction g_type_action = nullptr;

bool Same(const GfxRect& a, const GfxRect& b) { return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2; }
// The flag alone is not enough: an item with a null side pointer is handled as an ordinary one.
bool OwnsSub(const TkItem& it) { return (it.flags & kTkOwnsSubDialog) && it.side; }
bool IsKey(const MnEvent& e, uint16_t code) { return e.type == kMnEventKey && e.code == code; }
bool IsPress(const MnEvent& e) {
  return e.type == kMnEventMouse && (e.code == kMnPress || e.code == kMnDoubleClick);
}

// The inverted highlight of one loop.
struct Highlight {
  TkItem* items;
  int lit = -1;
  // The rectangle exactly as it was inverted. Unlight needs this copy, because the item's hit
  // rectangle may have changed since.
  GfxRect rect{};

  // Inverting twice restores the picture, so this one call both lights and unlights. An item
  // without kTkHighlight shows nothing but is still recorded as lit.
  static void Invert(const TkItem& it, const GfxRect& r) {
    if (!(it.flags & kTkHighlight)) return;
    if (it.draw_kind == 19) TkInvertOvalSafe(TkInset(r, 3, 3), 1);
    else TkInvertRectSafe(r, 1);
  }
  // Does not take off an earlier highlight, so Unlight must come first; otherwise the old one
  // would stay on the screen with nothing recording it.
  void Light(int i) {
    if (i < 0) return;
    rect = (items[i].flags & kTkHasTypeData) ? *TkItemHitRect(&items[i]) : items[i].rect;
    lit = i;
    Invert(items[i], rect);
  }
  void Unlight() {
    if (lit >= 0) Invert(items[lit], rect);
    lit = -1;
  }
  // Step 3 of a pass: follows the item under the pointer.
  void Follow(int cur) {
    GfxRect r{};
    if (cur >= 0) r = (items[cur].flags & kTkHasTypeData) ? *TkItemHitRect(&items[cur]) : items[cur].rect;
    // The rectangle is compared as well as the index, because the hit rectangle of an item with
    // type data can change while the pointer stays on it.
    if (cur == lit && (cur < 0 || Same(r, rect))) return;
    Unlight();
    Light(cur);
  }
};

// One pass: poll, follow the pointer, call the idle callback. The current
// item.
int Pass(TkItem* items, int n, Highlight& h) {
  const int16_t* p = MnMousePoint(1);
  int cur = TkFindItemAt(items, n, p);
  h.Follow(cur);
  // Runs on every pass, with or without an event, after the highlight has caught up with the
  // pointer.
  if (g_idle_cb) g_idle_cb(p[0], p[1]);
  return cur;
}

// With a shift of 4, item 2 and sub-choice 3 give 2 | 48 = 50. Nested menus stack up: a sub-menu
// that returns 50 under item 1 gives 1 | 800 = 801 (321h), one hex digit for each level.
int16_t Result(int item, int sub) { return item == -1 ? int16_t(-1) : int16_t(uint16_t(item) | uint16_t(sub << g_shift)); }

// What the loop callback says of the event just taken: handle it as usual,
// skip it, or end the loop with *result (and *is_index) set.
enum class CbAnswer { kHandle, kSkip, kEnd };
CbAnswer AskLoopCallback(TkItem* items, int n, int cur, int16_t* result, bool* is_index) {
  if (!g_loop_cb) return CbAnswer::kHandle;
  int16_t r = g_loop_cb(cur >= 0 ? &items[cur] : nullptr);
  if (r == kTkCbDone) {
    *result = int16_t(cur);
    return CbAnswer::kEnd;
  }
  if (r == kTkCbCancel) {
    *result = -1;
    return CbAnswer::kEnd;
  }
  if (r == kTkCbSkip) return CbAnswer::kSkip;
  // Any other value ends the loop and becomes the result. It counts as an index only within
  // 0..n-1: with five items, 3 names an item, while 100 is just a number for the caller.
  if (r != kTkCbDefault) {
    *result = r;
    *is_index = r >= 0 && r < n;
    return CbAnswer::kEnd;
  }
  return CbAnswer::kHandle;
}

}  // namespace

uint16_t TkGetLoopOptions() { return g_options; }
void TkSetLoopOptions(uint16_t options) { g_options = options; }
uint16_t TkGetChoiceShift() { return g_shift; }
void TkSetChoiceShift(uint16_t shift) {
  // Values outside 3..16 are ignored and the old shift stays. A shift of 3 leaves room for indices
  // 0 to 7; at 16 the sub-choice drops out of the 16-bit result altogether.
  if (shift >= 3 && shift <= 16) g_shift = shift;
}
void TkSetLoopCallback(TkLoopCallback fn) { g_loop_cb = fn; }
TkLoopCallback TkGetLoopCallback() { return g_loop_cb; }
void TkClearLoopCallback() { g_loop_cb = nullptr; }
void TkSetIdleCallback(TkIdleCallback fn) { g_idle_cb = fn; }
TkIdleCallback TkGetIdleCallback() { return g_idle_cb; }
void TkClearIdleCallback() { g_idle_cb = nullptr; }
void TkSetSubDialogPlacer(TkSubDialogPlacer fn) { g_placer = fn; }
TkSubDialogPlacer TkGetSubDialogPlacer() { return g_placer; }
void TkClearSubDialogPlacer() { g_placer = nullptr; }
void TkSetDragCallback(TkDragCallback fn) { g_drag_cb = fn; }
void TkSetTypeAction(TkTypeAction fn) { g_type_action = fn; }
void TkClearDragCallback() { g_drag_cb = nullptr; }
TkDragCallback TkGetDragCallback() { return g_drag_cb; }
int16_t TkGetItemHelp(const TkItem* item) { return item->help_topic; }
void TkSetItemHelp(TkItem* item, int16_t topic) { item->help_topic = topic; }
int16_t TkGetItemHelp2(const TkItem* item) { return item->help_topic; }
void TkSetItemHelp2(TkItem* item, int16_t topic) { item->help_topic = topic; }

int16_t TkRunItems(TkItem* items, int n, int keep) {
  // Stays 0 in a list without sub-menus, so the result is the bare index. If an item can open one,
  // it starts at -1, which tells a choice made without a sub-menu from sub-choice 0: with shift 4,
  // item 2 then gives FFF2h.
  int sub = 0;
  for (int i = 0; i < n; ++i)
    if (items[i].flags & kTkOwnsSubDialog) sub = -1;
  Highlight h{items};
  int16_t result = -1;
  bool is_index = true;
  // Opens the sub-menu of item m: true when the loop ends with its choice.
  auto open = [&](int m, bool by_mouse) {
    int16_t c = TkOpenSubMenu(static_cast<TkDialog*>(items[m].side), &items[m]);
    if (c != -1) {
      result = int16_t(m);
      sub = c;
      return true;
    }
    if (by_mouse) {
      // The sub-menu ended without a choice. If the pointer is now on an item of this list, the
      // last event is posted again, so that one click can both leave the sub-menu and act here.
      if (TkFindItemAt(items, n, MnMousePoint(1)) >= 0) {
        const MnEvent& e = *MnLastEvent();
        MnPostEvent(e.type, e.code, e.value, e.state);
      }
    } else {
      // Pass takes the current item from the pointer, so the pointer is moved to the owner to keep
      // the focus there after a keyboard visit.
      TkPointAtItem(&items[m]);
    }
    return false;
  };
  // A hot-key choice of item m.
  auto choose = [&](int m) {
    h.Unlight();
    h.Light(m);
    if (OwnsSub(items[m])) return open(m, false);
    result = int16_t(m);
    return true;
  };
  for (;;) {
    int cur = Pass(items, n, h);
    if (!MnEventPending()) {
      HostYield();
      continue;
    }
    // A copy, because the loop callback may take further events before e is tested below.
    const MnEvent e = *MnGetEvent();
    CbAnswer answer = AskLoopCallback(items, n, cur, &result, &is_index);
    if (answer == CbAnswer::kEnd) break;
    if (answer == CbAnswer::kSkip) continue;
    if (IsPress(e)) {
      if (cur < 0) {
        if (g_options & kTkClickOutsideEnds) break;
        continue;
      }
      if (OwnsSub(items[cur])) {
        if (open(cur, true)) break;
        continue;
      }
      result = int16_t(cur);
      break;
    }
    // Enter is looked up as a hot key only while no item is current; otherwise it chooses the
    // current item further down.
    if (IsKey(e, kMnKeyChar) || IsKey(e, kMnKeyFunction) || (IsKey(e, kMnKeyControl) && e.value == 13 && cur < 0)) {
      int m = TkFindItemByKey(items, n, &e);
      if (m < 0) {
        if (g_options & kTkUnmatchedKeyEnds) break;
        continue;
      }
      if (choose(m)) break;
      continue;
    }
    if (IsKey(e, kMnKeyControl)) {
      // The result is still -1 here, so Esc returns no choice. Without the option it is ignored.
      if (e.value == 27 && (g_options & kTkEscEnds)) break;
      if (e.value == 13 && cur >= 0 && choose(cur)) break;
      continue;
    }
    if (IsKey(e, kMnKeyArrow)) {
      h.Unlight();
      int m = TkMoveFocus(items, n, cur, e.value);
      if (m >= 0) h.Light(m);
      continue;
    }
    if (IsKey(e, kMnKeyPage) && n > 0) {
      // Value 71 goes to the first item, 79 to the last, and any other value stays on the current
      // one. The pointer is moved along, or the next pass would take the focus back to where it
      // stood.
      int m = e.value == 71 ? 0 : e.value == 79 ? n - 1 : cur;
      h.Unlight();
      if (m >= 0) {
        h.Light(m);
        TkPointAtItem(&items[m]);
      }
      continue;
    }
  }
  // With keep set, the chosen item stays inverted for the caller. TkOpenSubMenu and
  // TkOpenSubDialog ask for that and close the dialog straight afterwards.
  if (!keep && is_index && (result == -1 || result == h.lit)) h.Unlight();
  return is_index ? Result(result, sub) : int16_t(uint16_t(result) | uint16_t(sub << g_shift));
}

// Runs the steps that apply in a fixed order: type action, callback, sub-dialog, toggle. Nonzero
// tells the loop to end. A callback's answer replaces that of the type action, and a sub-dialog's
// replaces both; kTkEndsLoop then forces the end whatever they said.
int TkActivateItem(TkItem* items, int index, int n, const GfxRect* highlight) {
  TkItem& it = items[index];
  int done = 0;
  // Takes the highlight off while fn draws, so that fn works on the plain picture, and puts it
  // back afterwards. A null highlight means the item is not lit, and fn just runs.
  auto unlit = [&](auto fn) {
    bool inverted = highlight && (it.flags & kTkHighlight);
    if (inverted) TkInvertRectSafe(*highlight, 1);
    fn();
    if (inverted) TkInvertRectSafe(*highlight, 1);
  };
  if ((it.flags & kTkHasTypeData) && !(it.flags & kTkDisplayOnly) && g_type_action)
    unlit([&] { done = g_type_action(items, index, n) ? 1 : 0; });
  if ((it.flags & kTkCallOnActivate) && it.callback) {
    int16_t r = it.callback(&it);
    done = r == kTkCbDone || r == kTkCbCancel;
  }
  // A sub-dialog that returns -1, which includes one that could not be opened, ends this loop as
  // well; a choice made in it does not.
  if (OwnsSub(it)) done = TkOpenSubDialog(static_cast<TkDialog*>(it.side), &it) == -1;
  if (it.flags & kTkEndsLoop) done = 1;
  // The toggle comes last, so the callback still sees the state from before the activation.
  if (it.flags & kTkToggle) unlit([&] { TkToggleItem(items, n, index); });
  return done;
}

// Unlike TkRunItems, choosing an item only activates it, and the loop goes on until an activation
// asks for the end. The result is a plain index without a sub-choice.
int16_t TkRunDialogItems(TkItem* items, int n, int keep) {
  Highlight h{items};
  int16_t result = -1;
  bool is_index = true;
  auto activate = [&](int m) {
    if (TkActivateItem(items, m, n, h.lit == m ? &h.rect : nullptr)) {
      result = int16_t(m);
      return true;
    }
    return false;
  };
  // A leading text field with this flag is activated before the first event is read. If that
  // already ends the dialog, the highlight is off and item 0 is the result.
  if (n > 0 && (items[0].flags & kTkEditOnEntry) && items[0].type == kTkTypeTextField) {
    h.Light(0);
    bool end = activate(0);
    h.Unlight();
    if (end) return 0;
  }
  for (;;) {
    int cur = Pass(items, n, h);
    if (!MnEventPending()) {
      HostYield();
      continue;
    }
    const MnEvent e = *MnGetEvent();
    CbAnswer answer = AskLoopCallback(items, n, cur, &result, &is_index);
    if (answer == CbAnswer::kEnd) break;
    if (answer == CbAnswer::kSkip) continue;
    if (IsPress(e)) {
      if (cur >= 0) {
        if (activate(cur)) break;
      } else if (g_options & kTkClickOutsideEnds) {
        break;
      }
      continue;
    }
    if (IsKey(e, kMnKeyChar) || IsKey(e, kMnKeyFunction) || (IsKey(e, kMnKeyControl) && e.value == 13 && cur < 0)) {
      int m = TkFindItemByKey(items, n, &e);
      if (m < 0) {
        if (g_options & kTkUnmatchedKeyEnds) break;
        continue;
      }
      h.Unlight();
      h.Light(m);
      if (activate(m)) break;
      continue;
    }
    if (IsKey(e, kMnKeyControl)) {
      if (e.value == 27 && (g_options & kTkEscEnds)) break;
      if (e.value == 13 && cur >= 0 && activate(cur)) break;
      continue;
    }
    if (IsKey(e, kMnKeyArrow)) {
      h.Unlight();
      int m = TkMoveFocus(items, n, cur, e.value);
      if (m >= 0) h.Light(m);
    }
  }
  if (!keep && is_index && (result == -1 || result == h.lit)) h.Unlight();
  return result;
}

// Flips one item and its mark on the screen. Turning an item off returns early, so even an
// exclusive group can be left with nothing selected.
void TkToggleItem(TkItem* items, int n, int index) {
  TkItem& it = items[index];
  if (!(it.flags & kTkToggle)) return;
  auto erase = [](TkItem& t) {
    t.flags = uint16_t(t.flags & ~kTkSelected);
    if (t.draw_kind == 19) {
      TkEraseRadioDot(&t);
    } else {
      // The box is wiped by filling it with its own scheme's fill colour, set as the background
      // just before.
      GfxSetBack(TkSchemeFill(t.scheme));
      GfxFillRect(t.rect, kGfxPatternBack);
    }
  };
  if (it.flags & kTkSelected) {
    GfxHideCursor();
    erase(it);
    GfxShowCursor();
    return;
  }
  it.flags |= kTkSelected;
  GfxHideCursor();
  if (it.draw_kind == 19) TkDrawRadioDot(&it);
  else TkDrawMark(it.rect);
  GfxShowCursor();
  for (int j = 0; j < n; ++j) {
    TkItem& o = items[j];
    if (j == index || !(o.flags & kTkToggle) || !(o.flags & kTkSelected) || o.group != it.group) continue;
    // One exclusive item of the pair is enough. If items 0 and 2 share a group and 2 is selected,
    // toggling 0 selects it and clears 2; without the flag on either, both stay selected.
    if (!((o.flags | it.flags) & kTkExclusive)) continue;
    GfxProtectRect(o.rect);
    erase(o);
    GfxProtectEnd();
  }
}

int16_t TkOpenSubMenu(TkDialog* sub, TkItem* owner) {
  // With navigation 12 the sub-menu opens below its owner, left edges in line; otherwise it opens
  // to the right, tops in line. An owner at (10,0)-(50,11) gives (10,12) or (51,0). The placer may
  // then change both numbers.
  int16_t x = owner->navigation == 12 ? owner->rect.x1 : int16_t(owner->rect.x2 + 1);
  int16_t y = owner->navigation == 12 ? int16_t(owner->rect.y2 + 1) : owner->rect.y1;
  if (g_placer) g_placer(sub, &x, &y);
  if (!TkOpenDialog(sub, x, y)) return -1;
  // After a key the pointer is put on the first item, which gives the sub-menu a focus at once;
  // after a mouse event it stays where the user has it.
  if (MnLastEvent()->type != kMnEventMouse && sub->item_count > 0) TkPointAtItem(&sub->items[0]);
  int16_t r = TkRunItems(sub->items, sub->item_count, 1);
  TkCloseDialog(sub);
  return r;
}

int16_t TkOpenSubDialog(TkDialog* sub, TkItem* owner) {
  GfxRect f;
  TkFrameRect(owner->rect, &f, owner->scheme);
  // Measured from the owner's frame, not its cell. With a frame of (8,8)-(60,30) and ch 14,
  // navigation 12 gives (8,32), and any other value (62,22), one text row down.
  int16_t x = owner->navigation == 12 ? f.x1 : int16_t(f.x2 + 2);
  int16_t y = owner->navigation == 12 ? int16_t(f.y2 + 2) : int16_t(f.y1 + MnScreenState().ch);
  if (g_placer) g_placer(sub, &x, &y);
  if (!TkOpenDialog(sub, x, y)) return -1;
  int16_t r = TkRunDialogItems(sub->items, sub->item_count, 1);
  TkCloseDialog(sub);
  return r;
}

int TkWaitClickInRect(const GfxRect& rect, int16_t* point) {
  // Start values that differ from a real pointer position make the first pass report to the drag
  // callback without any movement.
  int16_t lx = -32768, ly = -32768;
  for (;;) {
    const int16_t* p = MnMousePoint(1);
    if ((p[0] != lx || p[1] != ly) && g_drag_cb) g_drag_cb(p[0], p[1]);
    lx = p[0], ly = p[1];
    if (!MnEventPending()) {
      HostYield();
      continue;
    }
    const MnEvent e = *MnGetEvent();
    if (e.type == kMnEventMouse && e.code == kMnPress) {
      const int16_t* q = MnMousePoint(0);
      if (GfxPointInRect(q[0], q[1], rect)) {
        point[0] = q[0], point[1] = q[1];
        return 1;
      }
      if (g_options & kTkClickOutsideEnds) return 0;
      continue;
    }
    // Esc gives up whatever the kTkEscEnds option says. In both cases that return 0, point is left
    // unwritten.
    if (IsKey(e, kMnKeyControl) && e.value == 27) return 0;
  }
}

void TkDragOutline(GfxRect* rect, const GfxRect& limit) {
  TkPushGraphicsState();
  auto settings = [] {
    GfxSetRop(kGfxXor);
    GfxSetPenPattern(kGfxPatternStipple);
    GfxSetPen(MnScreenState().map[15]);
    GfxSetBack(0);
  };
  // Drawn with XOR, so a second call with the same rectangle removes the outline.
  auto outline = [](const GfxRect& r) {
    GfxProtectRect(r);
    GfxFrameRect(r);
    GfxProtectEnd();
  };
  settings();
  // Offsets are counted from this fixed start, so stopping at the limit adds up no error as the
  // pointer moves on.
  const GfxRect start = *rect;
  const int16_t* p0 = MnMousePoint(1);
  int16_t sx = p0[0], sy = p0[1];
  int dx = 0, dy = 0;
  outline(*rect);
  for (;;) {
    const int16_t* p = MnMousePoint(1);
    int want_x = p[0] - sx, want_y = p[1] - sy;
    // Keeps the outline at least one pixel inside limit. With limit.x1 = 0 and start.x1 = 10, a
    // wish of -15 becomes -9, which puts the left edge at 1. If the outline is too big to fit, the
    // right and bottom tests win, being last.
    if (start.x1 + want_x < limit.x1 + 1) want_x = limit.x1 + 1 - start.x1;
    if (start.x2 + want_x > limit.x2 - 1) want_x = limit.x2 - 1 - start.x2;
    if (start.y1 + want_y < limit.y1 + 1) want_y = limit.y1 + 1 - start.y1;
    if (start.y2 + want_y > limit.y2 - 1) want_y = limit.y2 - 1 - start.y2;
    if (want_x != dx || want_y != dy) {
      // The old outline must be erased before *rect changes, since XOR removes it only at the same
      // place.
      outline(*rect);
      dx = want_x, dy = want_y;
      *rect = start;
      GfxOffsetRect(rect, dx, dy);
      outline(*rect);
      if (g_drag_cb) {
        // The callback gets the starting point moved by the limited offset, not the raw pointer.
        // It may draw, so the XOR settings are made again afterwards.
        g_drag_cb(int16_t(sx + dx), int16_t(sy + dy));
        settings();
      }
    }
    // The outline stops at the limit while the pointer can go on; once the pointer has left it,
    // the drag ends with *rect at its last position.
    if (!GfxPointInRect(p[0], p[1], *rect)) break;
    if (!MnEventPending()) {
      HostYield();
      continue;
    }
    const MnEvent e = *MnGetEvent();
    if ((e.type == kMnEventMouse && e.code == kMnRelease) || (IsKey(e, kMnKeyControl) && e.value == 13)) break;
  }
  outline(*rect);
  TkPopGraphicsState();
}

int EdMouseInRect(const GfxRect& rect) {
  const MnEvent* e = MnLastEvent();
  // If Esc was the last event the answer is 0, even with the pointer inside the rectangle.
  if (e->type == kMnEventKey && e->code == kMnKeyControl && e->value == 27) return 0;
  const int16_t* p = MnMousePoint(0);
  return GfxPointInRect(p[0], p[1], rect) ? 1 : 0;
}
