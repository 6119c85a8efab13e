// Dialogs on the screen: open (place, save the background, draw, list in
// the current view), close (restore, back to the origin, unlist), and the
// drawing of a dialog and of single items.
//
// Invariants:
//   1. A closed dialog (flag 0x0400 clear) sits with its frame's top-left
//      corner at the origin; opening places it, closing moves it back.
//   2. Flag 0x0200 is set exactly while the dialog is open with saving
//      under windows on; the low byte of the save word is then the
//      background's handle (-1 when it could not be saved).
//   3. Flag 0x0800 (free for the toolkit's own use) marks a dialog hidden
//      by TkResaveDialog, whose second save is in the save word's high byte.
#include "platform/gfx/gfx.h"
#include "ui/mn_save.h"
#include "ui/mn_startup.h"
#include "ui/mn_view.h"
#include "ui/tk_dialog.h"
#include "ui/tk_draw.h"
#include "ui/tk_error.h"
#include "ui/tk_iconset.h"
#include "ui/tk_loop.h"
#include "ui/tk_scheme.h"

namespace {

constexpr uint16_t kResaved = 0x0800;

// A copy of the rectangle of the dialog opened last, without its frame. Closing leaves it alone,
// so a new dialog can be placed against one that has already gone. It is all zero until the first
// open.
GfxRect g_last{};
TkFrameCallback g_frame_callback = nullptr;
TkTypeDraw g_type_draw = nullptr;

int16_t S(int v) { return int16_t(v); }

// Bounds for centring and dragging: rectangle 4 of the current view, or the whole screen when the
// view number is negative or has no such rectangle.
GfxRect Area() {
  if (GfxRect* r = MnViewRect(MnCurrentView(), 4); r && MnCurrentView() >= 0) return *r;
  GfxRect s;
  GfxScreenRect(&s);
  return s;
}

GfxRect Frame(const TkDialog* d) {
  GfxRect f;
  TkFrameRect(d->rect, &f, d->scheme);
  return f;
}

void Arrow(const TkItem* it, int bar, int stem) {
  const GfxRect& r = it->rect;
  TkDrawBox(r, it->text, it->scheme, 0);
  GfxProtectRect(r);
  TkDrawArrow(r, TkSchemeDirection(it->scheme) & 0x0F, 0, MnScreenState().map[15], bar, stem,
              stem ? TkArrowStem(r) : 0);
  GfxProtectEnd();
}

}  // namespace

const GfxRect& TkLastDialogRect() { return g_last; }
void TkSetFrameCallback(TkFrameCallback fn) { g_frame_callback = fn; }
void TkClearFrameCallback() { g_frame_callback = nullptr; }
void TkSetTypeDraw(TkTypeDraw fn) { g_type_draw = fn; }

int TkOpenDialog(TkDialog* d, int x, int y) {
  if (d->flags & kTkDlgOpen) {
    TkSetLastError(kTkErrAlreadyOpen);
    return 0;
  }
  d->flags = uint16_t(d->flags & ~kTkDlgOpen);
  // Sets kTkDlgLaidOut on a dialog still waiting for scaling. One with neither that flag nor
  // kTkDlgScale has no usable coordinates and is refused below.
  TkScaleDialogOnce(d);
  if (!(d->flags & kTkDlgLaidOut)) {
    TkSetLastError(kTkErrNotLaidOut);
    return 0;
  }
  GfxRect area = Area();
  // Coordinates are inclusive, so a rectangle from 0 to 99 in an area from 0 to 639 gives (-99 +
  // 639) / 2 = 270. The special values must be resolved before the move, while g_last still
  // describes the earlier dialog.
  if (x == kTkCentreInView) x = (d->rect.x1 - d->rect.x2 + area.x1 + area.x2) / 2;
  else if (x == kTkAtLastDialog) x = g_last.x1;
  else if (x == kTkCentreOnLast) x = (g_last.x1 + g_last.x2 - TkDialogFrameWidth(d)) / 2;
  if (y == kTkCentreInView) y = (d->rect.y1 - d->rect.y2 + area.y1 + area.y2) / 2;
  else if (y == kTkAtLastDialog) y = g_last.y1;
  else if (y == kTkCentreOnLast) y = (g_last.y1 + g_last.y2 - TkDialogFrameHeight(d)) / 2;
  TkMoveDialogTo(d, x, y);
  g_last = d->rect;
  // The background has to be saved after the move and before the drawing, or the save would hold
  // the wrong place or the dialog itself. A failed save leaves -1 in the word with the flag set;
  // closing then restores nothing.
  if (MnGetSaveUnder()) {
    d->save = MnSaveArea(Frame(d));
    d->flags |= kTkDlgSaved;
  } else {
    d->save = -1;
    d->flags = uint16_t(d->flags & ~kTkDlgSaved);
  }
  GfxHideCursor();
  TkDrawDialog(d);
  GfxShowCursor();
  // From here the field holds the view's id for the dialog and no longer the cell size it was
  // designed for, so scaling has to be finished by now.
  d->cell_or_id = uint16_t(MnAttachDialog(MnCurrentView(), d));
  d->flags |= kTkDlgOpen;
  return 1;
}

