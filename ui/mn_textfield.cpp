/*
 * Edits a single line of text on the screen, keeping a character buffer and the cells drawn from
 * it in step. MnTextFieldBegin fills the one shared state g_f, the edit steps change it, and
 * MnTextFieldEnd hands the text back and releases it, so calls come in that order and one field is
 * open at a time. MnEditTextField runs this cycle around an event loop, MnEditFieldGroup repeats
 * it for the fields the user moves between, and MnPromptBox wraps the single-field loop in a box.
 * Between events Tend blinks the caret and follows the insert state.
 */
#include "ui/mn_textfield.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/dos/dos_faults.h"
#include "platform/machine/clock.h"
#include "ui/mn_input.h"
#include "ui/mn_save.h"
#include "ui/mn_startup.h"
#include "ui/mn_view.h"
#include "ui/tk_draw.h"
#include "ui/tk_loop.h"
#include "ui/tk_scheme.h"

namespace {

// Kept in g_f.insert as this same bit or 0, so Tend can compare it directly with the masked shift
// state.
constexpr uint16_t kInsertBit = 0x80;
constexpr uint16_t kCtrlAlt = 0x0C;
constexpr int kKeyEnter = 13, kKeyEsc = 27, kKeyBackspace = 8, kKeyDelete = 131;
constexpr int kKeyLeft = 75, kKeyRight = 77, kKeyHome = 71, kKeyEnd = 79;
constexpr int kBlinkTicks = 4;

MnTextField g_f;
MnFieldHook g_hook = nullptr;
void* g_hook_arg = nullptr;
// Read when a field begins; g_f.own_copy then records the outcome, so a change during an edit
// affects the next field.
int16_t g_copy_mode = 1;
// Text position and scheme of the latest field. They outlive MnTextFieldEnd, which lets RedrawFrom
// paint after the edit is over.
int g_x = 0, g_baseline = 0, g_scheme = 0;

int Cw() { return MnScreenState().cw; }
int Ch() { return MnScreenState().ch; }
int16_t S(int v) { return int16_t(v); }

// The rectangle covers one cell with inclusive edges: field.x1 = 100, c = 8, pos = 2 gives 116 to
// 123. Move it only while the caret is hidden, or the erasing draw would land on another cell.
void PlaceCaret() {
  int c = Cw();
  g_f.caret = {S(g_f.field.x1 + c * g_f.pos), g_f.field.y1, S(g_f.field.x1 + c * (g_f.pos + 1) - 1), g_f.field.y2};
}

void Colours() {
  GfxSetPen(TkSchemePen(g_scheme));
  GfxSetBack(TkSchemeFill(g_scheme));
  GfxSetFillPattern(0);
}

// Scrolls the cells from x1 + c * from to x1 + c * to - 1 by `cells`.
void ScrollCells(int from, int to, int cells) {
  int c = Cw();
  // An empty range would give a rectangle whose right edge lies left of its left edge.
  if (to <= from) return;
  GfxRect r{S(g_f.field.x1 + c * from), g_f.field.y1, S(g_f.field.x1 + c * to - 1), g_f.field.y2};
  Colours();
  GfxProtectRect(r);
  GfxScrollRect(r, cells * c, 0);
  GfxProtectEnd();
}

void DrawCell(int at, char ch) {
  Colours();
  GfxRect r{S(g_f.field.x1 + Cw() * at), g_f.field.y1, S(g_f.field.x1 + Cw() * (at + 1) - 1), g_f.field.y2};
  GfxProtectRect(r);
  GfxFillRect(r, kGfxPatternBack);
  GfxMoveTo(r.x1, g_f.field.y2);
  GfxDrawText(&ch, 0, 1);
  GfxProtectEnd();
}

// The signed difference keeps the test right when the 16-bit clock wraps: due = 2 and now = 0xFFFF
// gives -3, not yet due, and now = 3 gives 1, due. It holds while the two are less than 32768
// ticks apart.
bool Due(uint16_t now, uint16_t due) { return int16_t(uint16_t(now - due)) >= 0; }

bool IsKey(const MnEvent& e, uint16_t cls) { return e.type == kMnEventKey && e.code == cls; }

// Insert-state tracking and the caret blink of every pass.
void Tend() {
  // The insert state is polled on each pass, so it follows the keyboard without needing a key
  // event.
  if ((MnShiftState() & kInsertBit) != g_f.insert) MnToggleInsertMode();
  uint16_t now = MnEventTime(0);
  if (Due(now, g_f.blink_due)) {
    // Counted from now rather than from the old due time, so a long delay costs one late blink and
    // not a burst of them.
    g_f.blink_due = uint16_t(now + kBlinkTicks);
    MnToggleCaret();
  }
}

// Maps a pixel to a cell; with x1 = 100 and c = 8, pixel 108 gives cell 0 and pixel 109 gives cell
// 1. A click beyond the last character leaves the caret where it is.
void PlaceCaretAt(int px) {
  int cell = (px - g_f.field.x1 - 1) / Cw();
  if (cell < g_f.length && cell >= 0 && cell != g_f.pos) {
    MnHideCaret();
    g_f.pos = S(std::min<int>(cell, g_f.max_length - 1));
    PlaceCaret();
    MnRestoreCaret();
  }
}

// The edit keys shared by the single field and the group: true when the
// key was one of them.
bool EditKey(const MnEvent& e, bool first_key, int16_t* cursor_moved) {
  *cursor_moved = 1;
  // cursor_moved becomes 0 only for an arrow key that could not move the caret. The result of Home
  // and End is dropped, so pressing them at the edge never counts as leaving the field.
  if (IsKey(e, kMnKeyControl)) {
    MnFieldDeleteKey(e.value);
    return true;
  }
  if (IsKey(e, kMnKeyArrow)) {
    *cursor_moved = MnFieldCursorKey(e.value);
    return true;
  }
  if (IsKey(e, kMnKeyPage)) {
    MnFieldHomeEnd(e.value);
    return true;
  }
  if (IsKey(e, kMnKeyChar)) {
    // A character typed as the first key replaces the old contents; any other first key keeps them
    // for editing.
    if (first_key) MnFieldClear();
    MnFieldTypeChar(char(e.value));
    return true;
  }
  return false;
}

// Paints the whole field from the given buffer, so text left over from a discarded edit
// disappears. The read stops at max_length even without a terminator.
void RedrawFrom(const char* buffer, int max_length) {
  Colours();
  GfxProtectRect(g_f.field);
  GfxFillRect(g_f.field, kGfxPatternBack);
  GfxMoveTo(g_x, g_baseline);
  GfxDrawText(buffer, 0, int(strnlen(buffer, size_t(max_length))));
  GfxProtectEnd();
}

}  // namespace

