// A toolkit on a fresh machine for the view, dialog and loop tests: the
// 640 x 480 screen with an 8 x 16 cell, empty views, the default schemes,
// and the whole screen as an image for before-and-after comparisons.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/support/test_machine.h"
#include "tests/ui/ui_test_util.h"
#include "ui/mn_save.h"
#include "ui/mn_startup.h"
#include "ui/mn_view.h"
#include "ui/tk_scheme.h"

inline ::testing::AssertionResult SameRect(const GfxRect& got, const GfxRect& want) {
  if (got.x1 == want.x1 && got.y1 == want.y1 && got.x2 == want.x2 && got.y2 == want.y2)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << got.x1 << "," << got.y1 << ")-(" << got.x2 << "," << got.y2
                                       << ") wanted (" << want.x1 << "," << want.y1 << ")-(" << want.x2 << ","
                                       << want.y2 << ")";
}

class ToolkitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_ = std::make_unique<TestMachine>();
    ASSERT_TRUE(StartTestScreen());
  }
  void TearDown() override {
    MnFreeAllAreas();
    MnDestroyAllViews();
  }
  std::unique_ptr<TestMachine> m_;
};
