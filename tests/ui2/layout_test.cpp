// Layout geometry: every layout's rectangles, kinds, schemes, flags and
// navigation for an 8 x 16 cell, and the geometry that frames, anchors,
// moves and scales a dialog.
#include <gtest/gtest.h>

#include <vector>

#include "tests/ui2/ui2_fixture.h"
#include "ui/mn_startup.h"
#include "ui/tk_dialog.h"
#include "ui/tk_draw.h"
#include "ui/tk_error.h"
#include "ui/tk_iconset.h"
#include "ui/tk_scheme.h"

namespace {

GfxRect R(int x1, int y1, int x2, int y2) { return GfxRect{int16_t(x1), int16_t(y1), int16_t(x2), int16_t(y2)}; }

::testing::AssertionResult Eq(const GfxRect& got, const GfxRect& want) {
  // Compares field by field so that a mismatch can print both rectangles.
  if (got.x1 == want.x1 && got.y1 == want.y1 && got.x2 == want.x2 && got.y2 == want.y2)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << got.x1 << "," << got.y1 << ")-(" << got.x2 << "," << got.y2
                                       << ") wanted (" << want.x1 << "," << want.y1 << ")-(" << want.x2 << ","
                                       << want.y2 << ")";
}

// Fixture for the layout tests. Dialogs come from Make, which records them so that TearDown can
// free them even when an assertion ends a test early.
class Layout : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    // The pixel values in the tests rest on 8-pixel characters, so a different font stops the test
    // here instead of failing each rectangle.
    ASSERT_EQ(GfxStringWidth("abc"), 24);  // the kit's font has the same cell
  }
  TkDialog* Make(std::vector<const char*> texts) {
    TkDialog* d = TkNewDialog(int16_t(texts.size()));
    // The pointer array dies when Make returns; the strings it names are literals and live on.
    TkSetItemTexts(d->items, texts.data(), int(texts.size()));
    made_.push_back(d);
    return d;
  }
  void TearDown() override {
    // Freed before the base class takes down what the dialogs were made under.
    for (TkDialog* d : made_) TkFreeDialog(d);
    ToolkitTest::TearDown();
  }
  struct Want {
    int kind, frame;
    GfxRect rect;
  };
  // The frame is compared with the dialog's scheme number. Of the flags only the laid-out bit is
  // tested, so other bits may differ.
  void Check(const TkDialog* d, const Want& w) {
    EXPECT_EQ(d->kind, w.kind);
    EXPECT_EQ(d->scheme, w.frame);
    EXPECT_TRUE(d->flags & kTkDlgLaidOut);
    EXPECT_TRUE(Eq(d->rect, w.rect));
  }
  // The index lets a test list just the items it cares about, as the icon grid does with 0 and 3.
  // Flags are compared whole, so an extra bit fails.
  struct ItemWant {
    int index;
    GfxRect rect;
    int draw_kind, scheme, flags, navigation, group;
  };
  void CheckItems(const TkDialog* d, std::vector<ItemWant> want) {
    for (const ItemWant& w : want) {
      const TkItem& it = d->items[w.index];
      EXPECT_TRUE(Eq(it.rect, w.rect)) << "item " << w.index;
      EXPECT_EQ(it.draw_kind, w.draw_kind) << w.index;
      EXPECT_EQ(it.scheme, w.scheme) << w.index;
      EXPECT_EQ(it.flags, w.flags) << w.index;
      EXPECT_EQ(it.navigation, w.navigation) << w.index;
      EXPECT_EQ(it.group, w.group) << w.index;
    }
  }
  std::vector<TkDialog*> made_;
};