MnTextField& MnActiveField() { return g_f; }

// Returns the new hook, not the one it replaces; a caller that wants to put the old one back must
// fetch it with MnGetFieldHook first.
MnFieldHook MnSetFieldHook(MnFieldHook fn) { return g_hook = fn; }
int16_t MnClearFieldHook() {
  g_hook = nullptr;
  return 0;
}
MnFieldHook MnGetFieldHook() { return g_hook; }
void* MnSetFieldHookArg(void* arg) { return g_hook_arg = arg; }
void* MnGetFieldHookArg() { return g_hook_arg; }
int16_t MnSetFieldCopyMode(int16_t flag) { return g_copy_mode = flag; }

// Moves the tail together with its terminator, so the array needs one spare byte: "abc" with x at
// 1 moves "bc" and the zero, giving "axbc".
void MnStrInsertChar(char* s, int position, char ch) {
  size_t n = strlen(s + position);
  memmove(s + position + 1, s + position, n + 1);
  s[position] = ch;
}

// The n bytes after the deleted one include the terminator: for "abc" at 1, n is 2 and "c" plus
// the zero move down. At the end of the string n is 0 and nothing happens.
void MnStrDeleteChar(char* s, int position) {
  size_t n = strlen(s + position);
  if (n > 0) memmove(s + position, s + position + 1, n);
}

