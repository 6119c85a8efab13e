// The item loops activate and draw this library's item types through the
// hooks it installs: a spin field stepped by its arrows, a level bar set by
// a click, a text field edited in place, a spin field drawn by the loop.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/dos/dos_files.h"

#include "tests/ui3/ui3_fixture.h"
#include "ui/mn_bars.h"
#include "ui/mn_item_types.h"
#include "ui/sh_textblock.h"
#include "ui/tk_dialog.h"
#include "ui/tk_loop.h"

namespace {

using ItemTypes = Ui3Test;

void PointAt(int x, int y) {
  FeedClick(x, y);
  MnFlushInput();
}

int Mid(int a, int b) { return (a + b) / 2; }

TEST_F(ItemTypes, TheLoopsActivateAndDrawThemThroughTheHooks) {
  MnInstallItemTypes(false);
  const char* values[] = {"Cut", "Dissolve", "Wipe"};
  TkItem items[3];
  ASSERT_EQ(MnInitSpinField(&items[0], 3, 8), 1);
  TkOffsetItems(&items[0], 1, 100, 100);
  MnSetSpinValues(&items[0], values);
  MnSpinFieldData& spin = *MnSpinData(&items[0]);
  TkDrawItem(&items[0]);
  EXPECT_NE(m_->Read("state/text.log").find("\"Cut\""), std::string::npos);
  struct Step {
    const GfxRect* on;
    int16_t index;
  } steps[] = {{&spin.second, 1}, {&spin.second, 2}, {&spin.first, 1}, {&spin.box, 1}, {&spin.first, 0}, {&spin.first, 2}};
  for (const Step& s : steps) {
    PointAt(Mid(s.on->x1, s.on->x2), Mid(s.on->y1, s.on->y2));
    TkActivateItem(items, 0, 3, nullptr);
    EXPECT_EQ(spin.index, s.index);
  }

  MnInitProgressBar(&items[1], Rc(100, 200, 200, 220), 1, 1);
  PointAt(150, 210);
  TkActivateItem(items, 1, 3, nullptr);
  EXPECT_EQ(static_cast<TkLevelBarData*>(items[1].side)->value, 150);

  char name[9] = "Reel";
  items[2].draw_kind = 14;
  items[2].flags = kTkActive | kTkEditOnEntry;
  items[2].scheme = 23;
  items[2].rect = Rc(100, 250, 164, 266);
  ASSERT_EQ(TkSetItemType(&items[2], 1, kTkTypeTextField), 1);
  auto* f = static_cast<TkTextFieldData*>(items[2].side);
  f->length = 8, f->buffer = name;
  struct Case {
    uint16_t options;
    int done;
  } cases[] = {{3 | 8, 1}, {3, 0}};
  for (const Case& c : cases) {
    TkSetLoopOptions(c.options);
    FeedKey(0, 0x4F);  // End: keep the text
    FeedKey('2', 0x03);
    FeedKey(13, 0x1C);
    EXPECT_EQ(TkActivateItem(items, 2, 3, nullptr), c.done) << c.options;
  }
  EXPECT_STREQ(name, "Reel22");
  TkSetLoopOptions(3);
  TkFreeTypeData(items, 3);
}

// The start-up and the screen re-start keep what the program carries: the
// swap file only with the disk back end, and the text blocks it chose.
TEST_F(ItemTypes, StartUpAndRestartKeepWhatTheProgramCarries) {
  char name[] = "TEST";
  char* argv[] = {name, nullptr};
  struct Case {
    const char* program;
    bool shell;
  } cases[] = {{"editor", false}, {"shell", true}};
  for (const Case& c : cases) {
    MnDestroyAllViews();
    MnSetSaveBackEnds(c.shell ? uint16_t(kMnSaveMemory | kMnSaveEms | kMnSaveDisk | kMnSaveRepaint)
                              : uint16_t(kMnSaveEms | kMnSaveRepaint));
    MnSetSaveOptions(kMnSaveDefaultOptions);
    MnStartup(1, argv);
    uint16_t handle;
    bool swap_file = DosOpen(ShTkSwapPath(), 0, &handle) == 0;
    if (swap_file) DosClose(handle);
    EXPECT_EQ(swap_file, c.shell) << c.program;
    EXPECT_EQ(ShTkSwapInfo().open, c.shell) << c.program;
    MnInstallItemTypes(c.shell);

    // After a display change the loops still draw the program's blocks.
    MnReinitScreen(0);
    ASSERT_EQ(MnOpenMainView("Norrik", nullptr), 1);
    TkItem block;
    block.rect = Rc(100, 100, 100, 100);
    ASSERT_EQ(ShTkInitTextBlock(&block, 1, 12), 1);
    char line[13] = "Reel notes";
    char* lines[] = {line};
    ShTkSetTextBlockLines(&block, lines);
    size_t before = m_->Read("state/text.log").size();
    TkDrawItem(&block);
    bool drawn = m_->Read("state/text.log").find("\"Reel notes\"", before) != std::string::npos;
    EXPECT_EQ(drawn, c.shell) << c.program;
    TkFreeTypeData(&block, 1);
    MnShutdown();
  }
  MnSetSaveBackEnds(kMnSaveEms | kMnSaveRepaint);
  MnInstallItemTypes(false);
  MnResetViews();
  ASSERT_EQ(MnOpenMainView("Norrik", nullptr), 1);
}

}  // namespace
