/*
 * Builds and runs list boxes and check lists. A dialog is one item array in a fixed order, and the
 * loop finds rows, buttons and bar by index alone. While it runs, the loop turns events into
 * changes of the top index, the selection or the marks, then refills the rows from the caller's
 * strings and redraws them. The pointer's place decides which item a press, Enter or Space acts
 * on, so arrow keys work by moving the pointer.
 */
#include "ui/mn_listbox.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/gfx/gfx.h"
#include "platform/machine/clock.h"
#include "ui/mn_bars.h"
#include "ui/mn_input.h"
#include "ui/mn_startup.h"
#include "ui/mn_textfield.h"
#include "ui/sys_services.h"
#include "ui/tk_draw.h"
#include "ui/tk_loop.h"
#include "ui/tk_scheme.h"

namespace {

// A bar is six items in a row: the frame, jump to start, step back, thumb, step on, jump to end.
// They are the last items of the dialog.
constexpr int kBarItems = 6;
constexpr uint16_t kRowFlags = 0x1003;
constexpr int kKeyEnter = 13, kKeyEsc = 27, kKeySpace = 32;
constexpr int kKeyPgUp = 73, kKeyPgDn = 81, kKeyHome = 71, kKeyEnd = 79;

int Cw() { return MnScreenState().cw; }
int Ch() { return MnScreenState().ch; }
int16_t S(int v) { return int16_t(v); }
GfxRect Rect(int x1, int y1, int x2, int y2) { return GfxRect{S(x1), S(y1), S(x2), S(y2)}; }

// The type-data flag is kept, because it records that the item has a side record; the other flags
// are replaced.
void Init(TkItem& it, int group, int kind, int scheme, uint16_t flags, uint16_t nav) {
  it.group = S(group);
  it.draw_kind = uint8_t(kind);
  it.scheme = S(scheme);
  it.flags = uint16_t((it.flags & kTkHasTypeData) | flags);
  it.navigation = nav;
}

GfxRect Inner(const GfxRect& r, int scheme) {
  GfxRect i;
  TkContentRect(r, &i, scheme);
  return i;
}

// The edit line as a text field of `edit` characters whose buffer follows
// its side record in the one block (freed with the item's side record).
bool MakeEditLine(TkItem* it, int edit) {
  if (!TkSetItemType(it, 1, kTkTypeTextField)) return false;
  // Zeroed and one byte longer than the field, so the text starts empty and has room for its
  // terminator.
  void* block = std::calloc(1, sizeof(TkTextFieldData) + size_t(edit) + 1);
  if (!block) {
    TkFreeTypeData(it, 1);
    return false;
  }
  // The old side record goes only once the new block exists, so a failed allocation never leaves
  // the item with a freed pointer.
  std::free(it->side);
  it->side = block;
  auto* f = static_cast<TkTextFieldData*>(block);
  f->length = S(edit);
  f->buffer = static_cast<char*>(block) + sizeof(TkTextFieldData);
  it->flags |= kTkEditOnEntry;
  return true;
}

// Null means the line has no buffer of its own, and callers then use the item's text.
TkTextFieldData* EditField(TkItem* it) {
  if (it->type != kTkTypeTextField || !(it->flags & kTkHasTypeData) || !it->side) return nullptr;
  return static_cast<TkTextFieldData*>(it->side);
}

int CountKind(const TkDialog* d, int kind) { return TkCountItemsOfKind(d->items, d->item_count, kind); }

// The state of one run of a dialog. `top` is the index of the string on the first row, and
// `selected` is -1 while nothing is chosen.
struct Run {
  TkDialog* d;
  const char* const* strings;
  char* marks;
  int n, rows, buttons;
  int16_t top, selected;
  bool check;
  TkItem* row0() { return d->items + 1; }
  TkItem* bar() { return d->items + d->item_count - kBarItems; }
  TkItem* marks_item() { return check ? d->items : nullptr; }

