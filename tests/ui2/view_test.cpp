// Views and menu bars, and dialogs opened, drawn and closed in them.
#include <gtest/gtest.h>

#include "platform/dos/dos_faults.h"
#include "tests/ui2/ui2_fixture.h"
#include "ui/tk_dialog.h"
#include "ui/tk_error.h"

namespace {

using Views = ToolkitTest;

TEST_F(Views, TheMainViewFirstThenUpToSevenPopUps) {
  TkSetLastError(0);
  EXPECT_EQ(MnCreateView("x", nullptr, 100, 100), -1);
  EXPECT_EQ(TkGetLastError(), kTkErrPopupFirst);
  const char* names[] = {"File", "Edit"};
  TkDialog* bar = TkNewDialog(2);
  TkSetItemTexts(bar->items, names, 2);
  ASSERT_EQ(MnOpenMainView("Norrik", bar), 1);
  EXPECT_EQ(MnCurrentView(), 0);
  EXPECT_TRUE(bar->flags & kTkDlgLaidOut);
  // The title takes the right end of the top band, the menu bar the rest.
  EXPECT_TRUE(SameRect(*MnViewRect(0, 1), Rc(579, 2, 637, 21)));
  EXPECT_TRUE(SameRect(*MnViewRect(0, 2), Rc(2, 2, 576, 21)));
  EXPECT_TRUE(SameRect(*MnViewRect(0, 3), Rc(2, 24, 637, 477)));
  EXPECT_TRUE(SameRect(*MnViewRect(0, 4), Rc(8, 35, 631, 466)));  // offsets 6 and 11
  EXPECT_EQ(bar->items[0].rect.x1, 2);  // the bar's dialog sits on the menu bar
  EXPECT_EQ(MnViewRecord(0)->save, -1);  // the main view never saves the screen

  for (int i = 1; i <= 7; ++i) EXPECT_EQ(MnCreateView("Pop", nullptr, 100, 60), i);
  TkSetLastError(0);
  EXPECT_EQ(MnCreateView("Pop", nullptr, 100, 60), -1);
  EXPECT_EQ(TkGetLastError(), kTkErrNoView);
  MnDestroyView(4);
  // A view that cannot be had leaves no slot taken.
  DosFaultSet(kDosFaultAlloc, 0);
  EXPECT_EQ(MnCreateView("Pop", nullptr, 100, 60), -1);
  DosFaultClear();
  EXPECT_EQ(MnViewSlotAlloc(), 4);
  EXPECT_EQ(MnCreateView("Pop", nullptr, 100, 60), 4);
  EXPECT_EQ(MnHideView(0, 1), 0);
  TkFreeDialog(bar);
}

TEST_F(Views, FrameShapes) {
  ASSERT_EQ(MnOpenMainView("", nullptr), 1);
  struct Case {
    const char* title;
    bool menu;
    int border;
    GfxRect title_bar, menu_bar, inner;
  } cases[] = {
      // Title only: across the whole band; no menu bar.
      {"Pop", false, 1, Rc(2, 2, 197, 21), Rc(0, 0, 0, 0), Rc(2, 24, 197, 97)},
      // Neither: the inner area starts at the top.
      {nullptr, false, 1, Rc(0, 0, 0, 0), Rc(0, 0, 0, 0), Rc(2, 2, 197, 97)},
      // Border 0: one pixel below the band.
      {"Pop", false, 0, Rc(1, 1, 198, 20), Rc(0, 0, 0, 0), Rc(1, 22, 198, 98)},
  };
  TkDialog* bar = TkNewDialog(1);
  for (const Case& c : cases) {
    MnSetBorderWidth(c.border);
    int id = MnCreateView(c.title, c.menu ? bar : nullptr, 200, 100);
    ASSERT_GT(id, 0);
    EXPECT_TRUE(SameRect(*MnViewRect(id, 1), c.title_bar)) << c.border;
    EXPECT_TRUE(SameRect(*MnViewRect(id, 2), c.menu_bar)) << c.border;
    EXPECT_TRUE(SameRect(*MnViewRect(id, 3), c.inner)) << c.border;
    MnDestroyView(id);
  }
  MnSetBorderWidth(1);
  EXPECT_EQ(MnSetBorderWidth(20), 20);
  EXPECT_EQ(MnGetBorderWidth(), 15);
  MnSetBorderWidth(-3);
  EXPECT_EQ(MnGetBorderWidth(), -1);
  MnSetBorderWidth(1);
  MnSetShadowDepth(40);
  EXPECT_EQ(MnGetShadowDepth(), 15);
  MnSetShadowDepth(0);

  // Text origins on the next multiple of 8; rows of the cell centred.
  MnView v{};
  struct Align {
    int x1, offset;
  } aligns[] = {{16, 8}, {17, 7}, {23, 1}};
  for (const Align& a : aligns) {
    v.inner = Rc(a.x1, 0, 300, 99);
    MnAlignTextArea(&v);
    EXPECT_EQ(v.x_offset, a.offset) << a.x1;
  }
  MnScreenState().ch = 14;
  MnAlignTextArea(&v);
  EXPECT_EQ(v.y_offset, 8);  // 6 rows of 14 in 100
  MnScreenState().ch = 16;
  TkFreeDialog(bar);
}

TEST_F(Views, ShowHideCoverAndTheScreenUnderAView) {
  ASSERT_EQ(MnOpenMainView("Main", nullptr), 1);
  std::vector<uint8_t> before = WholeScreen();
  int a = MnCreateView("Two", nullptr, 200, 100), b = MnCreateView("Three", nullptr, 200, 100);
  ASSERT_EQ(MnShowView(a, 100, 100), 1);
  EXPECT_EQ(MnShowView(a, 100, 100), 0);  // already shown: nothing changes
  ASSERT_EQ(MnShowView(b, 150, 150), 1);
  EXPECT_EQ(MnCurrentView(), b);
  EXPECT_EQ(MnViewCovered(a), 1);
  EXPECT_EQ(MnViewCovered(b), 0);
  EXPECT_EQ(MnTopView(), b);
  EXPECT_EQ(MnVisibleViewCount(), 3);
  int16_t p[2] = {10, 10};  // relative to view b at (150, 150)
  EXPECT_EQ(MnPointInView(p, a), 1);
  EXPECT_EQ(MnViewAtPoint(p), b);
  EXPECT_NE(WholeScreen(), before);
  ASSERT_EQ(MnHideView(b, 1), 1);
  EXPECT_EQ(MnViewCovered(a), 0);
  EXPECT_EQ(MnCurrentView(), 0);
  ASSERT_EQ(MnHideView(a, 1), 1);
  EXPECT_EQ(WholeScreen(), before);  // every save under a view put back
  EXPECT_EQ(MnHideView(a, 1), 0);

  // Dialog list of a view.
  TkDialog d{};
  EXPECT_EQ(MnAttachDialog(a, &d), 0);
  EXPECT_EQ(MnAttachDialog(a, &d), 1);
  MnDetachDialog(a, 0);
  MnDetachDialog(a, 7);  // not in the list: ignored
  EXPECT_EQ(MnViewRecord(a)->dialog_count, 1);
  EXPECT_EQ(MnFreeViewList(a), 1);
  EXPECT_EQ(MnAttachDialog(6, &d), -1);  // a free record
}

using Dialogs = ToolkitTest;

TkDialog* Box(int w, int h, int scheme) {
  TkDialog* d = TkNewDialog(1);
  d->rect = Rc(0, 0, w - 1, h - 1);
  d->scheme = int16_t(scheme);
  d->flags = kTkDlgLaidOut;
  d->items[0].rect = Rc(10, 3, 60, 26);  // a button cell: text and gaps inside
  d->items[0].scheme = 19;
  d->items[0].draw_kind = 11;
  d->items[0].flags = kTkActive;
  d->items[0].text = "Ok";
  return d;
}

TEST_F(Dialogs, PlacementOpenCloseAndTheScreenUnderThem) {
  GfxSetPen(3);
  GfxFillRect(Rc(0, 0, 639, 479), kGfxPatternStipple);
  std::vector<uint8_t> before = WholeScreen();
  TkDialog* d = Box(100, 40, kTkHidden);
  ASSERT_EQ(TkOpenDialog(d, kTkCentreInView, kTkCentreInView), 1);
  EXPECT_TRUE(SameRect(d->rect, Rc(270, 220, 369, 259)));
  EXPECT_EQ(d->flags & (kTkDlgOpen | kTkDlgSaved), kTkDlgOpen | kTkDlgSaved);
  TkSetLastError(0);
  EXPECT_EQ(TkOpenDialog(d, 0, 0), 0);  // open already: nothing drawn
  EXPECT_EQ(TkGetLastError(), kTkErrAlreadyOpen);
  EXPECT_TRUE(SameRect(d->rect, Rc(270, 220, 369, 259)));
  TkCloseDialog(d);
  EXPECT_EQ(WholeScreen(), before);
  EXPECT_TRUE(SameRect(d->rect, Rc(0, 0, 99, 39)));  // back at the origin
  ASSERT_EQ(TkReopenDialog(d, -1, -1), 1);
  EXPECT_TRUE(SameRect(d->rect, Rc(270, 220, 369, 259)));  // the same place again
  TkCloseDialog(d);

  TkDialog* framed = Box(151, 41, 7);  // raised, 4 pixels
  ASSERT_EQ(TkOpenDialog(framed, 46, 56), 1);
  EXPECT_TRUE(SameRect(framed->rect, Rc(50, 60, 200, 100)));
  EXPECT_NE(WholeScreen(), before);
  ASSERT_EQ(TkOpenDialog(d, kTkAtLastDialog, kTkAtLastDialog), 1);
  EXPECT_TRUE(SameRect(d->rect, Rc(50, 60, 149, 99)));
  TkCloseDialog(d);
  ASSERT_EQ(TkOpenDialog(d, kTkCentreOnLast, kTkCentreOnLast), 1);
  EXPECT_TRUE(SameRect(d->rect, Rc(49, 59, 148, 98)));  // (50 + 149 - 100) / 2, (60 + 99 - 40) / 2
  TkCloseDialog(d);
  TkCloseDialog(framed);
  EXPECT_EQ(WholeScreen(), before);

  TkDialog* loose = Box(10, 10, 7);
  loose->flags = 0;
  TkSetLastError(0);
  EXPECT_EQ(TkOpenDialog(loose, 0, 0), 0);
  EXPECT_EQ(TkGetLastError(), kTkErrNotLaidOut);
  EXPECT_EQ(WholeScreen(), before);
  // Saving under windows off: nothing is saved, closing restores nothing.
  MnSetSaveUnder(0);
  ASSERT_EQ(TkOpenDialog(framed, 0, 0), 1);
  EXPECT_EQ(framed->save, -1);
  EXPECT_FALSE(framed->flags & kTkDlgSaved);
  TkCloseDialog(framed);
  EXPECT_NE(WholeScreen(), before);
  TkFreeDialog(d);
  TkFreeDialog(framed);
  TkFreeDialog(loose);
}

TEST_F(Dialogs, HiddenFramesAndItemsResaveAndDrop) {
  GfxSetPen(3);
  GfxFillRect(Rc(0, 0, 639, 479), kGfxPatternSolid);
  TkDialog* d = Box(100, 40, kTkHidden);
  d->items[0].scheme = kTkHidden;
  TkSegment seg{5, 5, 50, 5};
  d->segments = &seg, d->segment_count = 1;
  ASSERT_EQ(TkOpenDialog(d, 100, 100), 1);
  EXPECT_EQ(GfxGetPixel(100, 100), 3);  // no frame
  EXPECT_EQ(GfxGetPixel(115, 110), 3);  // the hidden item is not drawn
  EXPECT_NE(GfxGetPixel(120, 105), 3);  // the segment is
  std::vector<uint8_t> shown = WholeScreen();
  TkDropDialogSave(d);  // never resaved: nothing
  EXPECT_EQ(WholeScreen(), shown);
  TkResaveDialog(d);  // hides it, keeping both saves
  EXPECT_EQ(GfxGetPixel(120, 105), 3);
  EXPECT_GT(d->save, 255);
  TkDropDialogSave(d);  // shows it again
  EXPECT_EQ(WholeScreen(), shown);
  EXPECT_LT(d->save, 256);
  TkCloseDialog(d);
  EXPECT_EQ(GfxGetPixel(120, 105), 3);
  for (int i = 0; i < kMnSaveEntries; ++i) EXPECT_EQ(MnSaveEntryAt(i)->kind, 0);
  TkFreeDialog(d);
}

}  // namespace

