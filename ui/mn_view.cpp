// Views and menu bars.
//
// Definitions:
//   record   one of 8 MnView records; id -1 is free.
//   shown    the visible bit is set: the view's frame is on the screen and
//            its outer rectangle holds its screen position.
//   covered  bit 7 + i of a view's flags: view i (1-7), shown later, lies
//            over it.
//
// Invariants:
//   1. A record is used (id >= 0) only after MnCreateView succeeded; a
//      creation that fails leaves the record free and nothing allocated.
//   2. View 0 uses the kit's screen port and is never hidden; views 1-7
//      own a port whose origin is their shown position.
//   3. The current view is -1 or a shown view, and its port is the kit's
//      current port between calls.
//   4. The first node of a view made with a menu bar is that bar's dialog.
//
// Transitions: free --MnCreateView--> hidden --MnShowView--> shown
// --MnHideView--> hidden --MnDestroyView--> free.
#include "ui/mn_view.h"

#include <cstdlib>
#include <cstring>

#include "platform/dos/dos_faults.h"
#include "ui/mn_save.h"
#include "ui/mn_startup.h"
#include "ui/tk_draw.h"
#include "ui/tk_error.h"
#include "ui/tk_scheme.h"

namespace {

// MnViewRecord and MnViewRect hand out pointers into this table; the addresses stay valid, but the
// contents are reset when a view is destroyed.
MnView g_views[kMnViews];
struct ViewTableInit {
  ViewTableInit() { MnResetViews(); }
} g_view_table_init;  // every record free before MnStartup empties the table
int16_t g_current = -1;
// -2 means no main view, and MnCreateView refuses; -1 means MnOpenMainView is creating it, so the
// next id is 0; 0 means it exists and new views get ids 1 to 7.
int16_t g_main_state = -2;
// Grows by one with each show, so the larger value belongs to the view shown later and lies on
// top.
uint16_t g_stacking = 0;
// Border and shadow are copied into a view when it is created; changing them later leaves existing
// views as they are.
uint8_t g_border = 1;
uint8_t g_shadow = 0;
int g_active_frames = 1;

int16_t S(int v) { return int16_t(v); }
GfxRect R(int x1, int y1, int x2, int y2) { return GfxRect{S(x1), S(y1), S(x2), S(y2)}; }

// The common guard: null for an id out of range or a free record. The functions built on it then
// do nothing and leave output arguments untouched.
MnView* Used(int id) {
  if (id < 0 || id >= kMnViews || g_views[id].id < 0) return nullptr;
  return &g_views[id];
}

// Memory comes back zeroed, so a new dialog node starts with a null next pointer.
void* Alloc(size_t n) {
  if (DosFaultHit(kDosFaultAlloc)) return nullptr;
  return std::calloc(1, n);
}

// Frees the list nodes but not the dialogs they point to, which stay with whoever attached them.
void FreeRecord(MnView& v) {
  std::free(v.title);
  // View 0 borrowed the kit's screen port, so only the ports of views 1 to 7 are freed.
  if (v.id > 0 && v.port) GfxPortFree(v.port);
  for (MnDialogNode* n = v.dialogs; n;) {
    MnDialogNode* next = n->next;
    std::free(n);
    n = next;
  }
  v = MnView{};
  v.id = -1;
  v.save = -1;
}

void MenuFont() {
  const MnScreen& s = MnScreenState();
  if (s.default_font) GfxSetFont(s.default_font);
  GfxSetTextAlign(0, 1);
}

// The mask wraps indexes outside 0 to 15 back into the table, for example 17 to 1.
int Map(int i) { return MnScreenState().map[i & 15]; }

void BodyColours(const MnView& v) {
  GfxSetPen(v.body_pen);
  GfxSetBack(v.body_back);
}

// Recognises the all-zero rectangle that MnLayoutViewFrame stores for a bar the view does not
// have.
bool Empty(const GfxRect& r) { return r.x1 == 0 && r.y1 == 0 && r.x2 == 0 && r.y2 == 0; }

// Lays the menu-bar dialog out when needed, puts it on the bar and draws.
void PlaceMenuBar(MnView& v) {
  if (!(v.style & kMnStyleMenu) || !v.dialogs || !v.dialogs->dialog) return;
  TkDialog* d = v.dialogs->dialog;
  // Layout is done once and remembered in the dialog's flag, while the move is repeated on each
  // call.
  if (!(d->flags & kTkDlgLaidOut)) TkLayoutMenu(d, 1);
  TkMoveDialogTo(d, v.menu_bar.x1, v.menu_bar.y1);
  MnDrawMenuBar(v.id);
}

// Dims a rectangle by laying a stipple over what is there. It leaves the solid pattern and replace
// mode behind, which the other drawing relies on.
void Paint(const GfxRect& r) {
  GfxSetRop(kGfxOr);
  GfxSetPenPattern(kGfxPatternStipple);
  GfxPaintRect(r);
  GfxSetPenPattern(kGfxPatternSolid);
  GfxSetRop(kGfxReplace);
}

void DrawTitle(MnView& v) {
  int h, vj;
  // Label justification is shared state, so it is read first and put back after the title is
  // drawn.
  TkGetLabelJustify(&h, &vj);
  TkSetLabelJustify(0, 0);
  GfxSetPen(v.title_pen);
  GfxSetBack(v.title_back);
  TkDrawLabel(v.title, v.title_bar);
  TkSetLabelJustify(h, vj);
}

}  // namespace