TEST_F(Layout, MenuBarAndPullDown) {
  TkDialog* bar = Make({"File", "Edit", "View"});
  // Four characters take 32 pixels and the item adds 10, so items start at 0, 42 and 84.
  // Navigation is 12 for a single row, 3 for a single column and 15 where both directions work.
  ASSERT_EQ(TkLayoutMenu(bar, 1), 1);
  Check(bar, {kTkMenuBar, 5, R(0, 0, 127, 19)});
  CheckItems(bar, {{0, R(0, 0, 41, 19), 13, 17, 0x0103, 12, 0},
                   {1, R(42, 0, 83, 19), 13, 17, 0x0103, 12, 0},
                   {2, R(84, 0, 125, 19), 13, 17, 0x0103, 12, 0}});
  TkDialog* pull = Make({"Open", "Save as", "Two\nlines"});
  // The widest text sets the width of all items. A one-line item is 20 high and the two-line one
  // 36, with 8 pixels free above the first and below the last: 83 + 8 = 91.
  ASSERT_EQ(TkLayoutMenu(pull, 2), 1);
  Check(pull, {kTkPullDown, 6, R(0, 0, 73, 91)});
  CheckItems(pull, {{0, R(0, 8, 73, 27), 13, 18, 0x0103, 3, 0},
                    {1, R(0, 28, 73, 47), 13, 18, 0x0103, 3, 0},
                    {2, R(0, 48, 73, 83), 13, 18, 0x0103, 3, 0}});
  // Any other type: 0x411 and the laid-out flags cleared everywhere.
  TkSetLastError(0);
  EXPECT_EQ(TkLayoutMenu(pull, 3), 0);
  EXPECT_EQ(TkGetLastError(), kTkErrMenuType);
  EXPECT_FALSE(pull->flags & kTkDlgLaidOut);
  EXPECT_EQ(TkCountFlaggedItems(pull->items, 3, kTkLaidOut), 0);
}

TEST_F(Layout, ButtonAndIconGrids) {
  TkDialog* g = Make({"A", "BB", "CCC", "D"});
  // The widest text, "CCC" at 24 pixels, plus 16 gives all four buttons their 40-pixel width. Two
  // steps of 45 and two of 29 give the outer corner (90, 58).
  ASSERT_EQ(TkLayoutButtonGrid(g, 2, 2), 1);
  // Cells of 40 x 24 in scheme 19 (raised, 3 pixels): frames 46 wide share
  // their edge lines, so the step is 45 across and 29 down.
  Check(g, {kTkButtonGrid, 9, R(0, 0, 90, 58)});
  CheckItems(g, {{0, R(3, 3, 42, 26), 11, 19, 0x0103, 15, 0},
                 {1, R(48, 3, 87, 26), 11, 19, 0x0103, 15, 0},
                 {2, R(3, 32, 42, 55), 11, 19, 0x0103, 15, 0},
                 {3, R(48, 32, 87, 55), 11, 19, 0x0103, 15, 0}});
  TkDialog* row = Make({"A", "B"});
  TkLayoutButtonGrid(row, 2, 1);
  EXPECT_EQ(row->items[0].navigation, 12);

  TkDialog* icons = Make({"", "", "", "", ""});
  // Cleared first, so the code read afterwards comes from this call.
  TkSetLastError(0);
  EXPECT_EQ(TkLayoutIconGrid(icons, -1, nullptr, 2, 2), 0);  // no set loaded
  EXPECT_EQ(TkGetLastError(), kTkErrNoIconSet);
  // A refused layout must leave the dialog unchanged, so kind is still 0.
  EXPECT_EQ(icons->kind, 0);
  int slot = TkLoadIconSet("C:\\NK\\NK3C.ICN");
  ASSERT_GE(slot, 0);
  int w, h;
  TkIconSize(&w, &h);
  // Five items meet four cells; this odd rectangle shows whether the surplus item is touched.
  icons->items[4].rect = R(1, 2, 3, 4);
  int16_t numbers[] = {7, 8, 9, 10, 11};
  // Slot -1 stands for the current set, the one just loaded, and the item's record must hold its
  // real slot.
  ASSERT_EQ(TkLayoutIconGrid(icons, -1, numbers, 2, 2), 1);
  int sx = w + 5, sy = h + 5;  // scheme 22 frames 3 pixels round a w x h cell
  Check(icons, {kTkIconGrid, 10, R(0, 0, 2 * sx, 2 * sy)});
  // With 32-pixel icons sx would be 37, and item 3 would run from x 40 to 71, again 32 wide.
  CheckItems(icons, {{0, R(3, 3, w + 2, h + 2), 12, 22, 0x0803, 15, 0},
                     {3, R(3 + sx, 3 + sy, w + 2 + sx, h + 2 + sy), 12, 22, 0x0803, 15, 0}});
  EXPECT_TRUE(Eq(icons->items[4].rect, R(1, 2, 3, 4)));  // beyond the cells: kept
  auto* icon = static_cast<const TkIconData*>(icons->items[3].side);
  EXPECT_EQ(icon->slot, slot);
  EXPECT_EQ(icon->icon, 10);
  TkDialog* numbered = Make({"", ""});
  // Without a number list the icons are numbered from 1 in item order, so item 1 shows icon 2.
  TkLayoutIconGrid(numbered, slot, nullptr, 3, 1);
  EXPECT_EQ(static_cast<const TkIconData*>(numbered->items[1].side)->icon, 2);
  EXPECT_EQ(numbered->items[0].navigation, 12);
  TkFreeIconSet(slot);
}

