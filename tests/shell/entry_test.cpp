// The shell's field start without a caret, beside the toolkit's own.
#include <gtest/gtest.h>

#include "shell/sh_entry.h"
#include "tests/shell/shell_test_util.h"
#include "ui/mn_textfield.h"

namespace {

// Begins the same text field with the toolkit's start and with the shell's, and checks that only
// the shown flag differs and that ending the field keeps its text.
class ShellEntry : public ShellMenuTest {};

TEST_F(ShellEntry, AFieldStartedWithoutItsCaret) {
  // Room for the field's eight characters and the closing null.
  char text[9] = "DISK 01";
  for (bool caret : {true, false}) {
    SCOPED_TRACE(caret ? "the toolkit's start" : "without the caret");
    if (caret) MnTextFieldBegin(100, 200, text, 8, 23, -1);
    else MnTextFieldBeginNoCaret(100, 200, text, 8, 23);
    EXPECT_EQ(MnActiveField().active, 1);
    EXPECT_EQ(MnActiveField().shown, caret ? 1 : 0);
    EXPECT_EQ(MnActiveField().length, 7);
    MnTextFieldEnd(text, 1);
    EXPECT_STREQ(text, "DISK 01");
  }
  EXPECT_TRUE(TextDrawn(*m_, "DISK 01"));
}

}  // namespace
