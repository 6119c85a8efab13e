// The toolkit on a fresh machine for the message, bar and field tests: the
// 640 x 480 screen with an 8 x 16 cell, the main view, the default schemes,
// and input records fed to the menu system as the kit would deliver them.
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "platform/gfx/gfx.h"
#include "tests/support/test_machine.h"
#include "tests/ui/ui_test_util.h"
#include "ui/mn_input.h"
#include "ui/mn_save.h"
#include "ui/mn_startup.h"
#include "ui/mn_view.h"
#include "ui/tk_scheme.h"

// A key as the kit reports it (character byte, scan byte).
inline void FeedKey(uint8_t ch, uint8_t scan, uint16_t state = 0) {
  GfxInputRecord r;
  r.ch = ch, r.scan = scan, r.state = state;
  MnHandleRaw(r);
}

// A left click at (x, y): the press and the release, stamped `stamp`.
inline void FeedClick(int x, int y, uint16_t stamp = 0) {
  GfxMoveCursor(x, y);
  GfxInputRecord r;
  r.x = int16_t(x), r.y = int16_t(y), r.stamp = stamp;
  r.state = kMnButtonLeft;
  MnHandleRaw(r);
  r.state = 0;
  MnHandleRaw(r);
}

class Ui3Test : public ::testing::Test {
 protected:
  void SetUp() override {
    m_ = std::make_unique<TestMachine>();
    ASSERT_TRUE(StartTestScreen());
    ASSERT_EQ(MnOpenMainView("Norrik", nullptr), 1);
    MnInputOn(0);
  }
  void TearDown() override {
    MnInputOff();
    MnFreeAllAreas();
    MnDestroyAllViews();
  }
  std::unique_ptr<TestMachine> m_;
};