TEST_F(Layout, MessageBox) {
  TkDialog* d = Make({" Yes ", " No "});
  TkTextLine lines[2] = {{0, 0, "Hello"}, {0, 0, "World!!"}};
  d->text = "Note";
  d->lines = lines;
  d->line_count = 2;
  ASSERT_EQ(TkLayoutMessageBox(d, -1, -1), 1);
  // Width: the widest of line + 2 cells (72), title + 2 cells (48), the
  // buttons' text with a cell between (104), and the buttons themselves
  // (two frames of 62 three pixels apart) with a cell at either side (143).
  // Height: half a cell, three title rows, the buttons and a cell, the lines
  // and half a cell.
  Check(d, {kTkMessageBox, 7, R(0, 0, 142, 127)});
  // Both buttons take the width of " Yes ", 40 + 16 = 56. With 3-pixel frames they cover x 8 to 69
  // and 73 to 134, which leaves 8 pixels at either side of the 143.
  CheckItems(d, {{0, R(11, 89, 66, 112), 11, 19, 0x0103, 12, 0}, {1, R(76, 89, 131, 112), 11, 19, 0x0103, 12, 0}});
  // The widest line is 56 pixels, and (143 - 56) / 2 rounds down to 43. The second line stands one
  // 16-pixel row lower.
  EXPECT_EQ(lines[0].x, 43);
  EXPECT_EQ(lines[0].y, 57);
  EXPECT_EQ(lines[1].y, 73);
  // No title and no lines: half a cell plus a cell, plus the buttons.
  TkDialog* bare = Make({" Okay "});
  // A given width is used as it is, so 200 ends at x 199; -1 leaves the height to be worked out.
  TkLayoutMessageBox(bare, 200, -1);
  EXPECT_TRUE(Eq(bare->rect, R(0, 0, 199, 55)));
  // The button is 48 + 16 = 64 wide, so this comes to 68.
  EXPECT_EQ(bare->items[0].rect.x1, (200 - 63 - 1) / 2);  // centred: half((1 - n) x step - B.x2 + width)
}

