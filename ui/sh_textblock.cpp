/*
 * Sets up, draws and edits framed blocks of text rows. Set-up gives an item its type, size and
 * flags; the caller then hands over the line array, whose pointer is kept behind the side record,
 * where drawing and editing fetch it. Both check the item first and leave one of another type
 * alone. Editing works directly in the caller's line buffers, so these must stay alive as long as
 * the item uses them.
 */
#include "ui/sh_textblock.h"

#include <algorithm>
#include <cstring>

#include "platform/gfx/gfx.h"
#include "ui/mn_bars.h"
#include "ui/mn_input.h"
#include "ui/mn_startup.h"
#include "ui/mn_textfield.h"
#include "ui/tk_draw.h"
#include "ui/tk_error.h"
#include "ui/tk_loop.h"
#include "ui/tk_scheme.h"

namespace {

constexpr int kBlockScheme = 4;
constexpr int kKeyUp = 72;

ShTextBlockData* Data(const TkItem* it) {
  if (!it || it->type != kTkTypeTextBlock || !(it->flags & kTkHasTypeData) || !it->side) return nullptr;
  return static_cast<ShTextBlockData*>(it->side);
}

}  // namespace

// An item that is already a text block keeps its side record, and with it the line pointer, when
// it is set up again.
int ShTkInitTextBlock(TkItem* it, int rows, int columns) {
  if (!Data(it) && !TkSetItemType(it, 1, kTkTypeTextBlock)) {
    TkSetLastError(kMnErrTypeMemory);
    return kMnErrTypeMemory;
  }
  ShTextBlockData& d = *Data(it);
  d.rows = int16_t(std::max(0, rows));
  d.columns = int16_t(std::max(1, columns));
  int cw = MnScreenState().cw, ch = MnScreenState().ch;
  // The 3 extra pixels make room for the text's offset of 2: 20 columns of 8 pixels put x2 at x1 +
  // 163.
  GfxRect content{it->rect.x1, it->rect.y1, int16_t(it->rect.x1 + d.columns * cw + 3),
                  int16_t(it->rect.y1 + d.rows * ch + 3)};
  GfxRect outer;
  TkFrameRect(content, &outer, kBlockScheme);
  TkContentRect(outer, &it->rect, kBlockScheme);
  it->scheme = kBlockScheme;
  it->draw_kind = 51;
  // Active, highlight and has-type-data; without the last bit Data would reject the item from here
  // on.
  it->flags = 0x803;
  return 1;
}

void ShTkSetTextBlockLines(TkItem* it, char** lines) {
  if (Data(it)) std::memcpy(static_cast<uint8_t*>(it->side) + sizeof(ShTextBlockData), &lines, sizeof lines);
}

char** ShTkTextBlockLines(const TkItem* it) {
  if (!Data(it)) return nullptr;
  char** lines;
  std::memcpy(&lines, static_cast<const uint8_t*>(it->side) + sizeof(ShTextBlockData), sizeof lines);
  return lines;
}

int ShTkDrawTextBlock(TkItem* it) {
  ShTextBlockData* d = Data(it);
  if (!d) return 0;
  TkDrawBox(it->rect, it->text, it->scheme, it->hot_key);
  char** lines = ShTkTextBlockLines(it);
  if (!lines) return 0;
  int ch = MnScreenState().ch;
  GfxSetPen(TkSchemePen(it->scheme));
  GfxSetBack(TkSchemeFill(it->scheme));
  GfxProtectRect(it->rect);
  for (int i = 0; i < d->rows; ++i) {
    GfxMoveTo(it->rect.x1 + 2, it->rect.y1 + 2 + (i + 1) * ch);
    GfxDrawText(lines[i], 0, int(strnlen(lines[i], size_t(d->columns))));
  }
  GfxProtectEnd();
  return d->rows;
}

void ShTkEditTextBlock(TkItem* it) {
  ShTextBlockData* d = Data(it);
  char** lines = ShTkTextBlockLines(it);
  if (!d || !lines || d->rows <= 0) return;
  uint16_t options = TkGetLoopOptions();
  // Arrow keys must end the field so that the loop below can change rows; the caller's options
  // return at the end.
  TkSetLoopOptions(uint16_t(options | kTkArrowsLeaveField));
  int ch = MnScreenState().ch, row = 0;
  while (row < d->rows) {
    int16_t r = MnEditTextField(it->rect.x1 + 2, it->rect.y1 + 1 + (row + 1) * ch, lines[row], d->columns, it->scheme);
    const MnEvent e = *MnLastEvent();
    if (e.type == kMnEventMouse && (e.code == kMnPress || e.code == kMnDoubleClick)) {
      // With 3 rows of 16 pixels, a click 50 below the top gives 50 / 16 = 3, held to row 2. A
      // click outside edits the same row again unless the caller's own options end the loop.
      const int16_t* p = MnMousePoint(0);
      if (GfxPointInRect(p[0], p[1], it->rect))
        row = std::min<int>((p[1] - it->rect.y1) / ch, d->rows - 1);
      else if (options & kTkClickOutsideEnds)
        break;
    } else if (e.type == kMnEventKey && e.code == kMnKeyArrow) {
      // Up from row 0 wraps to the last row; another arrow steps down, and stepping past the last
      // row ends the editing.
      row = e.value == kKeyUp ? (row == 0 ? d->rows - 1 : row - 1) : row + 1;
    } else if (r == 1) {
      ++row;
    } else {
      break;
    }
  }
  TkSetLoopOptions(options);
}