  void Refill() {
    MnFillListRows(row0(), rows, strings, marks, n, top);
    MnDrawListRows(row0(), marks_item(), rows);
  }
  void ShowSelection() {
    // In a check list item 0 is the mark column, so there is no text to show.
    if (check) return;
    TkItem& e = d->items[0];
    e.text = selected >= 0 && selected < n ? strings[selected] : nullptr;
    if (TkTextFieldData* f = EditField(&e)) {
      // Clearing the whole buffer removes the tail of a longer earlier text and leaves a
      // terminator after a string cut to the field's length.
      std::memset(f->buffer, 0, size_t(f->length) + 1);
      if (e.text) std::memcpy(f->buffer, e.text, strnlen(e.text, size_t(f->length)));
      e.text = f->buffer;
    }
    TkDrawBox(e.rect, e.text ? e.text : "", e.scheme, 0);
  }
  void Thumb() { MnMoveScrollThumb(&bar()[3], MnListTopPercent(top, n)); }
  // The limit is the last string, not the last full page, so a jump to the end shows that string
  // on the first row with empty rows below.
  void Jump(int to) {
    top = S(std::clamp(to, 0, std::max(0, n - 1)));
    Thumb();
    Refill();
  }
};

void Beep() { SysBeep(); }

bool IsKey(const MnEvent& e, uint16_t cls) { return e.type == kMnEventKey && e.code == cls; }
bool IsPress(const MnEvent& e) { return e.type == kMnEventMouse && (e.code == kMnPress || e.code == kMnDoubleClick); }

// Mouse scrolling repeats while the button is held; a key steps once.
bool Held(const MnEvent& trigger) {
  if (trigger.type != kMnEventMouse) return false;
  // Waiting events are used up here, so keys typed during a held scroll are lost; a release ends
  // the repeat even if the button is down again.
  while (MnEventPending()) {
    const MnEvent* e = MnGetEvent();
    if (e->type == kMnEventMouse && e->code == kMnRelease) return false;
  }
  if (!(MnShiftState() & kMnButtonLeft)) return false;
  HostYield();  // the next step comes with time
  return true;
}

// A bar's buttons are as long as the bar is thick, less one; on a bar too
// short for that (a list of few rows) they share its length as a
// scroll-bar item's do, a sixth each, so the four never overlap and the
// track keeps a third of the bar.
int ButtonLength(int across, int along) { return std::max(1, std::min(across, along / 6)); }

// The thumb is as long as a button, but never more than half the track
// (a scroll-bar item's thumb), so a short list keeps half its track to
// drag the thumb along.
int ThumbLength(int button, int track) { return std::max(1, std::min(button, track / 2)); }

}  // namespace

// Row 5 of 11 gives 100 * 5 / 10 = 50. One string or none gives 0, which also keeps the divisor
// from being 0.
int16_t MnListTopPercent(int top, int n) {
  if (n <= 1) return 0;
  return SysMulDivRound(100, S(std::clamp(top, 0, n - 1)), S(n - 1));
}

// The inverse of MnListTopPercent: 50 percent of 11 strings gives 5. On long lists several rows
// share a percentage, so a trip through both may not return the same row.
int16_t MnListTopAt(int percent, int n) {
  if (n <= 1) return 0;
  return SysMulDivRound(S(n - 1), S(std::clamp(percent, 0, 100)), 100);
}

int MnDefaultScrollBarSize() { return Cw() + Ch(); }

// Buttons are placed from both ends and the track takes what is left. A bar from 0 to 199, 0 to 23
// across, has buttons at 0-22, 23-45, 154-176 and 177-199, and the track at 46-153. The schemes
// must be set before this runs, since they decide how far each part is inset.
void MnLayoutScrollBarV(TkItem* it) {
  const GfxRect r = it[0].rect;
  int bh = ButtonLength(r.x2 - r.x1, r.y2 - r.y1);
  int y1 = r.y1, y2 = r.y2;
  it[1].rect = Rect(r.x1, y1, r.x2, y1 + bh - 1);
  it[2].rect = Rect(r.x1, y1 + bh, r.x2, y1 + 2 * bh - 1);
  it[5].rect = Rect(r.x1, y2 - bh + 1, r.x2, y2);
  it[4].rect = Rect(r.x1, y2 - 2 * bh + 1, r.x2, y2 - bh);
  // The maximum keeps the track's end from falling before its start on a very short bar.
  GfxRect track = Rect(r.x1, y1 + 2 * bh, r.x2, std::max(y1 + 2 * bh, y2 - 2 * bh));
  for (int k : {1, 2, 4, 5}) it[k].rect = Inner(it[k].rect, it[k].scheme);
  GfxRect in = Inner(track, it[3].scheme);
  // Saved and put back, so the thumb keeps its scheme whatever the call stores there.
  int16_t scheme = it[3].scheme;
  MnInitScrollThumb(&it[3], in, 2, ThumbLength(bh, in.y2 - in.y1 + 1));
  it[3].scheme = scheme;
}

