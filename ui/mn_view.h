// Views: the menu system's windows. View 0 covers the screen and carries
// the program's title and main menu bar; views 1-7 are pop-up windows.
// Each view owns a kit port, a frame with an optional title bar and menu
// bar, an inner area, a text area with a text cursor, colours, and the
// list of dialogs opened in it. Dialogs are always opened into the current
// view.
#pragma once
#include <cstdint>

#include "platform/gfx/gfx.h"
#include "ui/tk_dialog.h"

struct MnDialogNode {
  int16_t id;
  MnDialogNode* next;
  TkDialog* dialog;
};

constexpr int kMnViews = 8;
constexpr uint16_t kMnViewVisible = 0x0001, kMnViewSaved = 0x0002;
constexpr uint16_t kMnStyleTitle = 0x10, kMnStyleMenu = 0x20;
constexpr uint8_t kMnNoBorder = 255;

struct MnView {
  int16_t id;  // 0-7; -1 free
  int16_t save;
  uint16_t flags;  // bit 0 visible, bit 1 saved, bit 7 + i covered by view i
  uint16_t style;
  char* title;
  GfxPort* port;
  GfxBitmap* port_bitmap;
  GfxRect outer, title_bar, menu_bar, inner, text_area;
  MnDialogNode* dialogs;
  int16_t dialog_count;
  int16_t next_node_id;
  int16_t width, height;
  int16_t min_width, min_height;
  int16_t shown_x, shown_y;
  int16_t cursor_x, cursor_y;
  uint8_t x_offset, y_offset;
  uint8_t border;  // 0-15; 255 none
  uint8_t shadow;  // 0-15
  uint16_t stacking;
  uint8_t title_pen, title_back;
  uint8_t body_pen, body_back;
};

// Empties the view table (start-up and shut-down): every record free, no
// current view, the main view not begun.
void MnResetViews();
// Destroys every view and empties the table.
void MnDestroyAllViews();
// View 0 over the whole screen with the title and menu bar, shown at (0, 0)
// with saving under windows off meanwhile: what showing returns (0 when it
// cannot be created).
int16_t MnOpenMainView(const char* title, TkDialog* menu);

int16_t MnCreateView(const char* title, TkDialog* menu, int width, int height);
void MnDestroyView(int id);
int16_t MnViewSlotAlloc();
void MnViewSlotFree(int id);

int MnShowView(int id, int x, int y);
int MnHideView(int id, int mark);
int MnSelectView(int id, int mark);
int16_t MnCurrentView();
void MnBringToFront(int id);

MnView* MnViewRecord(int n);
// Rectangle n (0 outer, 1 title bar, 2 menu bar, 3 inner, 4 text area).
GfxRect* MnViewRect(int id, int n);
GfxPort* MnViewPort(int id);
GfxBitmap* MnViewPortBitmap(int id);
void MnUseViewPort(int id);
void MnViewPos(int id, int16_t* x, int16_t* y);
void MnViewSize(int id, int16_t* w, int16_t* h);
void MnSetViewMinSize(int id, int w, int h);
void MnTextAreaOrigin(int id, int16_t* x, int16_t* y);
void MnTextAreaCentre(int id, int16_t* x, int16_t* y);
void MnGetTextCursor(int id, int16_t* x, int16_t* y);
void MnSetTextCursor(int id, int x, int y);
void MnMoveTextCursor(int id, int dx, int dy);
void MnSetTextArea(int id, const GfxRect& r);
void MnGetViewColors(int id, int* pen, int* back);
void MnSetViewColors(int id, int pen, int back);
void MnGetTitleColors(int id, int* pen, int* back);
void MnSetTitleColors(int id, int pen, int back);
int MnSetBorderWidth(int w);
int MnGetBorderWidth();
int MnSetShadowDepth(int d);
int MnGetShadowDepth();
void MnSetActiveFrames(int flag);

int MnPointInView(const int16_t* point, int id);
int MnViewCovered(int id);
int16_t MnTopView();
int16_t MnViewAtPoint(const int16_t* point);
int MnVisibleViewCount();

int16_t MnAttachDialog(int id, TkDialog* dialog);
void MnDetachDialog(int id, int node_id);
int MnFreeViewList(int id);
void MnRedrawViewDialogs();

void MnLayoutViewFrame(MnView* view);
void MnAlignTextArea(MnView* view);
void MnDrawViewFrame(MnView* view);
void MnDrawMenuBar(int id);
void MnActivateFrame(int id);
void MnDeactivateFrame(int id);
void MnUpdateOverlaps(int id);
