/*
 * Supplies the two functions the item loops call for the menu system's own item types, one to act
 * on an item and one to draw it. Both switch on the item's type and pass the work to the field,
 * bar or text block code. A nonzero return from the action comes only from an Enter that ended a
 * field. Text blocks do nothing unless the shell's version was installed.
 */
#include "ui/mn_item_types.h"

#include "ui/mn_bars.h"
#include "ui/mn_input.h"
#include "ui/mn_textfield.h"
#include "ui/sh_textblock.h"
#include "ui/tk_dialog.h"
#include "ui/tk_loop.h"

namespace {

bool g_shell_blocks = false;

bool On(const int16_t* p, const GfxRect& r) { return GfxPointInRect(p[0], p[1], r); }

// After a field: a mouse press that ended it is handed back to the loop;
// an Enter ends the dialog under loop option bit 3.
int AfterField(int16_t result) {
  // Copied, so the values hold while MnPostEvent fills a ring slot.
  const MnEvent e = *MnLastEvent();
  if (e.type == kMnEventMouse && (e.code == kMnPress || e.code == kMnDoubleClick)) {
    MnPostEvent(e.type, e.code, e.value, e.state);
    return 0;
  }
  bool enter = e.type == kMnEventKey && e.code == kMnKeyControl && e.value == 13;
  return result == 1 && enter && (TkGetLoopOptions() & kTkEnterEndsField) ? 1 : 0;
}

int Action(TkItem* items, int index, int) {
  TkItem* it = &items[index];
  const int16_t* p = MnMousePoint(0);
  switch (it->type) {
    case kTkTypeTextField: {
      if (!(it->flags & kTkEditOnEntry)) return 0;
      auto* d = static_cast<TkTextFieldData*>(it->side);
      return AfterField(MnEditTextField(it->rect.x1, it->rect.y2, d->buffer, d->length, it->scheme));
    }
    case kTkTypeScrollThumb: MnDragScrollThumb(it); return 0;
    case kTkItemLevelBar: MnClickBar(it); return 0;
    case kTkTypeSpinField: {
      MnSpinFieldData* d = MnSpinData(it);
      // A press on the first part steps by -1, on the second by 1, and elsewhere by 0.
      MnStepSpinField(it, On(p, d->first) ? -1 : On(p, d->second) ? 1 : 0);
      return 0;
    }
    case kTkTypeTextBlock:
      if (!g_shell_blocks) return 0;
      ShTkEditTextBlock(it);
      // The fixed 1 stands in for a field result, so the last event and the loop option decide
      // alone.
      return AfterField(1);
    case kTkTypeScrollBar:
      // Only a point on part 0 starts a drag; the other parts are ignored here.
      if (On(p, static_cast<TkScrollBarData*>(it->side)->part[0])) MnDragScrollItem(it);
      return 0;
    default: return 0;
  }
}

void Draw(TkItem* it) {
  switch (it->type) {
    case kTkTypeScrollThumb: MnDrawScrollThumb(it); break;
    case kTkTypeSpinField: MnDrawSpinField(it); break;
    case kTkTypeTextBlock:
      if (g_shell_blocks) ShTkDrawTextBlock(it);
      break;
    case kTkTypeScrollBar: MnDrawScrollItem(it); break;
    default: break;
  }
}

}  // namespace

// The last call decides for the whole program, since the flag and both hooks are global.
void MnInstallItemTypes(bool shell_text_blocks) {
  g_shell_blocks = shell_text_blocks;
  TkSetTypeAction(Action);
  TkSetTypeDraw(Draw);
}

bool MnShellTextBlocks() { return g_shell_blocks; }
