// The six standard layouts: each fills the dialog's kind, rectangle, frame
// scheme and laid-out flag, and its items' rectangles, draw kinds, schemes,
// flags and navigation. Texts, hot keys and callbacks stay the caller's.
// A layout that fails changes nothing but the last-error word (the menu
// type refusal also clears the laid-out flags).
#include <algorithm>

#include "ui/mn_startup.h"
#include "ui/tk_dialog.h"
#include "ui/tk_draw.h"
#include "ui/tk_error.h"
#include "ui/tk_iconset.h"

namespace {

int16_t S(int v) { return int16_t(v); }
GfxRect R(int x1, int y1, int x2, int y2) { return GfxRect{S(x1), S(y1), S(x2), S(y2)}; }
void Move(GfxRect& r, int dx, int dy) { r = R(r.x1 + dx, r.y1 + dy, r.x2 + dx, r.y2 + dy); }
int Half(int v) { return v / 2; }        // toward zero
int FloorHalf(int v) { return v >> 1; }  // toward minus infinity
int Cw() { return MnScreenState().cw; }
int Ch() { return MnScreenState().ch; }

// Title rows counted for a box: the title's lines plus one, and one more
// when that exceeds one.
int TitleRows(const TkDialog* d) {
  int t = TkCountFields(d->text, '\n') + 1;
  return t > 1 ? t + 1 : t;
}

int TitleWidth(const TkDialog* d) { return (TkLongestField(d->text, '\n') + 2) * Cw(); }

void Finish(TkDialog* d, int kind, int frame_scheme) {
  d->kind = S(kind);
  d->scheme = S(frame_scheme);
  d->flags |= kTkDlgLaidOut;
}

// Cells of a grid placed row by row; neighbouring frames share an edge line.
int PlaceGrid(TkItem* items, int n, GfxRect cell, int scheme, int columns, int rows, GfxRect* dialog_rect) {
  GfxRect f;
  TkFrameRect(cell, &f, scheme);
  Move(cell, -f.x1, -f.y1);
  Move(f, -f.x1, -f.y1);
  int sx = f.x2 - f.x1, sy = f.y2 - f.y1;
  *dialog_rect = R(0, 0, columns * sx, rows * sy);
  for (int i = 0, k = 0; i < rows && k < n; ++i)
    for (int j = 0; j < columns && k < n; ++j, ++k) {
      items[k].rect = cell;
      Move(items[k].rect, sx * j, sy * i);
    }
  int nav = columns > 1 ? 12 : 0;
  if (rows > 1) nav |= 3;
  return nav;
}

// The button row of the boxes: the cell of the widest and tallest button
// text, the step from one button to the next (its frame in scheme 19 and
// three pixels), and the row's extent from the first frame's left edge to
// the last one's right edge.
struct ButtonRow {
  GfxRect cell;
  int step, extent;
};

ButtonRow MeasureButtons(const TkItem* buttons, int b, bool floor_half) {
  int wb = TkWidestItemText(buttons, b), hb = TkTallestItemText(buttons, b);
  ButtonRow row;
  row.cell = R(0, 0, wb + 2 * Cw() - 1, hb + (floor_half ? FloorHalf(Ch()) : Half(Ch())) - 1);
  GfxRect f;
  TkFrameRect(row.cell, &f, 19);
  row.step = f.x2 - f.x1 + 1 + 3;
  row.extent = b > 0 ? (b - 1) * row.step + f.x2 - f.x1 + 1 : 0;
  return row;
}

// The row centred at the foot of a box `width` by `height`.
void PlaceButtons(TkItem* buttons, int b, int width, int height, bool floor_half) {
  ButtonRow row = MeasureButtons(buttons, b, floor_half);
  GfxRect cell = row.cell;
  int v = (1 - b) * row.step - cell.x2 + width;
  int x0 = floor_half ? FloorHalf(v) : Half(v), y0 = height - cell.y2 - Ch();
  Move(cell, x0, y0);
  for (int i = 0; i < b; ++i) {
    buttons[i].rect = cell;
    Move(buttons[i].rect, i * row.step, 0);
  }
}

}  // namespace

void TkSizeMenuBar(GfxRect* out, const TkItem* items, int n) {
  *out = R(0, 0, TkSumItemTextWidths(items, n) + n * (Cw() + 2) + 1, TkTallestItemText(items, n) + 3);
}