void TkCloseDialog(TkDialog* d) {
  // Saves are undone in reverse order: the second one first, which also cuts the save word back to
  // the first handle that the next line restores.
  if ((d->flags & kResaved) && (d->flags & kTkDlgOpen)) TkDropDialogSave(d);
  if ((d->flags & kTkDlgSaved) && d->save != -1) MnRestoreArea(d->save, 0, 0);
  d->save = -1;
  TkMoveDialogTo(d, 0, 0);
  d->flags = uint16_t(d->flags & ~(kTkDlgSaved | kTkDlgOpen));
  // The id was given out by the view that was current at opening, so the same view must be current
  // here.
  MnDetachDialog(MnCurrentView(), int16_t(d->cell_or_id));
}

int TkReopenDialog(TkDialog* d, int x, int y) {
  TkCloseDialog(d);
  return TkOpenDialog(d, x, y);
}

int TkDragDialog(TkDialog* d) {
  // The frame is taken before closing, because closing moves the dialog to the origin. The outline
  // is then dragged over the restored background and leaves the new position in f.
  GfxRect f = Frame(d);
  GfxRect area = Area();
  TkCloseDialog(d);
  TkDragOutline(&f, area);
  return TkOpenDialog(d, f.x1, f.y1);
}

void TkResaveDialog(TkDialog* d) {
  if (!(d->flags & kTkDlgOpen) || !(d->flags & kTkDlgSaved) || (d->flags & kResaved)) return;
  int first = d->save & 0xFF;
  if (d->save < 0) return;
  // The second save takes the picture of the dialog before the background is painted over it. If
  // it fails, the dialog stays visible and unchanged.
  int16_t second = MnSaveArea(Frame(d));
  if (second < 0) return;
  MnRedrawArea(S(first), 0, 0);
  // Handles 3 and 5 pack into 0x0503. A second handle above 127 makes the word negative, so
  // readers must mask each byte.
  d->save = S(first | (second << 8));
  d->flags |= kResaved;
}

void TkDropDialogSave(TkDialog* d) {
  // Without an earlier TkResaveDialog there is no second save: nothing.
  if (!(d->flags & kTkDlgOpen) || !(d->flags & kResaved)) return;
  MnRestoreArea(S((d->save >> 8) & 0xFF), 0, 0);
  d->save = S(d->save & 0xFF);
  d->flags = uint16_t(d->flags & ~kResaved);
}

void TkDrawDialog(TkDialog* d) {
  if (d->scheme != kTkHidden) TkDrawBox(d->rect, d->text, d->scheme, 0);
  // Runs between the dialog's box and its items, so whatever it paints lies under the items.
  // During an open the dialog does not yet carry its open flag.
  if (g_frame_callback) g_frame_callback(d);
  for (int i = 0; d->items && i < d->item_count; ++i) {
    TkItem* it = &d->items[i];
    if (it->scheme == kTkHidden) continue;
    if (it->flags & kTkHasTypeData) TkDrawItem(it);
    else TkDrawPlainItem(it);
  }
  // Set only now, because drawing the items changes the pen and background colours.
  GfxSetPen(TkSchemePen(d->scheme));
  GfxSetBack(TkSchemeFill(d->scheme));
  GfxProtectRect(d->rect);
  for (int i = 0; d->lines && i < d->line_count; ++i) {
    if (!d->lines[i].text) continue;
    GfxMoveTo(d->lines[i].x, d->lines[i].y);
    GfxDrawString(d->lines[i].text);
  }
  for (int i = 0; d->segments && i < d->segment_count; ++i) {
    GfxMoveTo(d->segments[i].x1, d->segments[i].y1);
    GfxLineTo(d->segments[i].x2, d->segments[i].y2);
  }
  GfxProtectEnd();
}

void TkGreyItem(TkItem* it) {
  GfxSetPen(0);
  GfxSetBack(TkSchemeFill(it->scheme));
  GfxProtectRect(it->rect);
  GfxSetRop(kGfxOr);
  GfxFillRect(it->rect, kGfxPatternStipple);
  // Raster operation and pen pattern outlive this call, so both are put back for the drawing that
  // follows.
  GfxSetRop(kGfxReplace);
  GfxSetPenPattern(kGfxPatternSolid);
  GfxProtectEnd();
}