// The vertical layout with the axes swapped; the thumb gets direction 1 instead of 2.
void MnLayoutScrollBarH(TkItem* it) {
  const GfxRect r = it[0].rect;
  int bw = ButtonLength(r.y2 - r.y1, r.x2 - r.x1);
  int x1 = r.x1, x2 = r.x2;
  it[1].rect = Rect(x1, r.y1, x1 + bw - 1, r.y2);
  it[2].rect = Rect(x1 + bw, r.y1, x1 + 2 * bw - 1, r.y2);
  it[5].rect = Rect(x2 - bw + 1, r.y1, x2, r.y2);
  it[4].rect = Rect(x2 - 2 * bw + 1, r.y1, x2 - bw, r.y2);
  GfxRect track = Rect(x1 + 2 * bw, r.y1, std::max(x1 + 2 * bw, x2 - 2 * bw), r.y2);
  for (int k : {1, 2, 4, 5}) it[k].rect = Inner(it[k].rect, it[k].scheme);
  GfxRect in = Inner(track, it[3].scheme);
  int16_t scheme = it[3].scheme;
  MnInitScrollThumb(&it[3], in, 1, ThumbLength(bw, in.x2 - in.x1 + 1));
  it[3].scheme = scheme;
}

// Orientation 2 is vertical and other values are horizontal. The bar is laid out at the origin for
// the caller to move. Returns 1 when the thumb has its type data, otherwise 0.
int MnBuildScrollBar(TkItem* it, int orientation, int thickness, int length) {
  if (thickness == -1) thickness = MnDefaultScrollBarSize();
  bool v = orientation == 2;
  Init(it[0], 0, 30, v ? 37 : 36, 0x108, 3);
  Init(it[1], 0, 31, v ? 24 : 26, 0x23, 7);
  Init(it[2], 0, 32, v ? 24 : 26, 0x23, 7);
  Init(it[3], 0, 33, v ? 35 : 34, 0x23, 7);
  Init(it[4], 0, 34, v ? 25 : 27, 0x23, 7);
  Init(it[5], 0, 35, v ? 25 : 27, 0x23, 7);
  it[0].rect = v ? Rect(0, 0, thickness - 1, length - 1) : Rect(0, 0, length - 1, thickness - 1);
  if (v)
    MnLayoutScrollBarV(it);
  else
    MnLayoutScrollBarH(it);
  return (it[3].flags & kTkHasTypeData) ? 1 : 0;
}

// Parts 1-5 as the dialog draws them (its own arrow buttons and the thumb
// through the loops' drawing), so the bar looks the same either way.
void MnDrawScrollBarParts(TkItem* it) {
  for (int k = 1; k < kBarItems; ++k) TkDrawItem(&it[k]);
}

