// The item and dialog model: every menu bar, pull-down, icon grid, button
// row, message box, choice box and field box is a TkDialog that owns an
// array of TkItem records (ui/tk_item.h). This header holds the dialog
// record, the side records the item types hang on items, the allocation and
// set-up calls, the text measuring calls, the geometry that moves, scales
// and anchors a dialog, the six layouts, and the open, draw and close calls.
//
// Records live in the program's own memory (they are private tables, never
// stored in the arena or a file), so their pointers are host pointers. The
// field order and the widths of every non-pointer field are those of the
// 36-byte item and 42-byte dialog records with 4-byte far pointers; the
// offsets of the fixed part are checked below.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/gfx/gfx.h"
#include "ui/tk_item.h"

// Item flags.
constexpr uint16_t kTkActive = 0x0001;
constexpr uint16_t kTkHighlight = 0x0002;
constexpr uint16_t kTkToggle = 0x0004;
constexpr uint16_t kTkDisplayOnly = 0x0008;
constexpr uint16_t kTkExclusive = 0x0010;
constexpr uint16_t kTkCallOnActivate = 0x0020;
constexpr uint16_t kTkEndsLoop = 0x0040;
constexpr uint16_t kTkEditOnEntry = 0x0080;
constexpr uint16_t kTkLaidOut = 0x0100;
constexpr uint16_t kTkHasTypeData = 0x0800;
constexpr uint16_t kTkSelected = 0x1000;
constexpr uint16_t kTkOwnsSubDialog = 0x2000;

// Hot-key state bits: Enter or Space chooses the item.
constexpr uint16_t kTkHotEnter = 0x4000;
constexpr uint16_t kTkHotSpace = 0x2000;

// Item types (TkItemType).
constexpr uint8_t kTkTypeNone = 0, kTkTypeIcon = 1, kTkTypeTextField = 2, kTkTypeScrollThumb = 3,
                  kTkTypeSpinField = 11, kTkTypeTextBlock = 12, kTkTypeScrollBar = 14,
                  kTkTypeNested = 91, kTkTypeSubDialog = 92;

// The scheme that hides an item or takes a dialog's frame away.
constexpr int16_t kTkHidden = -11;

// Dialog flags.
constexpr uint16_t kTkDlgLaidOut = 0x0100;
constexpr uint16_t kTkDlgSaved = 0x0200;
constexpr uint16_t kTkDlgOpen = 0x0400;
constexpr uint16_t kTkDlgScale = 0x8000;

// Dialog kinds (TkDialogKind).
constexpr int16_t kTkMenuBar = 11, kTkPullDown = 12, kTkIconGrid = 21, kTkButtonGrid = 31,
                  kTkMessageBox = 41, kTkChoiceBox = 51, kTkExclusiveChoiceBox = 52, kTkFieldBox = 61;

// Error codes of the model.
constexpr uint16_t kTkErrCountMismatch = 0x403;
constexpr uint16_t kTkErrMenuType = 0x411;
constexpr uint16_t kTkErrNotLaidOut = 0x412;
constexpr uint16_t kTkErrNoIconSet = 0x413;
constexpr uint16_t kTkErrAlreadyOpen = 0x415;
constexpr uint16_t kTkErrTypeMemory = 0x501;

static_assert(offsetof(TkItem, group) == 0 && offsetof(TkItem, draw_kind) == 2 && offsetof(TkItem, type) == 3 &&
              offsetof(TkItem, help_topic) == 4 && offsetof(TkItem, scheme) == 6 && offsetof(TkItem, flags) == 8 &&
              offsetof(TkItem, navigation) == 10 && offsetof(TkItem, hot_key) == 12 &&
              offsetof(TkItem, hot_state) == 14 && offsetof(TkItem, text) == 16);

// A text line of a dialog: drawn with the pen at (x, y).
struct TkTextLine {
  int16_t x, y;
  const char* text;
};

// A line segment of a dialog.
struct TkSegment {
  int16_t x1, y1, x2, y2;
};
static_assert(sizeof(TkSegment) == 8);