void MnResetViews() {
  // Forgets the records without releasing what they own; MnDestroyAllViews frees them before it
  // calls this.
  for (MnView& v : g_views) {
    v = MnView{};
    v.id = -1;
    v.save = -1;
  }
  g_current = -1;
  g_main_state = -2;
}

void MnDestroyAllViews() {
  for (int i = kMnViews - 1; i >= 0; --i)
    if (g_views[i].id >= 0) FreeRecord(g_views[i]);
  MnResetViews();
}

// Only finds a free record and does not claim it; the slot stays free until its id is set. View 0
// is never offered.
int16_t MnViewSlotAlloc() {
  for (int i = 1; i < kMnViews; ++i)
    if (g_views[i].id < 0) return S(i);
  return -1;
}

// Marks the record free without releasing its title, port or dialog nodes, which FreeRecord does.
void MnViewSlotFree(int id) {
  if (id >= 1 && id < kMnViews) {
    g_views[id].id = -1;
    g_views[id].save = -1;
  }
}

int16_t MnCreateView(const char* title, TkDialog* menu, int width, int height) {
  int16_t id;
  if (g_main_state == -2) {
    TkSetLastError(kTkErrPopupFirst);
    return -1;
  }
  if (g_main_state == -1) {
    id = 0;
  } else {
    id = MnViewSlotAlloc();
    if (id < 0) {
      TkSetLastError(kTkErrNoView);
      return -1;
    }
  }
  MnView& v = g_views[id];
  v = MnView{};
  v.id = -1;  // used only once everything is had
  v.save = -1;
  // An empty title counts as no title, so such a view gets no title bar.
  v.style = uint16_t((title && *title ? kMnStyleTitle : 0) | (menu ? kMnStyleMenu : 0));
  size_t tn = title ? std::strlen(title) + 1 : 16;
  v.title = static_cast<char*>(Alloc(tn < 16 ? 16 : tn));
  if (v.title && title) std::strcpy(v.title, title);
  v.port = id == 0 ? GfxScreenPort() : (DosFaultHit(kDosFaultAlloc) ? nullptr : GfxPortAlloc());
  MnDialogNode* node = menu ? static_cast<MnDialogNode*>(Alloc(sizeof(MnDialogNode))) : nullptr;
  // All three allocations are checked together so that one path undoes whichever succeeded. The
  // record's id is still -1 here, so it was never in use.
  if (!v.title || !v.port || (menu && !node)) {
    std::free(v.title);
    std::free(node);
    if (id > 0 && v.port) GfxPortFree(v.port);
    v = MnView{};
    v.id = -1;
    v.save = -1;
    TkSetLastError(kTkErrNoMemory);
    return -1;
  }
  // From here on the record counts as used, and no later step can fail.
  v.id = id;
  v.port_bitmap = v.port->bitmap;
  if (menu) {
    node->id = v.next_node_id++;
    node->dialog = menu;
    v.dialogs = node;
    v.dialog_count = 1;
    if (!(menu->flags & kTkDlgLaidOut)) TkLayoutMenu(menu, 1);
  }
  v.width = S(width), v.height = S(height);
  v.border = g_border, v.shadow = g_shadow;
  v.body_pen = uint8_t(TkSchemePen(0)), v.body_back = uint8_t(TkSchemeFill(0));
  v.title_pen = uint8_t(TkSchemePen(5)), v.title_back = uint8_t(TkSchemeFill(5));
  // The order matters: the layout needs title, style, size, border and shadow from above, the
  // alignment needs the inner rectangle, and the text area needs the offsets from that.
  MnLayoutViewFrame(&v);
  MnAlignTextArea(&v);
  v.text_area = TkInset(v.inner, v.x_offset, v.y_offset);
  int b = v.border == kMnNoBorder ? 0 : v.border;
  // The least width holds both bars, the shadow and one more character cell.
  v.min_width = S(v.shadow + (v.title_bar.x2 - v.title_bar.x1) + (v.menu_bar.x2 - v.menu_bar.x1) +
                  MnScreenState().cw);
  v.min_height = S(2 * b + v.shadow + v.inner.y1 + 1);
  return id;
}