void TkDrawPlainItem(TkItem* it) {
  const GfxRect& r = it->rect;
  bool selected = it->flags & kTkSelected;
  GfxProtectRect(r);
  switch (it->draw_kind) {
    case 11:
      TkDrawBox(r, it->text, it->scheme, it->hot_key);
      if (selected) TkDrawMark(r);
      break;
    case 18: TkDrawBox(r, it->text, it->scheme, 0); break;
    case 19:
      TkDrawRoundButton(it, 0);
      if (selected) TkDrawRadioDot(it);
      break;
    case 21:
    case 32:
    case 34: Arrow(it, 0, 0); break;
    case 22: Arrow(it, 0, 1); break;
    case 23:
    case 31:
    case 35: Arrow(it, 1, 0); break;
    case 24: Arrow(it, 1, 1); break;
    case 30: break;
    default: {  // 13 and every other kind: the mark in the square at the left end
      TkDrawBox(r, it->text, it->scheme, it->hot_key);
      if (selected) {
        GfxRect sq = r;
        // The square is as wide as the item is high: an item from (10, 20) to (109, 35) gets its
        // mark between x 10 and 25.
        sq.x2 = S(r.x1 + r.y2 - r.y1);
        TkDrawMark(sq);
      }
      break;
    }
  }
  // Only these two kinds are greyed here, and only when the item is neither active nor
  // display-only. It comes last so that the stipple also covers text and mark.
  if ((it->draw_kind == 11 || it->draw_kind == 13) && !(it->flags & (kTkActive | kTkDisplayOnly))) TkGreyItem(it);
  GfxProtectEnd();
}

void TkDrawItem(TkItem* it) {
  switch (it->type) {
    case kTkTypeIcon: {
      auto* icon = static_cast<const TkIconData*>(it->side);
      if (!icon) break;
      // The anchor follows the placement of scheme 22, not the item's own scheme. Bits 2-3 give
      // the horizontal side and bits 0-1 the vertical: 9 (binary 1001) gives h = 1, v = -1.
      int p = TkSchemePlacement(22);
      int h = (p >> 2 & 3) == 1 ? -1 : (p >> 2 & 3) == 2 ? 1 : 0;
      int v = (p & 3) == 1 ? -1 : (p & 3) == 2 ? 1 : 0;
      TkSetIconAnchor(h, v);
      // The set must be selected before TkIconSize, which takes no set and so measures the current
      // one.
      if (icon->slot != TkCurrentIconSet()) TkSelectIconSet(icon->slot);
      int w = 0, ht = 0;
      TkIconSize(&w, &ht);
      // A side of no extent takes the icon's size, and the item keeps it: x1 = 10 with a width of
      // 32 gives x2 = 41.
      if (it->rect.x2 == it->rect.x1) it->rect.x2 = S(it->rect.x1 + w - 1);
      if (it->rect.y2 == it->rect.y1) it->rect.y2 = S(it->rect.y1 + ht - 1);
      TkDrawIcon(icon->icon, it->rect.x1, it->rect.y1, it->scheme);
      break;
    }
    case kTkTypeTextField: {
      TkDrawBox(it->rect, it->text, it->scheme, it->hot_key);
      auto* f = static_cast<const TkTextFieldData*>(it->side);
      if (f && f->buffer) {
        GfxSetPen(TkSchemePen(it->scheme));
        GfxSetBack(TkSchemeFill(it->scheme));
        // Stops at the field length as well as at a zero, so a full buffer needs no terminator.
        int n = 0;
        while (n < f->length && f->buffer[n]) ++n;
        GfxHideCursor();
        GfxMoveTo(it->rect.x1, it->rect.y2);
        GfxDrawText(f->buffer, 0, n);
        GfxShowCursor();
      }
      break;
    }
    case kTkTypeScrollThumb:
    case kTkTypeSpinField:
    case kTkTypeTextBlock:
    case kTkTypeScrollBar:
      if (g_type_draw) g_type_draw(it);  // the menu system's own items
      break;
    case kTkItemLevelBar: TkDrawLevelBar(it); break;
    case kTkTypeSubDialog:
      TkDrawBox(it->rect, it->text, it->scheme, it->hot_key);
      if (!(it->flags & (kTkActive | kTkDisplayOnly))) TkGreyItem(it);
      break;
    default: TkDrawPlainItem(it); break;
  }
}
