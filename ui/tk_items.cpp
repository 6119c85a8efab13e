// Allocation and set-up of items and dialogs, side records and sub-dialogs.
//
// Invariants:
//   1. An item has flag 0x0800 exactly while its side-record pointer holds
//      a side record of its type (or, for types of size 0, the pointer the
//      owner put there); TkFreeTypeData is the only place that frees one.
//   2. A failed TkSetItemType or TkNewDialog leaves nothing allocated.
#include <cstdlib>
#include <cstring>

#include "platform/dos/dos_faults.h"
#include "ui/tk_dialog.h"
#include "ui/tk_draw.h"
#include "ui/tk_error.h"

namespace {

// A zeroed block of the program's heap, or null (also under the injected
// allocation fault).
void* Zeroed(size_t n) {
  if (DosFaultHit(kDosFaultAlloc)) return nullptr;
  return std::calloc(1, n);
}

// Bytes allocated for a side record: the listed size, with room for the
// host pointer where the record holds one.
size_t HostDataSize(int type) {
  // The default case casts the listed size straight to size_t, so the type must already be known:
  // the -1 of an unknown type would become a huge request. TkSetItemType refuses such types before
  // it calls here.
  switch (type) {
    case kTkTypeTextField: return sizeof(TkTextFieldData);
    case kTkTypeSpinField: return sizeof(TkSpinFieldData) + sizeof(void*);
    case kTkTypeTextBlock: return 8 + sizeof(void*);
    default: return size_t(TkTypeDataSize(type));
  }
}

// A null array or an n of zero or less does nothing, so the setters below need no checks of their
// own.
template <class Fn>
void EachItem(TkItem* items, int n, Fn fn) {
  if (!items) return;
  for (int i = 0; i < n; ++i) fn(items[i]);
}

}  // namespace

// Items come from zeroed memory, not from TkItem's initialisers, so a new item has scheme 0 rather
// than -1.
TkItem* TkNewItems(int16_t n) {
  if (n <= 0) {
    TkSetLastError(kTkErrBadCount);
    return nullptr;
  }
  auto* items = static_cast<TkItem*>(Zeroed(sizeof(TkItem) * size_t(n)));
  if (!items) TkSetLastError(kTkErrNoMemory);
  return items;
}

TkDialog* TkNewEmptyDialog() {
  auto* d = static_cast<TkDialog*>(Zeroed(sizeof(TkDialog)));
  if (!d) TkSetLastError(kTkErrNoMemory);
  return d;
}

TkDialog* TkNewDialog(int16_t n) {
  if (n <= 0) {
    TkSetLastError(kTkErrBadCount);
    return nullptr;
  }
  TkDialog* d = TkNewEmptyDialog();
  if (!d) return nullptr;
  d->items = TkNewItems(n);
  if (!d->items) {
    // Only the dialog block exists here, and TkNewItems has already set the last-error word.
    std::free(d);
    return nullptr;
  }
  d->item_count = n;
  return d;
}

void TkFreeItems(TkItem* items, int16_t n) {
  if (!items) return;
  TkFreeTypeData(items, n);
  std::free(items);
}

// item_count must still be the allocated number, since it bounds the walk that frees the side
// records. Item texts are not freed.
void TkFreeDialog(TkDialog* dialog) {
  if (!dialog) return;
  TkFreeItems(dialog->items, dialog->item_count);
  std::free(dialog);
}

// An argument of -1 leaves its field alone. Flags and navigation are replaced, not merged, so for
// items with side records flags must include 0x0800, as the icon grid does with 0x0803.
void TkInitItems(TkItem* items, int n, int group, int draw_kind, int scheme, int flags, int navigation) {
  EachItem(items, n, [&](TkItem& it) {
    if (group != -1) it.group = int16_t(group);
    if (draw_kind != -1) it.draw_kind = uint8_t(draw_kind);
    if (scheme != -1) it.scheme = int16_t(scheme);
    if (flags != -1) it.flags = uint16_t(flags);
    if (navigation != -1) it.navigation = uint16_t(navigation);
  });
}

void TkSetItemFlags(TkItem* items, int n, uint16_t bits) {
  EachItem(items, n, [&](TkItem& it) { it.flags |= bits; });
}
void TkClearItemFlags(TkItem* items, int n, uint16_t bits) {
  EachItem(items, n, [&](TkItem& it) { it.flags = uint16_t(it.flags & ~bits); });
}
// Replaces the whole word, 0x0800 included: without that bit TkFreeTypeData passes over an item's
// side record.
void TkAssignItemFlags(TkItem* items, int n, uint16_t bits) {
  EachItem(items, n, [&](TkItem& it) { it.flags = bits; });
}
void TkSetItemNav(TkItem* items, int n, uint16_t bits) {
  EachItem(items, n, [&](TkItem& it) { it.navigation |= bits; });
}
void TkClearItemNav(TkItem* items, int n, uint16_t bits) {
  EachItem(items, n, [&](TkItem& it) { it.navigation = uint16_t(it.navigation & ~bits); });
}
void TkAssignItemNav(TkItem* items, int n, uint16_t bits) {
  EachItem(items, n, [&](TkItem& it) { it.navigation = bits; });
}
// Stores -1 too, which TkInitItems would take as "leave unchanged".
void TkAssignItemScheme(TkItem* items, int n, int16_t scheme) {
  EachItem(items, n, [&](TkItem& it) { it.scheme = scheme; });
}