void MnDestroyView(int id) {
  MnView* v = Used(id);
  if (!v) return;
  if (id == 0) {
    // View 0's port is the screen's; its record stays until the table is
    // emptied.
    std::free(v->title);
    v->title = nullptr;
    MnFreeViewList(0);
    return;
  }
  FreeRecord(*v);
}

// Works in the view's own coordinates, starting at 0,0. MnShowView later moves outer to screen
// coordinates, while the bars and the inner rectangle stay relative to the view.
void MnLayoutViewFrame(MnView* v) {
  const MnScreen& s = MnScreenState();
  int b = v->border == kMnNoBorder ? 0 : v->border, sh = v->shadow;
  v->outer = R(0, 0, v->width - 1, v->height - 1);
  GfxRect r = R(1, 1, v->width - 1 - sh, v->height - 1 - sh);
  int t = GfxStringWidth(v->title ? v->title : "") + s.cw + 4, h = s.ch + 5;
  GfxRect tb = r, mb = r, in = r;
  // Both bars end where the inner part begins. For a view 200 wide with border 1, no shadow, an 8
  // by 16 font and a 40-pixel title, t = 52 and h = 21, so the bars end at row 23 and split at
  // column 146 before the insets.
  tb.y2 = mb.y2 = in.y1 = S(r.y1 + 2 * b + h - 1);
  tb.x1 = mb.x2 = S(r.x2 - 2 * b - t + 1);
  for (GfxRect* p : {&tb, &mb, &in}) {
    *p = TkInset(*p, b, b);
    p->x2 = S(p->x2 - 1), p->y2 = S(p->y2 - 1);
  }
  bool title = v->style & kMnStyleTitle, menu = v->style & kMnStyleMenu;
  // Without a border the bar would end directly above the inner part; this leaves one row between
  // them.
  if (b == 0 && (title || menu)) in.y1 = S(in.y1 + 1);
  if (title && !menu) {
    // With one kind of bar, that bar takes the full width and the other becomes the empty
    // rectangle.
    tb.x1 = mb.x1;
    mb = GfxRect{};
  } else if (menu && !title) {
    mb.x2 = tb.x2;
    tb = GfxRect{};
  } else if (!title && !menu) {
    // With no bars the inner part moves up to where they would have begun.
    in.y1 = tb.y1;
    tb = mb = GfxRect{};
  }
  v->title_bar = tb, v->menu_bar = mb, v->inner = in;
}

// Also puts the text cursor back to the top left of the aligned area, so calling it loses the old
// cursor position.
void MnAlignTextArea(MnView* v) {
  int ch = MnScreenState().ch;
  // Finds the next multiple of 8 strictly right of the inner edge: 2 gives 8, and 8 gives 16, so a
  // margin of 1 to 8 pixels remains.
  int c = (v->inner.x1 + 7) & ~7;
  if (c == v->inner.x1) c += 8;
  v->x_offset = uint8_t(c - v->inner.x1);
  v->cursor_x = S(c);
  int h = v->inner.y2 - v->inner.y1 + 1;
  // Counts text rows so that some height is left over: h = 100 and ch = 16 give 5 rows and an
  // offset of 10, and h = 96 also gives 5 rows, with an offset of 8.
  int n = ch > 0 ? (h - ch + 1) / ch : 0;
  v->y_offset = uint8_t((h - n * ch) >> 1);
  v->cursor_y = S(v->inner.y1 + v->y_offset);
}

