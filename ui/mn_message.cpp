/*
 * Draws text panels, modal message boxes and a progress window, all sized in character cells from
 * the longest line and the line count of their texts. A panel saves the screen under it and pushes
 * the save handle on a stack, so panels must be closed in the reverse order of opening. A message
 * box copies its buttons, opens a dialog on the stack, runs the items until there is an answer,
 * and closes before returning. The progress window is a heap dialog that stays with the caller
 * between calls.
 */
#include "ui/mn_message.h"

#include <algorithm>
#include <cstring>

#include "platform/gfx/gfx.h"
#include "ui/mn_bars.h"
#include "ui/mn_input.h"
#include "ui/mn_save.h"
#include "ui/mn_startup.h"
#include "ui/mn_view.h"
#include "ui/tk_draw.h"
#include "ui/tk_error.h"
#include "ui/tk_loop.h"
#include "ui/tk_scheme.h"

namespace {

constexpr int kPanelScheme = 8;

int16_t g_panels[kMnPanelMax];
int g_panel_count = 0;
// Refused panels lie logically above the eight stacked ones, so closes use up this count before
// popping a handle.
int g_refused = 0;
int16_t g_direction = 0;
// Nonzero only while MnYesNoBox runs; it selects the button set inside MnMessageBox and outranks
// the direction switch.
int16_t g_yes_no = 0;

TkItem Button(const char* text, uint16_t key) {
  TkItem it;
  it.draw_kind = 11;
  it.scheme = 19;
  it.flags = 0x43;
  it.navigation = 0x0F;
  it.hot_key = key;
  it.text = text;
  return it;
}

const TkItem g_default[2] = {Button(" Okay ", 'O'), Button("Cancel", 'C')};
const TkItem g_direction_set[2] = {Button("Normal ", 'N'), Button("Reverse", 'R')};
const TkItem g_yes_no_set[2] = {Button(" Yes ", 'Y'), Button(" No ", 'N')};

int Cw() { return MnScreenState().cw; }
int Ch() { return MnScreenState().ch; }

int Lines(const char* s) { return s ? TkCountFields(s, '\n') : 0; }
int Longest(const char* s) { return s ? TkLongestField(s, '\n') : 0; }

// Draws the '\n'-separated lines of `text` left-aligned from x, the first
// baseline at y.
void DrawLines(const char* text, int x, int y) {
  // The length is passed for each line because a line ends at '\n', not at a terminating zero.
  if (!text) return;
  for (int k = 0, n = Lines(text); k < n; ++k) {
    GfxMoveTo(x, y + k * Ch());
    GfxDrawText(TkFieldPtr(text, '\n', k), 0, TkFieldLength(text, '\n', k));
  }
}

// The title band of a box, in cell rows.
int TitleRows(const char* title) {
  // A null title takes 1 row; a one-line title gives 1 + 1 = 2 and then one more, 3 rows.
  int t = Lines(title) + 1;
  return t > 1 ? t + 1 : t;
}

bool LastWasEsc() {
  const MnEvent* e = MnLastEvent();
  return e->type == kMnEventKey && e->code == kMnKeyControl && e->value == 27;
}

}  // namespace

void MnShowMessage(int x, int y, const char* text) {
  if (g_panel_count == kMnPanelMax) {
    TkSetLastError(kMnErrPanelsFull);
    ++g_refused;
    return;
  }
  // One cell of margin on each side: "ab\ncde" gives 5 cells by 4.
  int w = (Longest(text) + 2) * Cw(), h = (Lines(text) + 2) * Ch();
  const GfxRect& area = *MnViewRect(MnCurrentView(), 4);
  // -1 centres the panel in the current view's area on that axis alone; the other coordinate is
  // kept.
  if (x == -1) x = (area.x1 + area.x2 - w) / 2;
  if (y == -1) y = (area.y1 + area.y2 - h) / 2;
  GfxRect box{int16_t(x), int16_t(y), int16_t(x + w), int16_t(y + h)};
  GfxRect outer;
  TkFrameRect(box, &outer, kPanelScheme);
  // A failed save (-1) is pushed too, so that the matching close still pops this panel's own slot.
  g_panels[g_panel_count++] = MnSaveArea(outer);
  GfxSetPen(TkSchemePen(kPanelScheme));
  GfxSetBack(TkSchemeFill(kPanelScheme));
  TkDrawBox(box, nullptr, kPanelScheme, 0);
  GfxProtectRect(box);
  DrawLines(text, x + Cw(), y + 2 * Ch());
  GfxProtectEnd();
}

void MnCloseMessage() {
  if (g_refused > 0) {
    --g_refused;
    return;
  }
  if (g_panel_count == 0) return;
  int16_t h = g_panels[--g_panel_count];
  if (h >= 0) MnRestoreArea(h, 0, 0);
}

int MnPanelCount() { return g_panel_count; }
int MnRefusedPanelCount() { return g_refused; }