// Items run: edit line or mark column, rows, frame, buttons, six bar items. With 8 rows and 2
// buttons that is 18 items: rows at 1-8, the frame at 9, buttons at 10-11 and the bar at 12-17. A
// negative `edit` makes a check list, 0 a plain selection line, and a positive value an editable
// line of that many characters. Returns null if the dialog or its edit line cannot be allocated.
TkDialog* MnBuildListBox(const char* title, int rows, int buttons, int row_chars, int button_chars, int edit) {
  static const char* const kDefault[2] = {" Okay ", "Cancel"};
  static const uint16_t kKeys[2] = {'O', 'C'};
  bool defaults = buttons == -1;
  if (defaults) buttons = 2, button_chars = 8;
  rows = std::max(1, rows);
  buttons = std::max(0, buttons);
  TkDialog* d = TkNewDialog(S(rows + buttons + 8));
  if (!d) return nullptr;
  TkItem* it = d->items;
  bool check = edit < 0;
  int cw = Cw(), ch = Ch(), s = cw + ch, a = row_chars * cw + 4;
  int title_lines = title ? TkCountFields(title, '\n') : 0;
  // The widest of the title, the list with its bar, the button row with a gap at both ends, and 20
  // characters sets the width.
  int w = std::max({(title ? TkLongestField(title, '\n') + 2 : 2) * cw, check ? s + 4 * cw + a + ch + 5 : s + 3 * cw + a,
                    cw * buttons * button_chars + (cw + 4) * (buttons + 1), 20 * cw}) +
          2;
  int t = title_lines > 0 ? (title_lines + 2) * ch : ch;
  // The 3.5 text lines below the list hold a gap of one line, a button of one and a half, and a
  // line under it.
  int h = check ? ch / 2 + 3 * ch + t + rows * (ch + 2) : ch / 2 + 3 * ch + t + ch + (ch + 2) * (rows + 1);
  d->rect = Rect(0, 0, w - 1, h - 1);
  TkItem* row = it + 1;
  int x, y;
  if (check) {
    x = ((w - s - 2 * cw - ch - a - 2) >> 1) - 1;
    int rx = x + ch + cw + 3;
    y = t;
    for (int r = 0; r < rows; ++r, y += ch + 2) row[r].rect = Rect(rx, y, rx + a - 1, y + ch + 1);
    // Set after the rows, because the column reaches down to the bottom of the last one.
    it[0].rect = Rect(x, t, x + ch + 4, row[rows - 1].rect.y2);
    Init(it[0], 1, 14, 3, 0x108, 0);
  } else {
    x = ((w - s - cw - a) >> 1) - 1;
    it[0].rect = Rect(x, t, x + a - 1, t + ch + 1);
    y = t + 2 * ch;
    for (int r = 0; r < rows; ++r, y += ch + 2) row[r].rect = Rect(x, y, x + a - 1, y + ch + 1);
    Init(it[0], 1, 14, 3, 0x103, 0x0B);
    // Must follow Init, which would otherwise wipe the edit flag set there.
    if (edit > 0 && !MakeEditLine(&it[0], edit)) {
      TkFreeDialog(d);
      return nullptr;
    }
  }
  for (int r = 0; r < rows; ++r) Init(row[r], 1, 18, 21, 0x103, 0x0B);
  TkItem& frame = it[rows + 1];
  frame.rect = Rect(row[0].rect.x1, row[0].rect.y1, row[rows - 1].rect.x2, row[rows - 1].rect.y2);
  Init(frame, 2, 0, 3, 0x108, 0);
  TkItem* button = it + rows + 2;
  int bw = button_chars * cw;
  // Centres the buttons: with w 322, cw 8 and two buttons of 8 characters, bx is (321 - 128 - 12)
  // / 2 = 90, and the second button starts at 166.
  int bx = (w - 1 - buttons * bw - (cw + 4) * (buttons - 1)) / 2;
  for (int b = 0; b < buttons; ++b, bx += bw + cw + 4) {
    button[b].rect = Rect(bx, h - 1 - 2 * ch - ch / 2, bx + bw - 1, h - 1 - ch);
    Init(button[b], 3, 11, 19, 0x143, 0x0F);
    // Texts and hot keys of other buttons are left to the caller.
    if (defaults) button[b].text = kDefault[b], button[b].hot_key = kKeys[b];
  }
  TkItem* bar = it + rows + buttons + 2;
  GfxRect outer;
  TkFrameRect(it[0].rect, &outer, 3);
  int n_top = outer.y1, o_bottom = row[rows - 1].rect.y2;
  // Built at the origin first, then moved as a whole to the content area of its place beside the
  // list.
  MnBuildScrollBar(bar, 2, s, o_bottom - n_top);
  int j = check ? s + 2 * cw + ch + a + 2 : s + cw + a;
  // The bar's right edge leaves about the same margin as the list has on the left.
  int k = (w - 1) - ((w - j) >> 1) - 2;
  GfxRect area = Inner(Rect(k - s, n_top, k, o_bottom), bar[0].scheme);
  TkOffsetItems(bar, kBarItems, area.x1, area.y1);
  d->kind = check ? kTkCheckList : kTkListBox;
  d->scheme = 11;
  d->flags = kTkDlgLaidOut;
  // The pointer is stored, not copied, so the title must outlive its use by the dialog.
  d->text = title;
  d->save = -1;
  return d;
}