void MnTextFieldBegin(int x, int baseline, char* buffer, int max_length, int scheme, int caret) {
  int c = Cw(), ch = Ch();
  // At least one cell is needed, because max_length - 1 is the caret's last position.
  max_length = std::max(1, max_length);
  g_x = x, g_baseline = baseline, g_scheme = scheme;
  GfxSetTextAlign(0, 1);
  // The baseline is the bottom row of the cell: x = 100, baseline = 50, M = 10 in an 8 by 16 font
  // gives 100,35 to 179,50.
  g_f.field = {S(x), S(baseline - ch + 1), S(x + max_length * c - 1), S(baseline)};
  g_f.max_length = S(max_length);
  // The length is bounded by M, so a buffer without a terminator in its first M bytes is not read
  // beyond them.
  int stored = int(strnlen(buffer, size_t(max_length)));
  g_f.length = S(std::min(stored, GfxTextWidth(buffer, 0, stored) / std::max(1, c)));
  // A negative caret asks for the place after the last character, or the last cell when the field
  // is full.
  if (caret >= 0)
    g_f.pos = S(std::min(caret, max_length - 1));
  else
    g_f.pos = S(g_f.length < max_length ? g_f.length : max_length - 1);
  PlaceCaret();
  g_f.insert = MnShiftState() & kInsertBit;
  // The state starts as not shown, so the toggle at the end of this function draws the caret
  // instead of erasing it.
  g_f.shown = 0;
  g_f.remembered = 0;
  g_f.blink_due = uint16_t(MnEventTime(1) + kBlinkTicks);
  g_f.rop = TkSchemePen(scheme) != 0 ? kGfxXor : kGfxXorNot;
  g_f.own_copy = 0;
  g_f.buffer = buffer;
  // When the private copy cannot be had, the edit goes on in the caller's buffer, and a cancel can
  // then no longer undo it. The copy has M + 1 zeroed bytes, which leaves it terminated.
  if (g_copy_mode && !DosFaultHit(kDosFaultAlloc)) {
    char* copy = static_cast<char*>(calloc(size_t(max_length) + 1, 1));
    if (copy) {
      memcpy(copy, buffer, size_t(stored));
      g_f.buffer = copy;
      g_f.own_copy = 1;
    }
  }
  if (!g_f.own_copy) g_f.buffer[g_f.length] = 0;  // in place: the field holds at most M
  g_f.active = 1;
  Colours();
  GfxProtectRect(g_f.field);
  GfxMoveTo(x, baseline);
  GfxDrawText(g_f.buffer, 0, g_f.length);
  GfxProtectEnd();
  MnToggleCaret();
}

// Must get the same buffer that was given to MnTextFieldBegin when its edit is to be kept.
void MnTextFieldEnd(char* buffer, int result) {
  // Makes a second call harmless to the copy, which would otherwise be freed twice.
  if (!g_f.active) return;
  if (g_f.shown) MnToggleCaret();
  if (g_f.own_copy) {
    // M + 1 bytes are copied whatever the text's length, so the caller's buffer must be that large
    // and not merely max_length.
    if (result != -1) memcpy(buffer, g_f.buffer, size_t(g_f.max_length) + 1);
    free(g_f.buffer);
  }
  g_f.buffer = nullptr;
  g_f.own_copy = 0;
  g_f.active = 0;
}