void TkPlaceMenuBarItems(const GfxRect& r, TkItem* items, int n) {
  int x = r.x1 - 1;
  for (int i = 0; i < n; ++i) {
    int right = (TkLongestField(items[i].text, '\n') + 1) * Cw() + x + 2;
    items[i].rect = R(x + 1, r.y1, right, r.y2);
    x = right;
  }
}

void TkSizePullDown(GfxRect* out, const TkItem* items, int n) {
  *out = R(0, 0, TkWidestItemText(items, n) + 2 * Cw() + 1, TkSumItemTextHeights(items, n) + Ch() + 4 * n - 1);
}

void TkPlacePullDownItems(const GfxRect& r, TkItem* items, int n) {
  int y = FloorHalf(Ch()) + r.y1 - 1;
  for (int i = 0; i < n; ++i) {
    int bottom = TkCountFields(items[i].text, '\n') * Ch() + y + 4;
    items[i].rect = R(r.x1, y + 1, r.x2, bottom);
    y = bottom;
  }
}

int TkLayoutMenu(TkDialog* d, int type) {
  if (type == 1) {
    TkSizeMenuBar(&d->rect, d->items, d->item_count);
    TkPlaceMenuBarItems(d->rect, d->items, d->item_count);
    TkInitItems(d->items, d->item_count, 0, 13, 17, 0x0103, 12);
    Finish(d, kTkMenuBar, 5);
    return 1;
  }
  if (type == 2) {
    TkSizePullDown(&d->rect, d->items, d->item_count);
    TkPlacePullDownItems(d->rect, d->items, d->item_count);
    TkInitItems(d->items, d->item_count, 0, 13, 18, 0x0103, 3);
    Finish(d, kTkPullDown, 6);
    return 1;
  }
  TkSetLastError(kTkErrMenuType);
  TkClearItemFlags(d->items, d->item_count, kTkLaidOut);
  d->flags = uint16_t(d->flags & ~kTkDlgLaidOut);
  return 0;
}

int TkLayoutIconGrid(TkDialog* d, int slot, const int16_t* icons, int columns, int rows) {
  if (slot == -1) slot = TkCurrentIconSet();
  if (slot < 0) {
    TkSetLastError(kTkErrNoIconSet);
    return 0;
  }
  if (!TkSetItemType(d->items, d->item_count, kTkTypeIcon)) return 0;
  TkSelectIconSet(slot);
  int w = 0, h = 0;
  TkIconSize(&w, &h);
  int nav = PlaceGrid(d->items, d->item_count, R(0, 0, w - 1, h - 1), 22, columns, rows, &d->rect);
  for (int k = 0; k < d->item_count && k < columns * rows; ++k) {
    auto* icon = static_cast<TkIconData*>(d->items[k].side);
    icon->slot = S(slot);
    icon->icon = icons ? icons[k] : S(k + 1);
  }
  TkInitItems(d->items, d->item_count, 0, 12, 22, 0x0803, nav);
  Finish(d, kTkIconGrid, 10);
  return 1;
}

int TkLayoutButtonGrid(TkDialog* d, int columns, int rows) {
  int n = d->item_count;
  GfxRect cell = R(0, 0, 2 * Cw() + TkWidestItemText(d->items, n) - 1, Half(Ch()) + TkTallestItemText(d->items, n) - 1);
  int nav = PlaceGrid(d->items, n, cell, 19, columns, rows, &d->rect);
  TkInitItems(d->items, n, 0, 11, 19, 0x0103, nav);
  Finish(d, kTkButtonGrid, 9);
  return 1;
}