int MnShowView(int id, int x, int y) {
  MnView* v = Used(id);
  if (!v || (v->flags & kMnViewVisible)) return 0;
  // The old frame is dimmed while its own port is still the current one, since its bars are in
  // that port's coordinates.
  if (g_current >= 0 && g_current != id) MnDeactivateFrame(g_current);
  // The area under the view is saved by screen coordinates, so the screen port must be current.
  if (id > 0) GfxSetPort(g_views[0].port ? g_views[0].port : GfxScreenPort());
  v->shown_x = S(x), v->shown_y = S(y);
  v->outer = R(x, y, x + v->width - 1, y + v->height - 1);
  if (MnGetSaveUnder()) {
    v->save = MnSaveArea(v->outer);
    // A failed save does not stop the view from being shown; hiding it then simply has nothing to
    // put back.
    v->flags = uint16_t(v->save != -1 ? v->flags | kMnViewSaved : v->flags & ~kMnViewSaved);
  } else {
    v->flags = uint16_t(v->flags & ~kMnViewSaved);
  }
  if (id > 0) {
    GfxPortInit(v->port);
    GfxPortOrigin(v->port, x, y);
    GfxPortSize(v->port, v->width, v->height);
    GfxSetPort(v->port);
  }
  MenuFont();
  g_current = S(id);
  v->flags |= kMnViewVisible;
  MnDrawViewFrame(v);
  int cw = MnScreenState().cw;
  // A text cursor that no longer fits inside the view is sent back to the start of the text area.
  if (v->cursor_x > v->inner.x2 - v->x_offset - cw || v->cursor_y > v->inner.y2 - v->y_offset) MnAlignTextArea(v);
  PlaceMenuBar(*v);
  // Must be set before MnUpdateOverlaps, which decides by this number which view lies on top.
  v->stacking = ++g_stacking;
  if (id > 0) MnUpdateOverlaps(id);
  BodyColours(*v);
  return 1;
}

int MnHideView(int id, int mark) {
  MnView* v = Used(id);
  if (id < 1 || !v || !(v->flags & kMnViewVisible)) return 0;
  // The saved area was taken through the screen port and has to be restored through it.
  GfxSetPort(g_views[0].port ? g_views[0].port : GfxScreenPort());
  if (v->flags & kMnViewSaved) {
    MnRestoreArea(v->save, 0, 0);
    v->save = -1;
    v->flags = uint16_t(v->flags & ~kMnViewSaved);
  }
  v->flags = uint16_t(v->flags & ~kMnViewVisible);
  // The hidden view covers nothing any more: for id 3, bit 10 goes from the flags of the other
  // views.
  for (int i = 1; i < kMnViews; ++i) g_views[i].flags = uint16_t(g_views[i].flags & ~(1u << (7 + id)));
  if (g_current == id) {
    // Cleared first, so that MnSelectView does not try to dim the frame that has just gone. View 0
    // becomes current, not the next view down.
    g_current = -1;
    MnSelectView(0, mark);
  } else if (MnView* c = Used(g_current)) {
    GfxSetPort(c->port);
  }
  return 1;
}

// Makes a shown view current without changing its place in the stack. With mark 0 no frame is
// redrawn, and just the port, font and colours change.
int MnSelectView(int id, int mark) {
  MnView* v = Used(id);
  if (!v || !(v->flags & kMnViewVisible)) return 0;
  if (mark && g_current >= 0 && g_current != id && Used(g_current) && (g_views[g_current].flags & kMnViewVisible))
    MnDeactivateFrame(g_current);
  GfxSetPort(v->port);
  g_current = S(id);
  MenuFont();
  if (mark) MnActivateFrame(id);
  BodyColours(*v);
  return 1;
}

int16_t MnCurrentView() { return g_current; }