// Draws or erases, depending on what is on the screen, and flips shown to match. Insert mode has
// an upright with short strokes above and below; overwrite mode has a line under the cell.
void MnToggleCaret() {
  g_f.shown = !g_f.shown;
  const GfxRect& r = g_f.caret;
  // The scheme's own pen: XOR with a non-zero pen changes every pixel it
  // touches, and XOR-NOT with pen 0 inverts them, so the caret shows on
  // every scheme and a second draw takes it away.
  GfxSetPen(TkSchemePen(g_scheme));
  GfxSetRop(g_f.rop);
  // The strokes lie one row outside the cell at the top and bottom, so the protected rectangle
  // grows by one row each way.
  GfxProtectRect(TkInset(r, 0, -1));
  if (g_f.insert) {
    // For a cell from 100 to 107 the upright stands at 103, with strokes from 100 to 102 and from
    // 104 to 106. In a very narrow cell the tests below skip the strokes that have no width.
    int m = (r.x1 + r.x2) / 2;
    for (int y : {r.y1 - 1, r.y2 + 1}) {
      if (r.x1 <= m - 1) GfxMoveTo(r.x1, y), GfxLineTo(m - 1, y);
      if (m + 1 <= r.x2 - 1) GfxMoveTo(m + 1, y), GfxLineTo(r.x2 - 1, y);
    }
    GfxMoveTo(m, r.y1), GfxLineTo(m, r.y2);
  } else {
    GfxMoveTo(r.x1, r.y2 + 1), GfxLineTo(r.x2, r.y2 + 1);
  }
  GfxProtectEnd();
  // The other drawing here sets no raster operation of its own, so replace mode has to be back
  // before it runs.
  GfxSetRop(kGfxReplace);
}

void MnToggleInsertMode() {
  bool was = g_f.shown;
  // The caret's shape depends on g_f.insert, so the old shape must be erased before the bit flips;
  // erasing afterwards would leave parts of both.
  if (was) MnToggleCaret();
  g_f.insert ^= kInsertBit;
  MnToggleCaret();
}

// Pairs with MnRestoreCaret around screen work. A caret that is in the dark half of its blink is
// not remembered and so stays dark afterwards.
void MnHideCaret() {
  if (g_f.shown) {
    MnToggleCaret();
    g_f.remembered = 1;
  }
}

void MnRestoreCaret() {
  if (g_f.remembered) {
    g_f.remembered = 0;
    MnToggleCaret();
  }
}

void MnFieldDeleteKey(int key) {
  int n = g_f.length, p = g_f.pos, m = g_f.max_length;
  if (key == kKeyBackspace) {
    if (p <= 0 || n <= 0) return;
    MnHideCaret();
    --p;
    bool last = p == n - 1;
    MnStrDeleteChar(g_f.buffer, p);
    ScrollCells(p + 1, last ? p + 2 : n, -1);
    g_f.pos = S(p);
    g_f.length = S(n - 1);
    PlaceCaret();
    MnRestoreCaret();
  } else if (key == kKeyDelete) {
    // With the caret after the last character there is nothing under it to delete.
    if (p >= n || n <= 0) return;
    MnHideCaret();
    MnStrDeleteChar(g_f.buffer, p);
    // In the last cell no text follows that could move up, so the cell is simply filled with the
    // background.
    if (p < m - 1) {
      // The range takes in the blank cell after the text when there is one: n = 4, M = 10, p = 1
      // scrolls cells 1 to 4. A full field has no such cell.
      ScrollCells(p, n < m ? n + 1 : n, -1);
    } else {
      Colours();
      GfxProtectRect(g_f.caret);
      GfxFillRect(g_f.caret, kGfxPatternBack);
      GfxProtectEnd();
    }
    g_f.length = S(n - 1);
    MnRestoreCaret();
  }
}

// Returns 0 when the caret cannot go further and for up and down; the loops use that to leave the
// field or change to another.
int16_t MnFieldCursorKey(int key) {
  int p = g_f.pos;
  if (key == kKeyLeft && p > 0)
    --p;
  else if (key == kKeyRight && p < g_f.length && p < g_f.max_length - 1)
    ++p;
  else
    return 0;
  MnHideCaret();
  g_f.pos = S(p);
  PlaceCaret();
  MnRestoreCaret();
  return 1;
}

int16_t MnFieldHomeEnd(int key) {
  int p;
  if (key == kKeyHome)
    p = 0;
  else if (key == kKeyEnd)
    p = std::min<int>(g_f.length, g_f.max_length - 1);
  else
    return 0;
  if (p == g_f.pos) return 0;
  MnHideCaret();
  g_f.pos = S(p);
  PlaceCaret();
  MnRestoreCaret();
  return 1;
}