// Only the pointers are stored, so the strings must outlive their use by the items.
void TkSetItemTexts(TkItem* items, const char* const* texts, int n) {
  for (int i = 0; items && texts && i < n; ++i) items[i].text = texts[i];
}

void TkSetItemHotKeys(TkItem* items, const uint16_t* keys, const uint16_t* states, int n) {
  for (int i = 0; items && i < n; ++i) {
    if (keys) items[i].hot_key = keys[i];
    if (states) items[i].hot_state = states[i];
  }
}

// One bit of mask is enough: with mask 3, items with flags 1, 2 and 4 count as 2.
int TkCountFlaggedItems(const TkItem* items, int n, uint16_t mask) {
  int c = 0;
  for (int i = 0; items && i < n; ++i) c += (items[i].flags & mask) != 0;
  return c;
}

int TkCountItemsOfKind(const TkItem* items, int n, int kind) {
  int c = 0;
  for (int i = 0; items && i < n; ++i) c += items[i].draw_kind == kind;
  return c;
}

// A positive size marks a record that the item owns and TkFreeTypeData frees, 0 a pointer that
// stays its owner's, and -1 an unknown type.
int TkTypeDataSize(int type) {
  switch (type) {
    case 1: return 4;
    case 2: return 16;
    case 3: return 16;
    case 4: return 18;
    case 11: return 34;
    case 12: return 8;
    case 14: return 56;
    case 41:
    case 42:
    case 91:
    case 92: return 0;
    default: return -1;
  }
}

int TkSetItemType(TkItem* items, int n, int type) {
  int size = TkTypeDataSize(type);
  if (size < 0 || type == kTkTypeNone) {
    TkSetLastError(kTkErrBadCount);
    return 0;
  }
  // A null array fails without setting the last-error word.
  if (!items) return 0;
  if (size > 0) {
    // All side records first, so that a failure changes no item.
    void** made = static_cast<void**>(std::calloc(size_t(n > 0 ? n : 1), sizeof(void*)));
    if (!made) {
      TkSetLastError(kTkErrTypeMemory);
      return 0;
    }
    for (int i = 0; i < n; ++i) {
      made[i] = Zeroed(HostDataSize(type));
      if (!made[i]) {
        for (int j = 0; j < i; ++j) std::free(made[j]);
        std::free(made);
        TkSetLastError(kTkErrTypeMemory);
        return 0;
      }
    }
    // The old records go only now that every new one exists. The items must still carry their old
    // type here, because TkFreeTypeData uses it to tell owned records from borrowed pointers.
    TkFreeTypeData(items, n);
    for (int i = 0; i < n; ++i) items[i].side = made[i];
    std::free(made);
  } else {
    // No record is made for a type of size 0. An item that had type data also loses its old
    // pointer, so the owner stores its own after this call.
    TkFreeTypeData(items, n);
  }
  for (int i = 0; i < n; ++i) {
    items[i].type = uint8_t(type);
    items[i].flags |= kTkHasTypeData;
  }
  return 1;
}

void TkFreeTypeData(TkItem* items, int n) {
  EachItem(items, n, [](TkItem& it) {
    if ((it.flags & kTkHasTypeData) && TkTypeDataSize(it.type) > 0 && it.side) std::free(it.side);
    if (it.flags & kTkHasTypeData) it.side = nullptr;
    it.flags = uint16_t(it.flags & ~kTkHasTypeData);
  });
}

void TkAttachSubDialog(TkItem* owner, TkDialog* sub) {
  if (!owner) return;
  owner->type = kTkTypeSubDialog;
  owner->side = sub;
  owner->flags |= kTkOwnsSubDialog;
  // The owner's low four navigation bits go into bits 4 to 7 of each sub-item: an owner with 12
  // (0Ch) adds C0h.
  if (sub) TkSetItemNav(sub->items, sub->item_count, uint16_t((owner->navigation & 0x0F) << 4));
}

void TkDetachSubDialog(TkItem* owner, TkDialog* sub) {
  if (!owner) return;
  owner->type = kTkTypeNone;
  owner->side = nullptr;
  owner->flags = uint16_t(owner->flags & ~kTkHasTypeData);
  // Works out the same bits as TkAttachSubDialog, so the owner's navigation must not change in
  // between. The sub-dialog itself is not freed and stays with the caller.
  if (sub) TkClearItemNav(sub->items, sub->item_count, uint16_t((owner->navigation & 0x0F) << 4));
}

void TkToggleItemEnabled(TkItem* item) {
  if (!item) return;
  GfxProtectRect(item->rect);
  if (item->flags & kTkActive) {
    item->flags = uint16_t(item->flags & ~kTkActive);
    // OR lays the stipple over the box while its picture shows through. The pen pattern and raster
    // operation are afterwards set to solid and replace, not to what they were before the call.
    GfxSetRop(kGfxOr);
    GfxSetPenPattern(kGfxPatternStipple);
    GfxPaintRect(item->rect);
    GfxSetPenPattern(kGfxPatternSolid);
    GfxSetRop(kGfxReplace);
  } else {
    item->flags |= kTkActive;
    // The stipple cannot be taken off again by drawing, so enabling redraws the whole box.
    TkDrawBox(item->rect, item->text, item->scheme, item->hot_key);
  }
  GfxProtectEnd();
}