// Hides the views from the top down until this one is uncovered, hides it too, then shows them all
// again with it last. With 1, 2 and 3 shown in that order and 2 over 1, raising 1 hides 3, 2, 1
// and shows 2, 3, 1.
void MnBringToFront(int id) {
  MnView* v = Used(id);
  if (id == 0 || !v || !(v->flags & kMnViewVisible)) return;
  struct Hidden {
    int id;
    int16_t x, y, save;
  } hidden[kMnViews];
  int n = 0;
  auto hide = [&](int which) {
    MnView& w = g_views[which];
    GfxSetPort(g_views[0].port);
    GfxRect in = w.inner;
    // The inner rectangle is relative to the view, but the save goes through the screen port.
    GfxOffsetRect(&in, w.shown_x, w.shown_y);
    // The contents must be saved before the hide, which puts back what lay underneath. MnShowView
    // draws the frame and an empty inner part, so the contents would be lost otherwise.
    hidden[n++] = Hidden{which, w.shown_x, w.shown_y, MnSaveArea(in)};
    MnHideView(which, 0);
  };
  while (MnViewCovered(id) && n < kMnViews - 1) {
    int top = MnTopView();
    if (top <= 0 || top == id) break;
    hide(top);
  }
  hide(id);
  // The covering views again in the reverse order of hiding, then the view
  // itself, each with its inner contents.
  auto show = [&](const Hidden& w) {
    MnShowView(w.id, w.x, w.y);
    // The saved contents are in screen coordinates; MnSelectView afterwards returns to the view's
    // own port.
    GfxSetPort(g_views[0].port);
    MnRestoreArea(w.save, 0, 0);
    MnSelectView(w.id, 0);
  };
  for (int k = n - 2; k >= 0; --k) show(hidden[k]);
  show(hidden[n - 1]);
}

MnView* MnViewRecord(int n) { return n >= 0 && n < kMnViews ? &g_views[n] : nullptr; }

// Answers for free records too, and returns null only for an id or rectangle number out of range.
// Rectangle 0 is in screen coordinates while the view is shown; the others are relative to the
// view.
GfxRect* MnViewRect(int id, int n) {
  if (id < 0 || id >= kMnViews) return nullptr;
  MnView& v = g_views[id];
  switch (n) {
    case 0: return &v.outer;
    case 1: return &v.title_bar;
    case 2: return &v.menu_bar;
    case 3: return &v.inner;
    case 4: return &v.text_area;
    default: return nullptr;
  }
}

GfxPort* MnViewPort(int id) {
  MnView* v = Used(id);
  return v ? v->port : nullptr;
}

GfxBitmap* MnViewPortBitmap(int id) {
  MnView* v = Used(id);
  return v ? v->port_bitmap : nullptr;
}

void MnUseViewPort(int id) {
  if (MnView* v = Used(id)) GfxSetPort(v->port);
}

void MnViewPos(int id, int16_t* x, int16_t* y) {
  if (MnView* v = Used(id)) *x = v->shown_x, *y = v->shown_y;
}

void MnViewSize(int id, int16_t* w, int16_t* h) {
  if (MnView* v = Used(id)) *w = v->width, *h = v->height;
}

void MnSetViewMinSize(int id, int w, int h) {
  if (MnView* v = Used(id); v && id > 0) v->min_width = S(w), v->min_height = S(h);
}

void MnTextAreaOrigin(int id, int16_t* x, int16_t* y) {
  if (MnView* v = Used(id)) *x = v->text_area.x1, *y = v->text_area.y1;
}

void MnTextAreaCentre(int id, int16_t* x, int16_t* y) {
  if (MnView* v = Used(id))
    *x = S((v->text_area.x1 + v->text_area.x2) / 2), *y = S((v->text_area.y1 + v->text_area.y2) / 2);
}

// The cursor is stored relative to the view but passed in and out relative to the text area.
void MnGetTextCursor(int id, int16_t* x, int16_t* y) {
  if (MnView* v = Used(id)) *x = S(v->cursor_x - v->text_area.x1), *y = S(v->cursor_y - v->text_area.y1);
}

void MnSetTextCursor(int id, int x, int y) {
  if (MnView* v = Used(id)) v->cursor_x = S(v->text_area.x1 + x), v->cursor_y = S(v->text_area.y1 + y);
}