// OFFSET SIZE DESCRIPTION (in the 42-byte form: pointers of 4 bytes)
//   0    2   kind (TkDialogKind), set by the layouts
//   2    2   cell or id: before the first open of a dialog in design cells
//            low byte design cell width, high byte height; once open the
//            node id of the dialog in its view's list
//   4    2   reserved
//   6    2   scheme of the frame and title; -11 no frame
//   8    2   flags
//  10    2   save handle of the background; -1 none (high byte: the second
//            save of TkResaveDialog)
//  12    4   title, lines separated by newline
//  16    8   content rectangle
//  24    2   item count
//  26    4   items
//  30    2   text-line count
//  32    4   text lines
//  36    2   segment count
//  38    4   segments
struct TkDialog {
  int16_t kind;
  uint16_t cell_or_id;
  uint16_t reserved;
  int16_t scheme;
  uint16_t flags;
  int16_t save;
  const char* text;
  GfxRect rect;
  int16_t item_count;
  TkItem* items;
  int16_t line_count;
  TkTextLine* lines;
  int16_t segment_count;
  TkSegment* segments;
};
static_assert(offsetof(TkDialog, kind) == 0 && offsetof(TkDialog, cell_or_id) == 2 &&
              offsetof(TkDialog, reserved) == 4 && offsetof(TkDialog, scheme) == 6 &&
              offsetof(TkDialog, flags) == 8 && offsetof(TkDialog, save) == 10);

// Side records (flag 0x0800).
struct TkIconData {  // type 1
  int16_t slot;      // icon-set slot
  int16_t icon;      // icon number from 1
};
static_assert(sizeof(TkIconData) == 4);

struct TkTextFieldData {  // type 2 (the text fields own the ten bytes)
  int16_t length;         // maximum length in characters
  uint8_t work[10];
  char* buffer;           // the caller's text buffer
};

struct TkScrollThumbData {  // type 3
  int16_t orientation;      // 2 vertical
  int16_t position[3];
  GfxRect thumb;
};
static_assert(sizeof(TkScrollThumbData) == 16);

struct TkSpinFieldData {  // type 11: value box, decrement and increment arrows first
  GfxRect box, decrement, increment;
  uint8_t rest[10];
};
static_assert(sizeof(TkSpinFieldData) == 34);

struct TkScrollBarData {  // type 14
  int16_t orientation;
  int16_t position[3];
  GfxRect part[6];  // part rectangles 1-6
};
static_assert(sizeof(TkScrollBarData) == 56);

// Iterator over the fields of a text.
struct TkFieldIter {
  const char* next;   // the position after the current field
  const char* start;  // the start of the current field
  int16_t length;
  int16_t separator;
};

// --- Allocation -----------------------------------------------------------
// Blocks come from the program's heap; the DOS allocation fault of the
// platform's fault injection applies to them.
TkDialog* TkNewDialog(int16_t n);
TkDialog* TkNewEmptyDialog();
TkItem* TkNewItems(int16_t n);
void TkFreeDialog(TkDialog* dialog);
void TkFreeItems(TkItem* items, int16_t n);

// --- Item set-up ----------------------------------------------------------
void TkInitItems(TkItem* items, int n, int group, int draw_kind, int scheme, int flags, int navigation);
void TkSetItemFlags(TkItem* items, int n, uint16_t bits);
void TkClearItemFlags(TkItem* items, int n, uint16_t bits);
void TkAssignItemFlags(TkItem* items, int n, uint16_t bits);
void TkSetItemNav(TkItem* items, int n, uint16_t bits);
void TkClearItemNav(TkItem* items, int n, uint16_t bits);
void TkAssignItemNav(TkItem* items, int n, uint16_t bits);
void TkAssignItemScheme(TkItem* items, int n, int16_t scheme);
void TkSetItemTexts(TkItem* items, const char* const* texts, int n);
void TkSetItemHotKeys(TkItem* items, const uint16_t* keys, const uint16_t* states, int n);
int TkCountFlaggedItems(const TkItem* items, int n, uint16_t mask);
int TkCountItemsOfKind(const TkItem* items, int n, int kind);
// The side-record size of a type; 0 for types without one, -1 for a type
// not in the table.
int TkTypeDataSize(int type);
// 1, or 0 with 0x703 (type not in the table, nothing changed) or 0x501 (no
// memory: what was allocated is freed again). Side records are zeroed.
int TkSetItemType(TkItem* items, int n, int type);
void TkFreeTypeData(TkItem* items, int n);
void TkAttachSubDialog(TkItem* owner, TkDialog* sub);
void TkDetachSubDialog(TkItem* owner, TkDialog* sub);
void TkToggleItemEnabled(TkItem* item);