// Only the value 1 selects the direction buttons; any other switch value gives the default set.
const TkItem* MnDefaultButtons() { return g_direction == 1 ? g_direction_set : g_default; }
const TkItem* MnYesNoButtons() { return g_yes_no_set; }
void MnSetDirectionSwitch(int16_t on) { g_direction = on; }
int16_t MnDirectionSwitch() { return g_direction; }

// The width is the largest need of title, message and buttons; two buttons need at least 19 cells.
// A one-line title and message give (1 + 3 + 3) rows and a half.
void MnMessageBoxSize(const char* title, const char* message, int n, int* width, int* height) {
  *width = std::max({(Longest(title) + 2) * Cw(), (Longest(message) + 2) * Cw(), (9 * n + 1) * Cw()});
  *height = (Lines(message) + TitleRows(title) + 3) * Ch() + Ch() / 2;
}

int16_t MnMessageBox(int x, int y, const char* title, const char* message, int n) {
  // Keeps the count within both the local array and the two-button sets.
  n = std::clamp(n, 1, 2);
  int w, h;
  MnMessageBoxSize(title, message, n, &w, &h);
  TkItem items[2];
  const TkItem* set = g_yes_no ? g_yes_no_set : MnDefaultButtons();
  for (int i = 0; i < n; ++i) items[i] = set[i];
  // Enter with the pointer on no button answers with the first.
  items[0].hot_state |= kTkHotEnter;
  TkDialog d{};
  d.text = title;
  d.items = items;
  d.item_count = int16_t(n);
  d.save = -1;
  TkLayoutMessageBox(&d, w, h);
  d.scheme = kPanelScheme;
  if (!TkOpenDialog(&d, x, y)) return -1;
  GfxSetPen(TkSchemePen(kPanelScheme));
  GfxSetBack(TkSchemeFill(kPanelScheme));
  const GfxRect r = d.rect;
  GfxProtectRect(r);
  // The block is centred by its longest line; shorter lines start at the same left edge.
  DrawLines(message, (r.x1 + r.x2 - Longest(message) * Cw()) / 2, r.y1 + (TitleRows(title) + 1) * Ch() - 1);
  GfxProtectEnd();
  int16_t result;
  for (;;) {
    result = TkRunItems(items, n, 0);
    if (result >= 0) break;
    const int16_t* p = MnMousePoint(0);
    // Without an answer the box runs again only while the pointer is inside it and the last event
    // was not Esc; otherwise it ends with -1.
    if (!(GfxPointInRect(p[0], p[1], d.rect) && !LastWasEsc())) break;
  }
  TkCloseDialog(&d);
  return result < 0 ? int16_t(-1) : result;
}

int16_t MnNoticeBox(int x, int y, const char* title, const char* message) {
  return MnMessageBox(x, y, title, message, 1);
}

int16_t MnConfirmBox(int x, int y, const char* title, const char* message) {
  return MnMessageBox(x, y, title, message, 2);
}

int16_t MnYesNoBox(int x, int y, const char* title, const char* message) {
  g_yes_no = 1;
  int16_t r = MnMessageBox(x, y, title, message, 2);
  g_yes_no = 0;
  return r;
}

// The caller owns the returned dialog and must pass it to MnCloseProgress; null means that nothing
// was opened.
TkDialog* MnOpenProgress(int x, int y, const char* title, const char* labels) {
  TkDialog* d = TkNewDialog(1);
  if (!d) return nullptr;
  TkItem* it = d->items;
  if (!TkSetItemType(it, 1, kTkItemLevelBar)) {
    TkFreeDialog(d);
    return nullptr;
  }
  int cw = Cw(), ch = Ch();
  int h = (Lines(title) + 5) * ch + 20;
  int label_chars = labels ? TkFieldOffset(labels, ':', 3) : 0;
  int w = std::max({(Longest(title) + 2) * cw, (label_chars + 6) * cw, 16 * cw});
  d->text = title;
  it->text = labels;
  d->rect = {0, 0, int16_t(w - 1), int16_t(h - 1)};
  // The bar spans 20 pixel rows, ending one text row above the bottom: with h = 100 and ch = 16 it
  // runs from 65 to 84.
  GfxRect bar{int16_t(cw - 1), int16_t(h - ch - 19), int16_t(w - cw - 1), int16_t(h - ch)};
  MnInitProgressBar(it, bar, 1, 1);
  d->kind = kTkProgressWindow;
  it->draw_kind = 16;
  d->flags = kTkDlgLaidOut;
  d->scheme = kPanelScheme;
  it->flags = 0x900;
  it->scheme = 30;
  TkOpenDialog(d, x, y);
  return d;
}

void MnSetProgress(TkDialog* d, int percent) {
  if (d && d->item_count > 0) MnDrawBarLevel(d->items, percent);
}

void MnCloseProgress(TkDialog* d) {
  if (!d) return;
  TkCloseDialog(d);
  TkFreeDialog(d);
}