void MnMoveTextCursor(int id, int dx, int dy) {
  if (MnView* v = Used(id)) v->cursor_x = S(v->cursor_x + dx), v->cursor_y = S(v->cursor_y + dy);
}

void MnSetTextArea(int id, const GfxRect& r) {
  MnView* v = Used(id);
  if (!v) return;
  GfxRect t = r;
  // The area is clipped to the inner part first and the cursor is then pulled into the result; an
  // area wider than the view ends at the view's inner edges.
  if (t.x1 < v->inner.x1) t.x1 = v->inner.x1;
  if (t.y1 < v->inner.y1) t.y1 = v->inner.y1;
  if (t.x2 > v->inner.x2) t.x2 = v->inner.x2;
  if (t.y2 > v->inner.y2) t.y2 = v->inner.y2;
  v->text_area = t;
  if (v->cursor_x < t.x1) v->cursor_x = t.x1;
  if (v->cursor_x > t.x2) v->cursor_x = t.x2;
  if (v->cursor_y < t.y1) v->cursor_y = t.y1;
  if (v->cursor_y > t.y2) v->cursor_y = t.y2;
}

void MnGetViewColors(int id, int* pen, int* back) {
  if (MnView* v = Used(id)) *pen = v->body_pen, *back = v->body_back;
}

void MnSetViewColors(int id, int pen, int back) {
  MnView* v = Used(id);
  if (!v) return;
  // Indexes pass through the screen's colour table before they are stored, and MnGetViewColors
  // returns the stored, mapped values.
  v->body_pen = uint8_t(Map(pen)), v->body_back = uint8_t(Map(back));
  BodyColours(*v);
}

void MnGetTitleColors(int id, int* pen, int* back) {
  if (MnView* v = Used(id)) *pen = v->title_pen, *back = v->title_back;
}

// Stores the colours without drawing; they appear when the frame or menu bar is next painted.
void MnSetTitleColors(int id, int pen, int back) {
  if (MnView* v = Used(id)) v->title_pen = uint8_t(Map(pen)), v->title_back = uint8_t(Map(back));
}

int MnSetBorderWidth(int w) {
  // Widths are limited to 15 and a negative one means no border, but the caller's value is
  // returned unchanged: 20 stores 15 and returns 20.
  g_border = w > 15 ? 15 : w < 0 ? kMnNoBorder : uint8_t(w);
  return w;
}

int MnGetBorderWidth() { return g_border == kMnNoBorder ? -1 : g_border; }

int MnSetShadowDepth(int d) {
  g_shadow = uint8_t(d < 0 ? 0 : d > 15 ? 15 : d);
  return d;
}

int MnGetShadowDepth() { return g_shadow; }
void MnSetActiveFrames(int flag) { g_active_frames = flag; }

int MnPointInView(const int16_t* point, int id) {
  MnView* v = Used(id);
  MnView* c = Used(g_current);
  if (!v || !point) return 0;
  // The point is relative to the current view, so that view's position is added to compare on the
  // screen: 10,5 in a view at 40,30 becomes 50,35.
  int x = point[0] + (c ? c->shown_x : 0), y = point[1] + (c ? c->shown_y : 0);
  return GfxPointInRect(x, y, v->outer) ? 1 : 0;
}

int MnViewCovered(int id) {
  MnView* v = Used(id);
  // The covered bits of views 1 to 7 are bits 8 to 14, so the view's other flags must stay below
  // bit 7 or it would always seem covered.
  return v && (v->flags & 0xFF80) ? 1 : 0;
}

// Returns 0 when no other view is shown, and -1 before the main view exists.
int16_t MnTopView() {
  if (!Used(0)) return -1;
  int16_t top = 0;
  uint16_t best = 0;
  for (int i = 1; i < kMnViews; ++i)
    if (Used(i) && (g_views[i].flags & kMnViewVisible) && g_views[i].stacking > best)
      best = g_views[i].stacking, top = S(i);
  return top;
}