// With -1 for the width the box must grow to fit its buttons, whichever of title, message or
// buttons is widest.
TEST_F(Layout, MessageBoxesOfTheirOwnWidthHoldTheirButtons) {
  struct Case {
    const char* what;
    std::vector<const char*> buttons;
    const char* title;
    const char* line;
  } cases[] = {
      {"one button, nothing else", {" Okay "}, "", nullptr},
      {"two short buttons", {" Yes ", " No "}, "Note", "Hi"},
      {"the default pair", {" Okay ", "Cancel"}, "Cannot Trim", "Lift in Progress"},
      {"three buttons", {"Normal ", "Reverse", "Cancel"}, "", "Which way?"},
      {"a message wider than the buttons", {" Okay "}, "", "A message line much wider than one button"},
  };
  for (const Case& c : cases) {
    TkDialog* d = Make(c.buttons);
    // The dialog only points at this line, so it has to live until the box has been closed.
    TkTextLine line{0, 0, c.line};
    d->text = c.title;
    d->lines = c.line ? &line : nullptr;
    d->line_count = c.line ? 1 : 0;
    ASSERT_EQ(TkLayoutMessageBox(d, -1, -1), 1) << c.what;
    for (int i = 0; i < d->item_count; ++i) {
      GfxRect f;
      // The frame is tested, not the item's rectangle, because the raised border lies 3 pixels
      // outside it and could stick out on its own.
      TkFrameRect(d->items[i].rect, &f, d->items[i].scheme);
      EXPECT_GE(f.x1, d->rect.x1) << c.what << " button " << i;
      EXPECT_LE(f.x2, d->rect.x2) << c.what << " button " << i;
      EXPECT_GE(f.y1, d->rect.y1) << c.what << " button " << i;
      EXPECT_LE(f.y2, d->rect.y2) << c.what << " button " << i;
    }
    // On the screen and off again: the screen is the one it was.
    std::vector<uint8_t> before = WholeScreen();
    ASSERT_EQ(TkOpenDialog(d, 200, 150), 1) << c.what;
    // Shows that the box was drawn at all; without this the comparison after closing would pass
    // for a box that never appeared.
    EXPECT_NE(WholeScreen(), before) << c.what;
    TkCloseDialog(d);
    EXPECT_EQ(WholeScreen(), before) << c.what;
  }
}

TEST_F(Layout, ChoiceBoxes) {
  TkDialog* d = Make({"Red", "Green", " Ok ", "Cancel"});
  d->text = "Pick";
  TkSetLastError(0);
  EXPECT_EQ(TkLayoutChoiceBox(d, 3, 2, 0, -1, -1), 0);  // 3 + 2 is not 4
  EXPECT_EQ(TkGetLastError(), kTkErrCountMismatch);
  // The counts are checked before anything is written, so neither the dialog nor its items have
  // changed.
  EXPECT_EQ(d->kind, 0);
  EXPECT_EQ(d->items[0].flags, 0);
  ASSERT_EQ(TkLayoutChoiceBox(d, 2, 2, 0, -1, -1), 1);
  Check(d, {kTkChoiceBox, 7, R(0, 0, 151, 158)});
  // The choices form group 1 and move in a column; the buttons stay in group 0. Both buttons are
  // 64 wide, as "Cancel" needs 48 + 16.
  CheckItems(d, {{0, R(42, 48, 61, 67), 11, 20, 0x0107, 3, 1},
                 {1, R(42, 83, 61, 102), 11, 20, 0x0107, 3, 1},
                 {2, R(8, 120, 71, 143), 11, 19, 0x0143, 15, 0},
                 {3, R(81, 120, 144, 143), 11, 19, 0x0143, 15, 0}});
  // The same dialog is laid out again, now exclusive, which adds 0x10 to the choices' flags:
  // 0x0107 becomes 0x0117.
  ASSERT_EQ(TkLayoutChoiceBox(d, 2, 2, 1, -1, -1), 1);
  EXPECT_EQ(d->kind, kTkExclusiveChoiceBox);
  EXPECT_EQ(d->items[1].flags, 0x0117);
}

