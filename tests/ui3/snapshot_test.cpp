// Pictures of the items of this library on one screen, and of a help page,
// written to the machine's state/ for looking at (NK_KEEP_TEST_MACHINE=1
// keeps them).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "platform/input/keyboard.h"
#include "tests/ui3/ui3_fixture.h"
#include "ui/help_view.h"
#include "ui/mn_bars.h"
#include "ui/mn_listbox.h"
#include "ui/mn_message.h"
#include "ui/tk_dialog.h"

namespace {

using Snapshots = Ui3Test;

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && st.st_size > 0;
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
  EXPECT_TRUE(Exists(m_->Path("state/ui3_items.png")));
  MnCloseProgress(progress);
  TkCloseDialog(list);
  TkFreeDialog(list);
  MnCloseMessage();
  for (TkItem* it : {&level, &spin, &bar, &thumb}) TkFreeTypeData(it, 1);

  // A help page of the installed editor help: topic 6 (Trim), then Esc.
  ASSERT_EQ(TkOpenDialog(HelpBox(), 36, 51), 1);
  // The viewer reads the BIOS keyboard; one Esc leaves it after a page.
  ASSERT_TRUE(KbdBufferPut(0x011B));
  HelpShow(6);
  ASSERT_EQ(GfxSnapshot("ui3_help"), 0);
  EXPECT_TRUE(Exists(m_->Path("state/ui3_help.png")));
  TkCloseDialog(HelpBox());
}

}  // namespace