void MnFieldTypeChar(char ch) {
  int n = g_f.length, p = g_f.pos, m = g_f.max_length;
  MnHideCaret();
  if (g_f.insert || p == n) {
    // A full field makes room by losing its last character: M = 5, "abcde", x inserted at 1
    // becomes "abcd" and then "axbcd".
    if (n == m)
      g_f.buffer[m - 1] = 0;  // the last character drops off
    else
      ++n;
    MnStrInsertChar(g_f.buffer, p, ch);
    g_f.buffer[n] = 0;
    // The scroll must come before DrawCell, or the old character at p would be painted over before
    // it moved.
    ScrollCells(p, n, 1);  // the cells from p to the new last one move on
    DrawCell(p, ch);
    g_f.length = S(n);
  } else {
    g_f.buffer[p] = ch;
    DrawCell(p, ch);
  }
  // In the last cell the caret stays put, so further typing there works on that same cell.
  if (p < m - 1) g_f.pos = S(p + 1);
  PlaceCaret();
  MnRestoreCaret();
}

void MnFieldClear() {
  MnHideCaret();
  int c = Cw();
  // With no characters the rectangle would end left of its start.
  if (g_f.length > 0) {
    GfxRect r{g_f.field.x1, g_f.field.y1, S(g_f.field.x1 + c * g_f.length - 1), g_f.field.y2};
    Colours();
    GfxProtectRect(r);
    GfxFillRect(r, kGfxPatternBack);
    GfxProtectEnd();
  }
  g_f.pos = 0;
  g_f.length = 0;
  memset(g_f.buffer, 0, size_t(g_f.max_length));
  PlaceCaret();
  MnRestoreCaret();
}

int16_t MnEditTextField(int x, int baseline, char* buffer, int max_length, int scheme) {
  GfxSetFillPattern(0);
  MnTextFieldBegin(x, baseline, buffer, max_length, scheme, -1);
  bool first_key = true;
  TkIdleCallback idle = TkGetIdleCallback();
  int16_t result = 0;
  bool keep = false;  // the edit is kept although the result is 0
  uint16_t options = TkGetLoopOptions();
  for (;;) {
    const int16_t* p = MnMousePoint(1);
    if (idle) idle(p[0], p[1]);
    if (MnEventPending()) {
      const MnEvent e = *MnGetEvent();
      // Button releases go by before the hook is asked, and they do not use up the first-key
      // state.
      if (e.type == kMnEventMouse && e.code == kMnRelease) {
        Tend();
        continue;
      }
      if (g_hook) {
        int16_t h = g_hook(g_hook_arg);
        if (h == kTkCbCancel) {
          result = -1;
          break;
        }
        if (h == kTkCbDone) {
          result = 0;
          keep = true;
          break;
        }
        if (h == kTkCbSkip) {
          Tend();
          continue;
        }
      }
      if (e.type == kMnEventKey && !(e.state & kCtrlAlt)) {
        if (IsKey(e, kMnKeyControl) && e.value == kKeyEnter) {
          result = 1;
          break;
        }
        // Esc is caught even when the option is off, so it never reaches EditKey and is then
        // simply ignored.
        if (IsKey(e, kMnKeyControl) && e.value == kKeyEsc) {
          if (options & kTkEscEnds) {
            result = 0;
            break;
          }
        } else {
          int16_t moved;
          if (EditKey(e, first_key, &moved) && !moved && (options & kTkArrowsLeaveField)) {
            result = 1;
            break;
          }
        }
      } else if (e.type == kMnEventMouse && (e.code == kMnPress || e.code == kMnDoubleClick)) {
        const int16_t* q = MnMousePoint(0);
        if (GfxPointInRect(q[0], q[1], g_f.field)) {
          PlaceCaretAt(q[0]);
        } else if (options & kTkClickOutsideEnds) {
          result = 1;
          break;
        }
      }
      // Any handled event ends the first-key state, so after a click in the field typing edits the
      // text instead of replacing it.
      first_key = false;
    } else {
      HostYield();
    }
    Tend();
  }
  // Esc and the hook's cancel leave the caller's buffer as it was.
  MnTextFieldEnd(buffer, (result == 1 || keep) ? result : -1);
  // After Esc the screen still shows the abandoned text, so the caller's buffer is painted again;
  // after the hook's done it already holds the edit.
  if (result == 0) RedrawFrom(buffer, max_length);
  return result;
}