int16_t MnViewAtPoint(const int16_t* point) {
  if (!Used(0)) return -1;
  int16_t top = 0;
  uint16_t best = 0;
  for (int i = 1; i < kMnViews; ++i)
    if (Used(i) && (g_views[i].flags & kMnViewVisible) && g_views[i].stacking > best && MnPointInView(point, i))
      best = g_views[i].stacking, top = S(i);
  return top;
}

int MnVisibleViewCount() {
  int n = 0;
  for (int i = 0; i < kMnViews; ++i) n += Used(i) && (g_views[i].flags & kMnViewVisible);
  return n;
}

int16_t MnAttachDialog(int id, TkDialog* dialog) {
  MnView* v = Used(id);
  if (!v) return -1;
  auto* node = static_cast<MnDialogNode*>(Alloc(sizeof(MnDialogNode)));
  if (!node) {
    TkSetLastError(kTkErrNoMemory);
    return -1;
  }
  // Ids come from a counter in the view and are not reused after a detach, so an old id cannot
  // name a newer dialog.
  node->id = v->next_node_id++;
  node->dialog = dialog;
  // Appends at the end, which keeps the menu bar's node first; walking the links themselves needs
  // no special case for an empty list.
  MnDialogNode** at = &v->dialogs;
  while (*at) at = &(*at)->next;
  *at = node;
  ++v->dialog_count;
  return node->id;
}

// Frees the node and leaves the dialog alone. The menu code takes the first node for the bar, so
// that node must stay while the view has the menu style.
void MnDetachDialog(int id, int node_id) {
  MnView* v = Used(id);
  if (!v) return;
  for (MnDialogNode** at = &v->dialogs; *at; at = &(*at)->next)
    if ((*at)->id == node_id) {
      MnDialogNode* gone = *at;
      *at = gone->next;
      std::free(gone);
      --v->dialog_count;
      return;
    }
}

int MnFreeViewList(int id) {
  MnView* v = Used(id);
  if (!v) return 0;
  int n = 0;
  for (MnDialogNode* p = v->dialogs; p; ++n) {
    MnDialogNode* next = p->next;
    std::free(p);
    p = next;
  }
  v->dialogs = nullptr;
  v->dialog_count = 0;
  return n;
}

void MnRedrawViewDialogs() {
  MnView* v = Used(g_current);
  if (!v) return;
  GfxProtectRect(v->inner);
  MnDialogNode* p = v->dialogs;
  // The first node of a view with a menu is the bar, which is drawn with the frame and not here.
  if (p && (v->style & kMnStyleMenu)) p = p->next;
  for (; p; p = p->next)
    if (p->dialog && (p->dialog->flags & kTkDlgOpen)) TkDrawDialog(p->dialog);
  GfxProtectEnd();
  GfxSetPort(v->port);
}

void MnDrawViewFrame(MnView* v) {
  GfxRect frame = R(0, 0, v->width - 1, v->height - 1);
  GfxProtectRect(frame);
  int s = v->shadow;
  if (s > 0) {
    // The frame gives up s pixels on the right and bottom. At 200 by 100 with s = 4 it ends at
    // 195,95, with strips from 4,96 to 195,99 and from 196,4 to 199,99, both shifted to look like
    // a cast shadow.
    frame.x2 = S(frame.x2 - s), frame.y2 = S(frame.y2 - s);
    BodyColours(*v);
    GfxSetPenPattern(kGfxPatternStipple);
    GfxPaintRect(R(frame.x1 + s, frame.y2 + 1, frame.x2, frame.y2 + s));
    GfxPaintRect(R(frame.x2 + 1, frame.y1 + s, frame.x2 + s, frame.y2 + s));
    GfxSetPenPattern(kGfxPatternSolid);
  }
  if (v->border != kMnNoBorder) {
    GfxSetPen(MnScreenState().colours > 2 ? Map(8) : Map(0));
    GfxSetBack(Map(15));
    GfxFrameRect(frame);
  }
  GfxSetBack(v->body_back);
  GfxFillRect(v->inner, kGfxPatternBack);
  TkDrawBorder(v->inner, 0);
  int b = v->border == kMnNoBorder ? 0 : v->border;
  if (v->style & kMnStyleMenu) {
    GfxSetBack(v->title_back);
    GfxFillRect(v->menu_bar, kGfxPatternBack);
    if (b > 0) TkDrawBorder(v->menu_bar, 0);
  }
  if (v->style & kMnStyleTitle) {
    GfxSetBack(v->title_back);
    GfxFillRect(v->title_bar, kGfxPatternBack);
    DrawTitle(*v);
    TkDrawBorder(v->title_bar, 0);
  }
  GfxProtectEnd();
  BodyColours(*v);
}