TkItem* MnListFirstRow(TkDialog* d) { return d->items + 1; }
// The returned pointer belongs to the dialog or to the caller's strings; text from an edit buffer
// must be copied before the dialog is freed.
const char* MnListEditText(TkDialog* d) {
  TkTextFieldData* f = EditField(&d->items[0]);
  return f ? f->buffer : d->items[0].text;
}
// Rows and buttons are told by their draw kinds, 18 and 11. Another item of either kind would
// shift the indexes the loop works with.
int MnListRowCount(const TkDialog* d) { return CountKind(d, 18); }
int MnListButtonCount(const TkDialog* d) { return CountKind(d, 11); }
TkItem* MnListFirstButton(TkDialog* d) { return d->items + MnListRowCount(d) + 2; }
TkItem* MnListScrollBar(TkDialog* d) { return d->items + d->item_count - kBarItems; }

// Rows point at the caller's strings, which must stay valid while the rows are in use. Rows
// outside the range 0 to n - 1 get no text and lose the bits that make them active.
void MnFillListRows(TkItem* rows, int count, const char* const* strings, const char* marks, int n, int first) {
  for (int i = 0; i < count; ++i) {
    int s = first + i;
    if (s >= 0 && s < n) {
      rows[i].text = strings[s];
      rows[i].flags |= kTkActive | kTkHighlight;
      // A '+' or a set high bit counts as marked.
      bool marked = marks && (marks[s] == '+' || (uint8_t(marks[s]) & 0x80));
      // Without marks the selected bit is left as it was.
      if (marks) rows[i].flags = uint16_t(marked ? rows[i].flags | kTkSelected : rows[i].flags & ~kTkSelected);
    } else {
      rows[i].text = nullptr;
      rows[i].flags &= uint16_t(~kRowFlags);
    }
  }
}

void MnDrawListRows(TkItem* rows, TkItem* mark_column, int count) {
  // The column is drawn blank first, so marks of rows that are no longer selected disappear.
  if (mark_column) TkDrawBox(mark_column->rect, nullptr, mark_column->scheme, 0);
  for (int i = 0; i < count; ++i) {
    TkDrawBox(rows[i].rect, rows[i].text ? rows[i].text : "", rows[i].scheme, 0);
    if (mark_column && (rows[i].flags & kTkSelected)) {
      GfxRect m = Rect(mark_column->rect.x1 + 2, rows[i].rect.y1 + 1, mark_column->rect.x2 - 2, rows[i].rect.y2 - 1);
      TkDrawMark(m);
    }
  }
}

// Inverting twice restores the screen, so calls must come in pairs with no redraw of the item
// between them. A thumb item inverts just the thumb, not the whole track.
void MnToggleItemHighlight(TkItem* it) {
  if (!it) return;
  if (it->type == kTkTypeScrollThumb && (it->flags & kTkHasTypeData) && it->side) {
    TkInvertRectSafe(static_cast<TkScrollThumbData*>(it->side)->thumb, 1);
  } else if (it->flags & kTkHighlight) {
    TkInvertRectSafe(it->rect, 1);
  }
}

int16_t MnListScrollUp(TkItem* rows, int count, TkItem* mark_column, const char* marks, const char* const* strings,
                       int n, int16_t top, TkItem* thumb) {
  // The event that started the scroll must still be the last one; it is copied because the repeat
  // reads further events.
  const MnEvent trigger = *MnLastEvent();
  do {
    if (top <= 0) {
      Beep();
      break;
    }
    --top;
    MnFillListRows(rows, count, strings, marks, n, top);
    MnDrawListRows(rows, mark_column, count);
    if (thumb) MnMoveScrollThumb(thumb, MnListTopPercent(top, n));
  } while (Held(trigger));
  return top;
}

int16_t MnListScrollDown(TkItem* rows, int count, TkItem* mark_column, const char* marks,
                         const char* const* strings, int n, int16_t top, TkItem* thumb) {
  const MnEvent trigger = *MnLastEvent();
  do {
    // Scrolling goes on until the last string stands on the first row, not just until it is
    // visible.
    if (top >= n - 1) {
      Beep();
      break;
    }
    ++top;
    MnFillListRows(rows, count, strings, marks, n, top);
    MnDrawListRows(rows, mark_column, count);
    if (thumb) MnMoveScrollThumb(thumb, MnListTopPercent(top, n));
  } while (Held(trigger));
  return top;
}