TEST_F(Layout, FieldBox) {
  TkDialog* d = Make({"Name", "Reel", " Ok "});
  // Each buffer has one byte more than its field length, for the closing zero.
  char name[11] = "", reel[4] = "";
  char* buffers[] = {name, reel};
  int16_t lengths[] = {10, 3};
  EXPECT_EQ(TkLayoutFieldBox(d, 2, 2, buffers, lengths, -1, -1), 0);
  EXPECT_EQ(TkGetLastError(), kTkErrCountMismatch);
  ASSERT_EQ(TkLayoutFieldBox(d, 2, 1, buffers, lengths, -1, -1), 1);
  Check(d, {kTkFieldBox, 12, R(0, 0, 141, 117)});
  // A field is as wide as its length in characters: 10 give 80 pixels, x 53 to 132, and 3 give 24,
  // x 53 to 76.
  CheckItems(d, {{0, R(53, 16, 132, 31), 14, 23, 0x0981, 3, 1},
                 {1, R(53, 46, 76, 61), 14, 23, 0x0981, 3, 1},
                 {2, R(47, 79, 94, 102), 11, 19, 0x0143, 15, 0}});
  auto* f = static_cast<const TkTextFieldData*>(d->items[1].side);
  EXPECT_EQ(f->length, 3);
  // The field keeps the caller's pointer and makes no copy, so the buffer must outlive the use of
  // the dialog.
  EXPECT_EQ(f->buffer, reel);
  EXPECT_EQ(d->items[1].type, kTkTypeTextField);
}