void MnDrawMenuBar(int id) {
  MnView* v = Used(id);
  if (!v || !v->dialogs || !v->dialogs->dialog || Empty(v->menu_bar)) return;
  TkDialog* d = v->dialogs->dialog;
  GfxProtectRect(v->menu_bar);
  GfxSetBack(v->title_back);
  GfxFillRect(v->menu_bar, kGfxPatternBack);
  for (int i = 0; i < d->item_count; ++i) {
    TkItem& it = d->items[i];
    // Set again for each item, so that one item's drawing cannot change the colours of the next.
    GfxSetPen(v->title_pen);
    GfxSetBack(v->title_back);
    TkDrawTextH(it.text, it.rect, it.scheme, it.hot_key);
    // An item that is neither active nor display-only is dimmed to show that it cannot be chosen.
    if (!(it.flags & (kTkActive | kTkDisplayOnly))) Paint(it.rect);
  }
  GfxProtectEnd();
}

void MnActivateFrame(int id) {
  MnView* v = Used(id);
  if (!g_active_frames || !v) return;
  GfxSetTextAlign(0, 1);
  if ((v->style & kMnStyleTitle) && !Empty(v->title_bar)) {
    GfxProtectRect(v->title_bar);
    // The bar is filled again first: the dimming of an inactive frame goes.
    GfxSetBack(v->title_back);
    GfxFillRect(v->title_bar, kGfxPatternBack);
    DrawTitle(*v);
    TkDrawBorder(v->title_bar, 0);
    GfxProtectEnd();
  }
  PlaceMenuBar(*v);
}

// Draws in the view's own coordinates, so its port must be current. MnActivateFrame takes the
// dimming away by painting the bars afresh.
void MnDeactivateFrame(int id) {
  MnView* v = Used(id);
  if (!g_active_frames || !v || !(v->flags & kMnViewVisible)) return;
  GfxSetPen(v->title_pen);
  GfxSetBack(v->title_back);
  for (const GfxRect& r : {v->title_bar, v->menu_bar}) {
    if (Empty(r)) continue;
    GfxProtectRect(r);
    Paint(r);
    GfxProtectEnd();
  }
}

// Records in each other used view whether view id now lies over it; hidden views and views shown
// later lose the bit or stay without it.
void MnUpdateOverlaps(int id) {
  MnView* v = Used(id);
  if (id < 1 || !v) return;
  GfxPort* keep = GfxGetPort();
  GfxSetPort(g_views[0].port ? g_views[0].port : GfxScreenPort());
  for (int i = 1; i < kMnViews; ++i) {
    if (i == id || !Used(i)) continue;
    MnView& o = g_views[i];
    uint16_t bit = uint16_t(1u << (7 + id));
    bool over = v->stacking > o.stacking && (o.flags & kMnViewVisible) && TkRectsIntersect(v->outer, o.outer);
    // The clearing half matters as well: a bit left from an earlier position would make
    // MnViewCovered report a view that no longer overlaps.
    o.flags = uint16_t(over ? o.flags | bit : o.flags & ~bit);
  }
  GfxSetPort(keep);
}

int16_t MnOpenMainView(const char* title, TkDialog* menu) {
  int keep = MnGetSaveUnder();
  // The main view fills the screen and is never hidden, so nothing beneath it needs saving. The
  // caller's setting comes back on success and on failure.
  MnSetSaveUnder(0);
  g_main_state = -1;
  const MnScreen& s = MnScreenState();
  int16_t id = MnCreateView(title, menu, s.width, s.height);
  int shown = 0;
  if (id == 0) {
    g_main_state = 0;
    GfxSetTextAlign(0, 1);
    shown = MnShowView(0, 0, 0);
  } else {
    // Back to the initial state, so MnCreateView goes on refusing other views until a main view
    // has been made.
    g_main_state = -2;
  }
  MnSetSaveUnder(keep);
  return int16_t(shown);
}