namespace {

TEST_F(Views, BringingACoveredViewToTheFront) {
  ASSERT_EQ(MnOpenMainView("Main", nullptr), 1);
  std::vector<uint8_t> main_screen = WholeScreen();
  int a = MnCreateView("A", nullptr, 200, 100), b = MnCreateView("B", nullptr, 200, 100);
  MnShowView(a, 100, 100);
  GfxMoveTo(20, 60);
  GfxDrawString("inside A");  // the contents survive the shuffle
  auto inner_a = [&] {
    GfxRect in = *MnViewRect(a, 3);
    GfxOffsetRect(&in, 100, 100);
    GfxPort* keep = GfxGetPort();
    GfxSetPort(GfxScreenPort());
    std::vector<uint8_t> img(GfxImageSize(in));
    GfxImageRead(in, img.data());
    GfxSetPort(keep);
    return img;
  };
  std::vector<uint8_t> a_alone = inner_a();
  MnShowView(b, 150, 150);
  EXPECT_NE(inner_a(), a_alone);
  ASSERT_EQ(MnViewCovered(a), 1);
  MnBringToFront(a);
  EXPECT_EQ(MnTopView(), a);
  EXPECT_EQ(MnViewCovered(a), 0);
  EXPECT_EQ(MnViewCovered(b), 1);
  EXPECT_EQ(inner_a(), a_alone);  // on top, with its contents
  MnHideView(a, 1);
  MnHideView(b, 1);
  EXPECT_EQ(WholeScreen(), main_screen);
  for (int i = 0; i < kMnSaveEntries; ++i) EXPECT_EQ(MnSaveEntryAt(i)->kind, 0) << i;
}

}  // namespace

namespace {

TEST_F(Views, RedrawingTheDialogsOfTheCurrentView) {
  TkDialog* bar = TkNewDialog(1);
  const char* names[] = {"File"};
  TkSetItemTexts(bar->items, names, 1);
  ASSERT_EQ(MnOpenMainView("Main", bar), 1);
  TkDialog* d = Box(120, 41, 7);
  ASSERT_EQ(TkOpenDialog(d, 200, 200), 1);
  EXPECT_EQ(MnViewRecord(0)->dialog_count, 2);  // the menu bar first, then the dialog
  std::vector<uint8_t> shown = WholeScreen();
  GfxSetPen(9);
  GfxFillRect(d->rect, kGfxPatternSolid);
  MnRedrawViewDialogs();
  EXPECT_EQ(WholeScreen(), shown);
  TkCloseDialog(d);
  EXPECT_EQ(MnViewRecord(0)->dialog_count, 1);
  TkFreeDialog(d);
  MnDestroyAllViews();
  TkFreeDialog(bar);
}

}  // namespace