// --- Text measuring (TkCountFields is in ui/tk_draw.h) ----------------------
int TkLongestField(const char* text, char separator);
int TkFieldOffset(const char* text, char separator, int n);
const char* TkFieldPtr(const char* text, char separator, int n);
int TkFieldLength(const char* text, char separator, int n);
int TkFirstField(const char* text, char separator, TkFieldIter* it);
int TkNextField(TkFieldIter* it);
int TkWidestItemText(const TkItem* items, int n);
int TkSumItemTextWidths(const TkItem* items, int n);
int TkTallestItemText(const TkItem* items, int n);
int TkSumItemTextHeights(const TkItem* items, int n);
int TkWidestTextLine(const TkTextLine* lines, int n);
int16_t TkMaxOf(const int16_t* words, int n);

// --- Geometry (TkFrameRect is in ui/tk_draw.h) ------------------------------
void TkContentRect(const GfxRect& outer, GfxRect* out, int scheme);
int TkDialogFrameWidth(const TkDialog* dialog);
int TkDialogFrameHeight(const TkDialog* dialog);
void TkDialogFrameOrigin(const TkDialog* dialog, int16_t* x, int16_t* y);
void TkItemFrameOrigin(const TkItem* item, int16_t* x, int16_t* y);
void TkSetDialogAnchor(int h, int v);
void TkGetDialogAnchor(int* h, int* v);
int TkGetDialogAnchorH();
int TkGetDialogAnchorV();
void TkOffsetItems(TkItem* items, int n, int dx, int dy);
void TkOffsetDialog(TkDialog* dialog, int dx, int dy);
void TkMoveDialogTo(TkDialog* dialog, int x, int y);
void TkScaleDialog(TkDialog* dialog, int x_mul, int x_div, int y_mul, int y_div);
void TkScaleDialogOnce(TkDialog* dialog);

// --- Layouts --------------------------------------------------------------
int TkLayoutMenu(TkDialog* dialog, int type);
int TkLayoutIconGrid(TkDialog* dialog, int slot, const int16_t* icons, int columns, int rows);
int TkLayoutButtonGrid(TkDialog* dialog, int columns, int rows);
int TkLayoutMessageBox(TkDialog* dialog, int width, int height);
int TkLayoutChoiceBox(TkDialog* dialog, int choices, int buttons, int exclusive, int width, int height);
int TkLayoutFieldBox(TkDialog* dialog, int fields, int buttons, char* const* buffers, const int16_t* lengths,
                     int width, int height);
void TkSizeMenuBar(GfxRect* out, const TkItem* items, int n);
void TkSizePullDown(GfxRect* out, const TkItem* items, int n);
void TkPlaceMenuBarItems(const GfxRect& r, TkItem* items, int n);
void TkPlacePullDownItems(const GfxRect& r, TkItem* items, int n);

// --- Open, draw and close -------------------------------------------------
// Placement codes of TkOpenDialog (for x and y separately).
constexpr int kTkCentreInView = -1, kTkAtLastDialog = -2, kTkCentreOnLast = -3;
int TkOpenDialog(TkDialog* dialog, int x, int y);
void TkCloseDialog(TkDialog* dialog);
int TkReopenDialog(TkDialog* dialog, int x, int y);
int TkDragDialog(TkDialog* dialog);
void TkResaveDialog(TkDialog* dialog);
void TkDropDialogSave(TkDialog* dialog);
void TkDrawDialog(TkDialog* dialog);
void TkDrawItem(TkItem* item);
void TkDrawPlainItem(TkItem* item);
void TkGreyItem(TkItem* item);
// Drawing of the menu system's own item types (scroll thumbs, spin fields,
// text blocks, scroll bars), installed by their part.
using TkTypeDraw = void (*)(TkItem* item);
void TkSetTypeDraw(TkTypeDraw fn);
using TkFrameCallback = void (*)(TkDialog* dialog);
void TkSetFrameCallback(TkFrameCallback fn);
void TkClearFrameCallback();
// The content rectangle of the dialog opened last.
const GfxRect& TkLastDialogRect();