namespace {

constexpr int kKeyUp = 72, kKeyDown = 80;

bool IsField(const TkItem& it) {
  return it.draw_kind == 14 && (it.flags & kTkEditOnEntry) && (it.flags & kTkHasTypeData) && it.side;
}

// The cast is unchecked, so call it only for an item that passed IsField.
TkTextFieldData& FieldOf(TkItem& it) { return *static_cast<TkTextFieldData*>(it.side); }

void BeginOn(TkItem& it, int caret) {
  TkTextFieldData& d = FieldOf(it);
  MnTextFieldBegin(it.rect.x1, it.rect.y2, d.buffer, d.length, it.scheme, caret);
}

// The next (step 1) or previous (-1) field item after `from`, wrapping.
int NextField(TkItem* items, int count, int from, int step) {
  for (int k = 1; k <= count; ++k) {
    // The second modulo brings negative sums back into range: from 0 with step -1 and count 5, -1
    // becomes 4. The last try is the starting item itself.
    int i = ((from + step * k) % count + count) % count;
    if (IsField(items[i])) return i;
  }
  return from;
}

}  // namespace

int16_t MnEditFieldGroup(TkItem* items, int count, const GfxRect& rect) {
  int cur = -1;
  for (int i = 0; items && i < count && cur < 0; ++i)
    if (IsField(items[i])) cur = i;
  if (cur < 0) return -1;  // no field to edit
  GfxSetFillPattern(0);
  BeginOn(items[cur], -1);
  g_hook_arg = &items[cur];
  TkIdleCallback idle = TkGetIdleCallback();
  uint16_t options = TkGetLoopOptions();
  int n = 0, hovered = -1;
  bool lit = false;
  int16_t result = -1;
  // Inverting twice restores the item, so this has to run before hovered changes; lit also guards
  // against the index -1.
  auto unlight = [&] {
    if (lit) TkInvertRectSafe(items[hovered].rect, 1);
    lit = false;
  };
  // Leaving a field accepts its text at once, so a later cancel does not undo it. The reset of n
  // lets the first character typed in the new field replace its contents.
  auto switch_to = [&](int m, int caret) {
    MnTextFieldEnd(FieldOf(items[cur]).buffer, 1);
    cur = m;
    g_hook_arg = &items[cur];
    BeginOn(items[cur], caret);
    n = 0;
  };
  for (;;) {
    const int16_t* p = MnMousePoint(1);
    int h = TkFindItemAt(items, count, p);
    if (h == cur) h = -1;
    if (h != hovered) {
      unlight();
      hovered = h;
      if (h >= 0 && (items[h].flags & kTkHighlight)) {
        TkInvertRectSafe(items[h].rect, 1);
        lit = true;
      }
    }
    if (idle) idle(p[0], p[1]);
    if (!MnEventPending()) {
      HostYield();
      Tend();
      continue;
    }
    const MnEvent e = *MnGetEvent();
    int was_hovered = hovered;
    bool was_lit = lit;
    // The highlight goes before the event is handled, so the hook and a change of field draw on
    // plain items; the next pass lights the item again.
    unlight();
    hovered = -1;
    if (g_hook) {
      int16_t a = g_hook(&items[cur]);
      if (a == kTkCbCancel) {
        result = -1;
        break;
      }
      if (a == kTkCbDone) {
        result = int16_t(was_hovered >= 0 && !was_lit ? was_hovered : -1);
        break;
      }
      if (a == kTkCbSkip) {
        Tend();
        continue;
      }
    }
    bool ends = false;
    if (e.type == kMnEventKey && (e.state & kCtrlAlt)) {
      int m = TkFindItemByKey(items, count, &e);
      if (m >= 0 && (items[m].flags & kTkEndsLoop)) {
        result = int16_t(m);
        ends = true;
      } else if (m >= 0 && m != cur && IsField(items[m])) {
        switch_to(m, -1);
      }
    } else if (e.type == kMnEventMouse && (e.code == kMnPress || e.code == kMnDoubleClick)) {
      const int16_t* q = MnMousePoint(0);
      int m = TkFindItemAt(items, count, q);
      if (m == cur) {
        PlaceCaretAt(q[0]);
      } else if (m < 0) {
        if ((options & kTkClickOutsideEnds) && !GfxPointInRect(q[0], q[1], rect)) {
          result = -1;
          ends = true;
        }
      } else if (items[m].flags & kTkEndsLoop) {
        result = int16_t(m);
        ends = true;
      } else if (IsField(items[m])) {
        switch_to(m, -1);
      }
    } else if (e.type == kMnEventKey) {
      if (IsKey(e, kMnKeyControl) && e.value == kKeyEnter) {
        if (options & kTkEnterEndsField) {
          result = 0;
          ends = true;
        } else {
          switch_to(NextField(items, count, cur, 1), -1);
          // The increment further down brings this to 0, so the field still counts as fresh after
          // Enter. A change by arrow key ends with n at 1, and typing then edits the text.
          n = -1;
        }
      } else if (IsKey(e, kMnKeyControl) && e.value == kKeyEsc) {
        if (options & kTkUnmatchedKeyEnds) {  // bit 2 ends a field group on Esc
          result = -1;
          ends = true;
        }
      } else if (IsKey(e, kMnKeyArrow)) {
        // An arrow that cannot move the caret changes field: forward enters at the first cell,
        // backward at the end of the text.
        if (!MnFieldCursorKey(e.value)) {
          if (e.value == kKeyDown || e.value == kKeyRight)
            switch_to(NextField(items, count, cur, 1), 0);
          else if (e.value == kKeyUp || e.value == kKeyLeft)
            switch_to(NextField(items, count, cur, -1), -1);
        }
      } else {
        int16_t moved;
        EditKey(e, n == 0, &moved);
      }
      if (!ends) ++n;
    }
    if (ends) break;
    Tend();
  }
  // With -1 the current field's private copy is dropped; any other result copies it back.
  MnTextFieldEnd(FieldOf(items[cur]).buffer, result);
  return result;
}