void MnCheckListMarkHook(char*, int, int) {}
void MnCheckListRedrawHook(TkItem*, TkItem*, const char*, int, int) {}

namespace {

// A mark other than '+' or a space anywhere in the array sends the toggle to the two hooks
// instead.
bool PlainMarks(const char* marks, int n) {
  for (int i = 0; i < n; ++i)
    if (marks[i] != '+' && marks[i] != ' ') return false;
  return true;
}

// Returns the index of the button that ended the loop, rows + 1 for a double click on a string,
// the hovered item when the callback says done, or -1 for a cancel. The top index, and the
// selection if asked for, are handed back in every case.
int16_t RunList(Run& r, int16_t* top_out, int16_t* selected_out) {
  TkItem* items = r.d->items;
  int count = r.d->item_count, rows = r.rows;
  int bar0 = count - kBarItems, button0 = rows + 2;
  r.Refill();
  r.ShowSelection();
  if (r.top > 0) r.Thumb();
  // Read once, so a change made while the loop runs has no effect on this run.
  uint16_t options = TkGetLoopOptions();
  TkLoopCallback cb = TkGetLoopCallback();
  TkIdleCallback idle = TkGetIdleCallback();
  int hovered = -1;
  int16_t result = -1;
  for (;;) {
    const int16_t* p = MnMousePoint(1);
    int h = TkFindItemAt(items, count, p);
    // The old item is inverted back before the new one is inverted, which keeps one highlight at a
    // time.
    if (h != hovered) {
      if (hovered >= 0) MnToggleItemHighlight(&items[hovered]);
      hovered = h;
      if (hovered >= 0) MnToggleItemHighlight(&items[hovered]);
    }
    if (!MnEventPending()) {
      if (idle) idle(p[0], p[1]);
      HostYield();
      continue;
    }
    // Copied, because the actions below read and post further events.
    const MnEvent e = *MnGetEvent();
    if (cb) {
      int16_t a = cb(hovered >= 0 ? &items[hovered] : nullptr);
      if (a == kTkCbDone) {
        result = S(hovered);
        break;
      }
      if (a == kTkCbCancel) {
        result = -1;
        break;
      }
      if (a == kTkCbSkip) continue;
    }
    bool act = IsPress(e) || (IsKey(e, kMnKeyControl) && e.value == kKeyEnter) ||
               (IsKey(e, kMnKeyChar) && e.value == kKeySpace);
    int target = hovered;
    if (!act && IsKey(e, kMnKeyChar)) {
      int m = TkFindItemByKey(items, count, &e);
      // Hot keys act on the dialog's own buttons only; a match on another item is ignored.
      if (m >= button0 && m < bar0) act = true, target = m;
    }
    if (act) {
      // The highlight comes off before the action redraws the item, or the next toggle would
      // invert it the wrong way round. With -1 stored, the next pass highlights whatever is then
      // under the pointer.
      if (hovered >= 0 && target == hovered) MnToggleItemHighlight(&items[hovered]), hovered = -1;
      if (target == 0 && !r.check) {
        TkTextFieldData* f = EditField(&items[0]);
        // The line can be edited only once a string has been selected.
        if (f && r.selected >= 0) {
          MnEditTextField(items[0].rect.x1 + Cw() - 1, items[0].rect.y2 - 1, f->buffer, f->length, 3);
          r.Refill();
        } else {
          Beep();
        }
      } else if (target >= 1 && target <= rows) {
        // With top 5, the third row stands for string 7.
        int s = r.top + target - 1;
        if (s < r.n) {
          if (r.check) {
            if (PlainMarks(r.marks, r.n)) {
              r.marks[s] = r.marks[s] == '+' ? ' ' : '+';
              r.Refill();
            } else {
              MnCheckListMarkHook(r.marks, s, r.n);
              MnCheckListRedrawHook(items, items + 1, r.marks, r.top, rows);
            }
            // Marking by key moves on to the next string: a posted down arrow, or on the last row
            // a page-down, which scrolls by one. A mouse press stays where it is, and so does the
            // last string.
            if (!IsPress(e) && s < r.n - 1)
              MnPostEvent(kMnEventKey, target < rows ? kMnKeyArrow : kMnKeyPage, target < rows ? 80 : kKeyPgDn,
                          0);
          } else {
            r.selected = S(s);
            r.ShowSelection();
            if (e.type == kMnEventMouse && e.code == kMnDoubleClick) {
              // The frame's index, which no button has, tells the caller that a string was
              // double-clicked.
              result = S(rows + 1);
              break;
            }
          }
        }
      } else if (target > bar0 && target < count) {
        int part = target - bar0;
        if (part == 1) r.Jump(0);
        if (part == 2) r.top = MnListScrollUp(items + 1, rows, r.marks_item(), r.marks, r.strings, r.n, r.top, &items[bar0 + 3]);
        if (part == 3) {
          // The drag gives a percentage, turned into a row here; it needs a held button, so a key
          // on the thumb only beeps.
          if (IsPress(e)) r.Jump(MnListTopAt(MnDragScrollThumb(&items[bar0 + 3]), r.n));
          else Beep();
        }
        if (part == 4)
          r.top = MnListScrollDown(items + 1, rows, r.marks_item(), r.marks, r.strings, r.n, r.top, &items[bar0 + 3]);
        if (part == 5) r.Jump(r.n - 1);
        r.Refill();
      } else if (target >= button0 && target < bar0) {
        TkItem& b = items[target];
        if ((b.flags & kTkCallOnActivate) && b.callback) b.callback(&b);
        // Tested after the callback, so a callback can change this flag to end the loop or keep it
        // running.
        if (b.flags & kTkEndsLoop) {
          result = S(target);
          break;
        }
      } else if (target < 0 && IsPress(e) && (options & kTkClickOutsideEnds)) {
        const int16_t* q = MnMousePoint(0);
        // A press inside the dialog but on no item is ignored.
        if (!GfxPointInRect(q[0], q[1], r.d->rect)) break;
      }
      continue;
    }
    if (IsKey(e, kMnKeyControl) && e.value == kKeyEsc) {
      // With all loop options off, Esc does nothing.
      if (options) break;
    } else if (IsKey(e, kMnKeyArrow)) {
      int m = TkMoveFocus(items, count, hovered, e.value);
      // Moving the pointer is enough, as the next pass finds the item under it and highlights it.
      if (m >= 0) TkPointAtItem(&items[m]);
    } else if (IsKey(e, kMnKeyPage)) {
      if (e.value == kKeyPgUp) r.top = MnListScrollUp(items + 1, rows, r.marks_item(), r.marks, r.strings, r.n, r.top, &items[bar0 + 3]);
      if (e.value == kKeyPgDn) r.top = MnListScrollDown(items + 1, rows, r.marks_item(), r.marks, r.strings, r.n, r.top, &items[bar0 + 3]);
      if (e.value == kKeyHome) r.Jump(0);
      if (e.value == kKeyEnd) r.Jump(r.n - 1);
    }
  }
  if (hovered >= 0) MnToggleItemHighlight(&items[hovered]);
  *top_out = r.top;
  if (selected_out) *selected_out = r.selected;
  return result;
}

}  // namespace

// A negative n counts as 0. With 5 strings a top of 9 becomes 4, and a selection outside 0 to 4
// becomes -1. Both values are written back at the end, also after a cancel.
int16_t MnRunListBox(TkDialog* d, const char* const* strings, int n, int16_t* top, int16_t* selected) {
  Run r{d, strings, nullptr, std::max(0, n), MnListRowCount(d), MnListButtonCount(d), 0, -1, false};
  r.top = S(std::clamp<int>(*top < 0 ? 0 : *top, 0, std::max(0, r.n - 1)));
  r.selected = *selected >= 0 && *selected < r.n ? *selected : int16_t(-1);
  return RunList(r, top, selected);
}

// The marks are changed in place, so the array needs n writable characters, and a caller that
// wants cancel to undo the changes must keep a copy.
int16_t MnRunCheckList(TkDialog* d, const char* const* strings, char* marks, int n, int16_t* top) {
  Run r{d, strings, marks, std::max(0, n), MnListRowCount(d), MnListButtonCount(d), 0, -1, true};
  r.top = S(std::clamp<int>(*top < 0 ? 0 : *top, 0, std::max(0, r.n - 1)));
  return RunList(r, top, nullptr);
}