TEST_F(Layout, FramesAnchorsMovesAndScaling) {
  // Borders that are not the same on all sides: 2 pixels at the left and top for both, but 4 at
  // the right and bottom for the shadow and 6 for the stacked one.
  uint8_t shadow[10] = {0, 7, 16, 2, 1, 0, 1, 0, 0, 0}, stacked[10] = {0, 7, 64, 2, 1, 0, 1, 0, 0, 0};
  TkSetScheme(60, shadow);
  TkSetScheme(61, stacked);
  struct Case {
    int scheme;
    GfxRect frame;  // of the content rectangle (100, 100)-(200, 150)
  } cases[] = {{5, R(100, 100, 200, 150)},  {3, R(99, 99, 201, 151)}, {9, R(97, 97, 203, 153)},
               {0, R(96, 96, 204, 154)},    {23, R(96, 96, 204, 154)}, {60, R(98, 98, 204, 154)},
               {61, R(98, 98, 206, 156)},   {-11, R(100, 100, 200, 150)}};
  for (const Case& c : cases) {
    GfxRect f, back;
    TkFrameRect(R(100, 100, 200, 150), &f, c.scheme);
    EXPECT_TRUE(Eq(f, c.frame)) << "scheme " << c.scheme;
    // Taking the frame off again must give back the content rectangle, so the two functions have
    // to agree on each border, uneven ones included.
    TkContentRect(f, &back, c.scheme);
    EXPECT_TRUE(Eq(back, R(100, 100, 200, 150))) << "scheme " << c.scheme;
  }

  TkDialog* d = Make({"x"});
  TkSegment seg[1] = {{1, 2, 3, 4}};
  TkTextLine line[1] = {{5, 6, "t"}};
  d->segments = seg, d->segment_count = 1, d->lines = line, d->line_count = 1;
  d->scheme = kTkHidden;
  d->rect = R(0, 0, 19, 9);
  d->items[0].rect = R(2, 2, 5, 5);
  // The anchor says which part of the dialog lands on the point. For a width of 20 at x 100, -1
  // puts the left edge at 100, 1 puts it at 80 and 0 at 90.
  struct Anchor {
    int h, v;
    GfxRect want;
  } anchors[] = {{-1, -1, R(100, 50, 119, 59)}, {1, 1, R(80, 40, 99, 49)}, {0, 0, R(90, 45, 109, 54)}};
  for (const Anchor& a : anchors) {
    TkSetDialogAnchor(a.h, a.v);
    TkMoveDialogTo(d, 100, 50);
    EXPECT_TRUE(Eq(d->rect, a.want)) << a.h;
    // Items, segments and text lines hold screen positions, so each must shift by the same amount
    // as the dialog.
    EXPECT_EQ(d->items[0].rect.x1, a.want.x1 + 2);
    EXPECT_EQ(seg[0].y2, a.want.y1 + 4);
    EXPECT_EQ(line[0].x, a.want.x1 + 5);
    // The anchor is toolkit state and outlasts the move; it is put back so that moving to (0, 0)
    // restores the starting rectangle.
    TkSetDialogAnchor(-1, -1);
    TkMoveDialogTo(d, 0, 0);
    EXPECT_TRUE(Eq(d->rect, R(0, 0, 19, 9)));
  }
  // Nested dialogs move with their parent; side-record geometry moves too.
  TkDialog* nested = Make({"n"});
  nested->scheme = kTkHidden;
  d->items[0].type = kTkTypeNested;
  d->items[0].side = nested;
  TkMoveDialogTo(d, 10, 20);
  EXPECT_TRUE(Eq(nested->rect, R(10, 20, 10, 20)));
  // Unhooked, so the next move concerns d alone.
  d->items[0].type = 0, d->items[0].side = nullptr;
  TkMoveDialogTo(d, 0, 0);

  TkDialog* bars = Make({"", ""});
  // Setting the type also gives the item its side record, which the casts below rely on.
  ASSERT_EQ(TkSetItemType(bars->items, 1, kTkItemLevelBar), 1);
  ASSERT_EQ(TkSetItemType(bars->items + 1, 1, kTkTypeScrollBar), 1);
  auto* level = static_cast<TkLevelBarData*>(bars->items[0].side);
  *level = TkLevelBarData{2, 4, 10, 20, 15, R(1, 1, 2, 2)};
  auto* scroll = static_cast<TkScrollBarData*>(bars->items[1].side);
  scroll->orientation = 1, scroll->position[0] = 7, scroll->part[5] = R(3, 3, 4, 4);
  // The two offsets differ widely, so a mix-up of x and y shows in the numbers.
  TkOffsetItems(bars->items, 2, 100, 1000);
  EXPECT_EQ(level->minimum, 1010);  // vertical: the position words move with y
  EXPECT_TRUE(Eq(level->bar, R(101, 1001, 102, 1002)));
  // Orientation 1 is horizontal, so this position follows x: 7 + 100.
  EXPECT_EQ(scroll->position[0], 107);
  EXPECT_TRUE(Eq(scroll->part[5], R(103, 1003, 104, 1004)));

  // Design cells of 4 x 8 scaled to the 8 x 16 font once, before the first
  // open; a laid-out dialog is never scaled again.
  TkDialog* cells = Make({"c"});
  cells->rect = R(0, 0, 10, 5);
  cells->items[0].rect = R(1, 1, 3, 3);
  // The design cell is packed with its width in the low byte and its height in the high byte. From
  // 4 x 8 to 8 x 16 both directions double, so (10, 5) becomes (20, 10).
  cells->cell_or_id = 4 | (8 << 8);
  cells->flags = kTkDlgScale;
  TkScaleDialogOnce(cells);
  EXPECT_TRUE(Eq(cells->rect, R(0, 0, 20, 10)));
  EXPECT_TRUE(Eq(cells->items[0].rect, R(2, 2, 6, 6)));
  // Compared whole: the scale request is gone and the laid-out bit has taken its place.
  EXPECT_EQ(cells->flags, kTkDlgLaidOut);
  // Asking again shows that the laid-out bit wins over the request; otherwise the rectangle would
  // double to (40, 20).
  cells->flags |= kTkDlgScale;
  TkScaleDialogOnce(cells);
  EXPECT_TRUE(Eq(cells->rect, R(0, 0, 20, 10)));
  // x 0 to 20 is 21 pixels, and 21 + 2 * 4 = 29.
  EXPECT_EQ(TkDialogFrameWidth(cells), 29);  // scheme 0: 4 pixels of raised border each side
}

}  // namespace