int TkLayoutMessageBox(TkDialog* d, int width, int height) {
  int n = d->item_count, lines = d->line_count, cw = Cw(), ch = Ch();
  int wmax = TkWidestItemText(d->items, n), hmax = TkTallestItemText(d->items, n);
  int widest_line = TkWidestTextLine(d->lines, lines);
  // The buttons' texts with a cell between them give less than the
  // buttons themselves take: the box is at least their row and a cell on
  // either side, so that no button is drawn outside it.
  if (width == -1)
    width = std::max({widest_line + 2 * cw, TitleWidth(d), n * wmax + (n + 1) * cw,
                      MeasureButtons(d->items, n, false).extent + 2 * cw});
  if (height == -1) {
    height = FloorHalf(ch) + ch * TitleRows(d);
    if (hmax > 0) height += hmax + ch;
    if (lines > 0) height += lines * ch + FloorHalf(ch);
  }
  d->rect = R(0, 0, width - 1, height - 1);
  PlaceButtons(d->items, n, width, height, false);
  TkInitItems(d->items, n, 0, 11, 19, 0x0103, 12);
  int y0 = n > 0 ? d->items[0].rect.y1 : height - (hmax + Half(ch) - 1) - ch;
  for (int j = 0; d->lines && j < lines; ++j) {
    d->lines[j].x = S(Half(width - widest_line));
    d->lines[j].y = S(y0 - lines * ch + j * ch);
  }
  Finish(d, kTkMessageBox, 7);
  return 1;
}

int TkLayoutChoiceBox(TkDialog* d, int a, int b, int exclusive, int width, int height) {
  if (d->item_count - b != a || a < 0 || b < 0) {
    TkSetLastError(kTkErrCountMismatch);
    return 0;
  }
  int cw = Cw(), ch = Ch(), t = TitleRows(d);
  TkItem* buttons = d->items + a;
  int wc = TkWidestItemText(d->items, a), wb = TkWidestItemText(buttons, b), hb = TkTallestItemText(buttons, b);
  if (width == -1) width = std::max({TitleWidth(d), wc + 3 * cw + ch + 5, (b + 1) * cw + b * (wb + 2 * cw)});
  if (height == -1) height = hb + FloorHalf(ch) + ch * (t + 2) + (ch - 1) * (a - 1) + (ch + 4) * a;
  d->rect = R(0, 0, width - 1, height - 1);
  PlaceButtons(buttons, b, width, height, true);
  TkInitItems(buttons, b, 0, 11, 19, 0x0143, 15);
  GfxRect q = R(0, 0, ch + 3, ch + 3);
  Move(q, FloorHalf(width - ch - cw - wc - 3), t * ch);
  for (int i = 0; i < a; ++i) {
    d->items[i].rect = q;
    Move(d->items[i].rect, 0, i * (2 * ch + 3));
  }
  TkInitItems(d->items, a, 1, 11, 20, exclusive ? 0x0117 : 0x0107, 3);
  Finish(d, exclusive ? kTkExclusiveChoiceBox : kTkChoiceBox, 7);
  return 1;
}

int TkLayoutFieldBox(TkDialog* d, int a, int b, char* const* buffers, const int16_t* lengths, int width,
                     int height) {
  if (d->item_count - b != a || a < 0 || b < 0) {
    TkSetLastError(kTkErrCountMismatch);
    return 0;
  }
  if (!TkSetItemType(d->items, a, kTkTypeTextField)) return 0;
  int cw = Cw(), ch = Ch(), t = TitleRows(d);
  TkItem* buttons = d->items + a;
  int wf = TkWidestItemText(d->items, a), wb = TkWidestItemText(buttons, b), hb = TkTallestItemText(buttons, b);
  if (width == -1)
    width = std::max({TitleWidth(d), wf + (TkMaxOf(lengths, a) + 3) * cw + 6, (b + 1) * cw + b * (wb + 2 * cw)});
  if (height == -1) height = hb + FloorHalf(ch) + (ch - 2) * (a - 1) + ch * (a + t + 2);
  d->rect = R(0, 0, width - 1, height - 1);
  PlaceButtons(buttons, b, width, height, true);
  TkInitItems(buttons, b, 0, 11, 19, 0x0143, 15);
  GfxRect f = R(0, 0, 0, ch - 1);
  Move(f, wf - 1 + 2 * cw + 6, t * ch);
  for (int i = 0; i < a; ++i) {
    int16_t len = lengths ? lengths[i] : 0;
    d->items[i].rect = f;
    d->items[i].rect.x2 = S(f.x2 + len * cw - 1);
    Move(f, 0, 2 * ch - 2);
    auto* field = static_cast<TkTextFieldData*>(d->items[i].side);
    field->length = len;
    field->buffer = buffers ? buffers[i] : nullptr;
  }
  TkInitItems(d->items, a, 1, 14, 23, 0x0981, 3);
  Finish(d, kTkFieldBox, 12);
  return 1;
}