int16_t MnPromptBox(int x, int y, const char* message, char* buffer, int max_length) {
  int c = Cw(), ch = Ch();
  int longest = message ? TkLongestField(message, '\n') : 0, lines = message ? TkCountFields(message, '\n') : 0;
  int w = std::max(c * (max_length + 2) + 4, c * (longest + 2) + 4);
  int h = lines > 0 ? ch * (lines + 1 + 3) : ch * 3;
  // Needs a current view, because MnViewRect returns null for id -1 and the rectangle is used at
  // once.
  const GfxRect& area = *MnViewRect(MnCurrentView(), 4);
  if (x == -1) x = (area.x1 + area.x2 - w) / 2;
  if (y == -1) y = (area.y1 + area.y2 - h) / 2;
  GfxRect box{S(x), S(y), S(x + w - 1), S(y + h - 1)}, outer;
  TkFrameRect(box, &outer, 12);
  // Saved before anything is drawn, and with the outer frame included, so the restore removes the
  // whole box.
  int16_t saved = MnSaveArea(outer);
  TkDrawBox(box, message, 12, 0);
  int l = max_length * c + 2;
  // Centres the frame in the box: edges 100 and 263 with M = 18 and c = 8 give l = 146 and a frame
  // from 109 to 255. The field then runs from 111 to 254, inside it.
  GfxRect frame{S((box.x1 + box.x2 - l + 1) >> 1), S(box.y2 - 2 * ch - 1), S((box.x1 + box.x2 + l + 1) >> 1),
                S(box.y2 - ch)};
  TkDrawBox(frame, nullptr, 23, 0);
  int16_t r = MnEditTextField(frame.x1 + 2, frame.y2 - 1, buffer, max_length, 23);
  if (saved >= 0) MnRestoreArea(saved, 0, 0);
  return r;
}
