// The shell's text blocks: sizing, drawing with and without lines, and
// editing row by row with the arrows.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/ui3/ui3_fixture.h"
#include "ui/sh_textblock.h"
#include "ui/tk_dialog.h"
#include "ui/tk_loop.h"

namespace {

using TextBlocks = Ui3Test;

TEST_F(TextBlocks, RowsAreEditedInTurnAndTheArrowsWrapOrEnd) {
  TkItem it;
  it.rect = Rc(100, 100, 100, 100);
  ASSERT_EQ(ShTkInitTextBlock(&it, 3, 8), 1);
  EXPECT_EQ(it.type, kTkTypeTextBlock);
  EXPECT_EQ(it.draw_kind, 51);
  EXPECT_EQ(ShTkDrawTextBlock(&it), 0);  // no lines: the box only
  ShTkEditTextBlock(&it);                 // and nothing to edit
  char a[9] = "one", b[9] = "two", c[9] = "three";
  char* lines[] = {a, b, c};
  ShTkSetTextBlockLines(&it, lines);
  EXPECT_EQ(ShTkDrawTextBlock(&it), 3);
  EXPECT_NE(m_->Read("state/text.log").find("\"three\""), std::string::npos);
  // A on the first row, Up wraps to the last, C there, Down past it ends.
  FeedKey('A', 0x1E);
  FeedKey(0, 0x48);
  FeedKey('C', 0x2E);
  FeedKey(0, 0x50);
  TkSetLoopOptions(3);
  ShTkEditTextBlock(&it);
  EXPECT_STREQ(a, "A");
  EXPECT_STREQ(b, "two");
  EXPECT_STREQ(c, "C");
  EXPECT_EQ(TkGetLoopOptions(), 3);
  // Enter steps down; Esc ends and keeps the row as it was.
  FeedKey(13, 0x1C);
  FeedKey('B', 0x30);
  FeedKey(27, 0x01);
  ShTkEditTextBlock(&it);
  EXPECT_STREQ(b, "two");
  TkFreeTypeData(&it, 1);
}

}  // namespace
