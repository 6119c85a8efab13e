// Pictures of the items of this library on one screen, and of a help page,
// written to the machine's state/ (NK_KEEP_TEST_MACHINE=1 keeps them) and
// read back: the fills, bars and texts are where they were drawn, in the
// colours of the installed palette, and nothing lies outside the help box.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/input/keyboard.h"
#include "tests/support/png_read.h"
#include "tests/ui3/ui3_fixture.h"
#include "ui/help_view.h"
#include "ui/mn_bars.h"
#include "ui/mn_listbox.h"
#include "ui/mn_message.h"
#include "ui/tk_dialog.h"

namespace {

using Snapshots = Ui3Test;

// The picture's colour of display colour `index` (the DAC's six bits
// widened as the snapshot writes them).
uint32_t Colour(int index) {
  uint16_t rgb[3];
  GfxReadPalette(index, 1, rgb);
  return uint32_t(rgb[0] >> 8) << 16 | uint32_t(rgb[1] >> 8) << 8 | uint32_t(rgb[2] >> 8);
}

// The colours of the pixels x1..x2 of row y.
std::set<uint32_t> RowColours(const Png& p, int x1, int x2, int y) {
  std::set<uint32_t> c;
  for (int x = x1; x <= x2; ++x) c.insert(p.At(x, y));
  return c;
}

TEST_F(Snapshots, ItemsAndAHelpPage) {
  // The menu system as the programs start it, with the installed palette
  // and schemes.
  MnDestroyAllViews();
  char name[] = "TEST";
  char* argv[] = {name, nullptr};
  MnStartup(1, argv);
  MnLoadPalette();
  ASSERT_EQ(TkLoadSchemes("C:\\NK\\NKC.ATT"), 1);
  MnResetViews();
  MnInputOn(0);
  MnOpenMainView("Norrik", nullptr);
  TkItem level, spin, bar, thumb;
  MnInitProgressBar(&level, Rc(420, 60, 600, 80), 1, 1);
  MnDrawBarLevel(&level, 65);
  const char* values[] = {"Dissolve", "Wipe"};
  ASSERT_EQ(MnInitSpinField(&spin, 2, 10), 1);
  TkOffsetItems(&spin, 1, 420, 100);
  MnSetSpinValues(&spin, values);
  MnDrawSpinField(&spin);
  ASSERT_EQ(MnInitScrollItem(&bar, 1, -1, 180), 1);
  TkOffsetItems(&bar, 1, 420, 150);
  MnSetScrollItemPos(&bar, 30);
  MnDrawScrollItem(&bar);
  MnInitScrollThumb(&thumb, Rc(420, 190, 600, 206), 1, 40);
  MnDrawScrollThumb(&thumb);
  MnShowMessage(420, 230, "Getting Ready...");
  TkDialog* list = MnBuildListBox("Select EDL", 7, -1, 20, 0, 0);
  ASSERT_EQ(TkOpenDialog(list, 40, 60), 1);
  const char* edls[] = {"001 Rough cut", "002 Final", "003 Trailer", "004", "005", "006", "007", "008", "009"};
  MnFillListRows(MnListFirstRow(list), 7, edls, nullptr, 9, 0);
  MnDrawListRows(MnListFirstRow(list), nullptr, 7);
  MnDrawScrollBarParts(MnListScrollBar(list));
  TkDialog* progress = MnOpenProgress(420, 300, "Saving EDL", "0:50:100");
  MnSetProgress(progress, 40);
  ASSERT_EQ(GfxSnapshot("ui3_items"), 0);
  Png items;
  ASSERT_TRUE(ReadPng(m_->Path("state/ui3_items.png"), &items));
  // The level bar at 65 % of 420-600: filled in its fill colour up to 537,
  // stippled in its pen and fill beyond.
  uint32_t bar_fill = Colour(TkSchemeFill(30)), bar_pen = Colour(TkSchemePen(30));
  EXPECT_EQ(RowColours(items, 421, 535, 70), std::set<uint32_t>{bar_fill});
  EXPECT_EQ(RowColours(items, 540, 598, 70), (std::set<uint32_t>{bar_fill, bar_pen}));
  // The panel's ground around its line, and its text in the panel's pen.
  EXPECT_EQ(items.At(425, 236), Colour(TkSchemeFill(8)));
  EXPECT_TRUE(RowColours(items, 428, 556, 258).count(Colour(TkSchemePen(8))));
  // The list: the first row's text in the rows' pen on their fill, the
  // eighth string not shown, the thumb at the top of its track.
  TkItem* row = MnListFirstRow(list);
  uint32_t row_pen = Colour(TkSchemePen(21)), row_fill = Colour(TkSchemeFill(21));
  EXPECT_EQ(RowColours(items, row[0].rect.x1 + 4, row[0].rect.x1 + 100, row[0].rect.y2 - 4),
            (std::set<uint32_t>{row_pen, row_fill}));
  EXPECT_EQ(RowColours(items, row[6].rect.x1 + 60, row[6].rect.x2 - 4, row[6].rect.y2 - 4),
            std::set<uint32_t>{row_fill});
  const GfxRect& thumb_at = static_cast<const TkScrollThumbData*>(MnListScrollBar(list)[3].side)->thumb;
  EXPECT_EQ(thumb_at.y1, MnListScrollBar(list)[3].rect.y1);
  // The progress bar at 40 % and the spin field's value box with its text.
  TkItem& progress_bar = progress->items[0];
  const GfxRect& pb = progress_bar.rect;
  EXPECT_EQ(items.At(pb.x1 + 2, (pb.y1 + pb.y2) / 2), Colour(TkSchemeFill(progress_bar.scheme)));
  EXPECT_EQ(RowColours(items, pb.x2 - 20, pb.x2 - 2, (pb.y1 + pb.y2) / 2).size(), 2u);
  const MnSpinFieldData& sd = *MnSpinData(&spin);
  EXPECT_GT(RowColours(items, sd.box.x1 + 2, sd.box.x2 - 2, (sd.box.y1 + sd.box.y2) / 2).size(), 1u);
  MnCloseProgress(progress);
  TkCloseDialog(list);
  TkFreeDialog(list);
  MnCloseMessage();
  for (TkItem* it : {&level, &spin, &bar, &thumb}) TkFreeTypeData(it, 1);

  // A help page of the installed editor help on a clean main view: topic 6
  // (Trim), then Esc.
  MnDestroyAllViews();
  MnResetViews();
  MnOpenMainView("Norrik", nullptr);
  ASSERT_EQ(TkOpenDialog(HelpBox(), 36, 51), 1);
  const GfxRect box = HelpBox()->rect;
  // The viewer reads the BIOS keyboard; one Esc leaves it after a page.
  ASSERT_TRUE(KbdBufferPut(0x011B));
  HelpShow(6);
  ASSERT_EQ(GfxSnapshot("ui3_help"), 0);
  Png help;
  ASSERT_TRUE(ReadPng(m_->Path("state/ui3_help.png"), &help));
  // The first body line's text in the box's pen on its fill, left-aligned
  // at 44; right of the box only the view's ground.
  uint32_t help_pen = Colour(TkSchemePen(13)), help_fill = Colour(TkSchemeFill(13));
  int first = 2 * (HelpHalfRow() + 1) * 4 + 51;
  EXPECT_EQ(RowColours(help, 44, 300, first - 4), (std::set<uint32_t>{help_pen, help_fill}));
  EXPECT_EQ(RowColours(help, box.x1 + 2, 43, first - 4), std::set<uint32_t>{help_fill});
  std::set<uint32_t> outside;
  for (int y = box.y1; y <= box.y2; y += 3)
    for (uint32_t c : RowColours(help, box.x2 + 8, 630, y)) outside.insert(c);
  EXPECT_EQ(outside, std::set<uint32_t>{Colour(TkSchemeFill(0))});
  TkCloseDialog(HelpBox());
}

}  // namespace
