// Drawing icons of the current set and their cells.
#include "ui/mn_startup.h"
#include "ui/tk_draw.h"
#include "ui/tk_iconset.h"

namespace {

// The given point is the anchor, not the corner: a width of 32 with offset 16 at x = 100 covers 84
// to 115.
GfxRect Cell(int x, int y) {
  int w, h, ox, oy;
  TkIconSize(&w, &h);
  TkGetIconOffset(&ox, &oy);
  int16_t x1 = int16_t(x - ox), y1 = int16_t(y - oy);
  return GfxRect{x1, y1, int16_t(x1 + w - 1), int16_t(y1 + h - 1)};
}

}  // namespace

void TkDrawIcon(int k, int x, int y, int scheme) {
  GfxRect cell = Cell(x, y);
  bool border = scheme >= 0;
  if (border) {
    // The border lies outside the cell, so the protected area is widened by 10 and serves the
    // image too.
    GfxProtectRect(TkInset(cell, -10, -10));
    TkDrawBorder(cell, scheme);
  }
  if (TkCurrentIconSet() >= 0) {
    if (!border) GfxProtectRect(cell);
    // Icons count from 1; an index out of range gives null and draws no image.
    if (const uint8_t* img = TkIconImagePtr(k)) GfxImageWrite(img, cell.x1, cell.y1);
    if (!border) GfxProtectEnd();
  }
  if (border) GfxProtectEnd();
}

void TkInvertIconCell(int x, int y) { TkInvertRectSafe(Cell(x, y), 2); }

void TkFillIconCell(int x, int y, int colour) {
  GfxRect cell = Cell(x, y);
  GfxProtectRect(cell);
  GfxSetPen(MnScreenState().map[colour & 15]);
  GfxFillRect(cell, kGfxPatternSolid);
  GfxProtectEnd();
}
