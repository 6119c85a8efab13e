// The item loops: TkRunItems serves menus, button rows, icon grids and
// message boxes (it returns the chosen item); TkRunDialogItems serves
// dialogs whose items act in place (it runs until an activation ends it).
// Both take one event at a time from the menu system's ring; the keyboard
// focus is the pointer itself.
#pragma once
#include <cstdint>

#include "platform/gfx/gfx.h"
#include "ui/mn_input.h"
#include "ui/tk_dialog.h"

// Loop options (TkLoopOptions).
constexpr uint16_t kTkEscEnds = 1, kTkClickOutsideEnds = 2, kTkUnmatchedKeyEnds = 4, kTkEnterEndsField = 8,
                   kTkArrowsLeaveField = 0x10;
constexpr uint16_t kTkDefaultLoopOptions = 3;

// Loop-callback results.
constexpr int16_t kTkCbDone = -6, kTkCbCancel = -7, kTkCbSkip = -8, kTkCbDefault = -9;

using TkLoopCallback = int16_t (*)(TkItem* item);
using TkIdleCallback = void (*)(int16_t x, int16_t y);
using TkSubDialogPlacer = void (*)(TkDialog* sub, int16_t* x, int16_t* y);
using TkDragCallback = void (*)(int16_t x, int16_t y);

int16_t TkRunItems(TkItem* items, int n, int keep_highlight = 0);
int16_t TkRunDialogItems(TkItem* items, int n, int keep_highlight = 0);
int16_t TkOpenSubMenu(TkDialog* sub, TkItem* owner);
int16_t TkOpenSubDialog(TkDialog* sub, TkItem* owner);
int TkActivateItem(TkItem* items, int index, int n, const GfxRect* highlight);
int16_t TkMoveFocus(TkItem* items, int n, int i, uint16_t key);
int16_t TkFindItemAt(const TkItem* items, int n, const int16_t* point);
int16_t TkFindItemByKey(const TkItem* items, int n, const MnEvent* event);
const GfxRect* TkItemHitRect(const TkItem* item);
int TkItemHitPart(const TkItem* item);
void TkToggleItem(TkItem* items, int n, int index);
// Moves the pointer onto an item.
void TkPointAtItem(const TkItem* item);

int16_t TkPrevActiveItem(const TkItem* items, int n, int i);
int16_t TkNextActiveItem(const TkItem* items, int n, int i);
int16_t TkItemAbove(const TkItem* items, int n, int i);
int16_t TkItemBelow(const TkItem* items, int n, int i);
int16_t TkItemLeft(const TkItem* items, int n, int i);
int16_t TkItemRight(const TkItem* items, int n, int i);
int16_t TkPrevInGroup(const TkItem* items, int n, int i);
int16_t TkNextInGroup(const TkItem* items, int n, int i);

uint16_t TkGetLoopOptions();
void TkSetLoopOptions(uint16_t options);
uint16_t TkGetChoiceShift();
void TkSetChoiceShift(uint16_t shift);
void TkSetLoopCallback(TkLoopCallback fn);
TkLoopCallback TkGetLoopCallback();
void TkClearLoopCallback();
void TkSetIdleCallback(TkIdleCallback fn);
TkIdleCallback TkGetIdleCallback();
void TkClearIdleCallback();
void TkSetSubDialogPlacer(TkSubDialogPlacer fn);
TkSubDialogPlacer TkGetSubDialogPlacer();
void TkClearSubDialogPlacer();
void TkSetDragCallback(TkDragCallback fn);
void TkClearDragCallback();
TkDragCallback TkGetDragCallback();
int16_t TkGetItemHelp(const TkItem* item);
void TkSetItemHelp(TkItem* item, int16_t topic);
int16_t TkGetItemHelp2(const TkItem* item);
void TkSetItemHelp2(TkItem* item, int16_t topic);

// The type actions of items with a side record (text fields, scroll thumbs
// and bars, level bars, spin fields, text blocks) belong to the menu
// system's item parts, which install them here: the action runs with the
// item's highlight removed and returns non-zero when it ends the dialog
// loop (an Enter that finished a field under option bit 3).
using TkTypeAction = int (*)(TkItem* items, int index, int n);
void TkSetTypeAction(TkTypeAction fn);

int TkWaitClickInRect(const GfxRect& rect, int16_t* point);
void TkDragOutline(GfxRect* rect, const GfxRect& limit);
int EdMouseInRect(const GfxRect& rect);
