// Level bars, scroll thumbs, scroll-bar items and spin fields: their
// arithmetic on ordinary and degenerate sizes, and what they draw.
#include <gtest/gtest.h>

#include "tests/ui3/ui3_fixture.h"
#include "ui/mn_bars.h"
#include "ui/tk_dialog.h"
#include "ui/tk_draw.h"

namespace {

using Bars = Ui3Test;

// A level is the bar's start plus its length times the percent: 10 + 100 * 50 / 100 = 60. A
// vertical bar fills from the bottom, so 25 % of 100 to 300 stops at 300 - 50 = 250. Percents
// outside 0 to 100 are held to the ends.
TEST_F(Bars, LevelBarsFillToTheirPercentWithinTheBar) {
  struct Case {
    const char* name;
    GfxRect bar;
    int orientation, percent;
    int16_t level;
  } cases[] = {
      {"half", Rc(10, 40, 110, 60), 1, 50, 60},     {"empty", Rc(10, 40, 110, 60), 1, 0, 10},
      {"full", Rc(10, 40, 110, 60), 1, 100, 110},   {"beyond", Rc(10, 40, 110, 60), 1, 250, 110},
      {"below", Rc(10, 40, 110, 60), 1, -5, 10},    {"vertical", Rc(200, 100, 220, 300), 2, 25, 250},
      {"one pixel", Rc(300, 40, 300, 60), 1, 70, 300},
  };
  for (const Case& c : cases) {
    TkItem it;
    MnInitProgressBar(&it, c.bar, c.orientation, 1);
    ASSERT_TRUE(it.side) << c.name;
    // Four pixels around the bar are cleared as well, so that a stray pixel beside it would show
    // against pen 0.
    GfxSetPen(0);
    GfxFillRect(TkInset(c.bar, -4, -4), kGfxPatternSolid);
    MnDrawBarLevel(&it, c.percent);
    auto& d = *static_cast<TkLevelBarData*>(it.side);
    EXPECT_EQ(d.value, c.level) << c.name;
    // Nothing is drawn outside the bar.
    EXPECT_EQ(GfxGetPixel(c.bar.x2 + 1, c.bar.y1), 0) << c.name;
    EXPECT_EQ(GfxGetPixel(c.bar.x1 - 1, c.bar.y2), 0) << c.name;
    TkFreeTypeData(&it, 1);
  }
  // A horizontal bar at 50 %: the fill colour up to 60, the stipple after.
  TkItem it;
  MnInitProgressBar(&it, Rc(10, 40, 110, 60), 1, 1);
  MnDrawBarLevel(&it, 50);
  int fill = TkSchemeFill(30), pen = TkSchemePen(30);
  // 35 + 41 is even, where the stipple would show the pen, so the fill colour at x = 35 proves
  // that the level is solid.
  for (int x : {10, 35, 60}) EXPECT_EQ(GfxGetPixel(x, 41), fill) << x;
  EXPECT_EQ(GfxGetPixel(62, 40), pen);  // x + y even: the pen
  EXPECT_EQ(GfxGetPixel(61, 40), fill);
  TkFreeTypeData(&it, 1);
}

// The percent is the distance from the bar's start over its length: x = 35 gives (35 - 10) * 100 /
// 100 = 25. Both end pixels belong to the bar, and a click outside it on either axis gives -1.
TEST_F(Bars, ClicksOnABarGiveTheirPercent) {
  TkItem it;
  MnInitProgressBar(&it, Rc(10, 40, 110, 60), 1, 1);
  struct Case {
    int x, y;
    int16_t percent;
  } cases[] = {{10, 50, 0}, {110, 50, 100}, {35, 45, 25}, {9, 50, -1}, {50, 61, -1}};
  for (const Case& c : cases) {
    // MnClickBar is given no point, so the click has to be fed before the call.
    FeedClick(c.x, c.y);
    MnFlushInput();
    EXPECT_EQ(MnClickBar(&it), c.percent) << c.x << "," << c.y;
  }
  TkFreeTypeData(&it, 1);
  // A one-pixel bar never divides by its length.
  MnInitProgressBar(&it, Rc(300, 40, 300, 60), 1, 1);
  FeedClick(300, 50);
  // 0 still means a hit here, as a miss would be -1.
  EXPECT_EQ(MnClickBar(&it), 0);
  TkFreeTypeData(&it, 1);
}

TEST_F(Bars, ThumbsMoveWithinTheirTravel) {
  struct Case {
    const char* name;
    GfxRect track;
    int orientation, length, percent;
    // start and end bound the thumb's leading edge, so end is the track's last pixel less the
    // length plus 1: 150 - 20 + 1 = 131. Half of that travel of 81 is 40.5, rounded to 41, which
    // gives position 91; going back, 41 / 81 rounds to 51 %. Length -1 takes half the track, and a
    // thumb that fills the track has no travel and reads 0 %.
    int16_t start, end, position, percent_after;
  } cases[] = {
      {"vertical", Rc(10, 50, 30, 150), 2, 20, 50, 50, 131, 91, 51},
      {"horizontal half", Rc(100, 10, 299, 30), 1, -1, 100, 100, 200, 200, 100},
      {"beyond", Rc(100, 10, 299, 30), 1, 40, 150, 100, 260, 260, 100},
      {"as long as the track", Rc(100, 10, 299, 30), 1, 200, 60, 100, 100, 100, 0},
      {"longer than the track", Rc(100, 10, 299, 30), 1, 500, 60, 100, 100, 100, 0},
  };
  for (const Case& c : cases) {
    TkItem it;
    MnInitScrollThumb(&it, c.track, c.orientation, c.length);
    MnDrawScrollThumb(&it);
    auto& d = *static_cast<TkScrollThumbData*>(it.side);
    EXPECT_EQ(d.position[0], c.start) << c.name;
    EXPECT_EQ(d.position[1], c.end) << c.name;
    MnMoveScrollThumb(&it, c.percent);
    EXPECT_EQ(d.position[2], c.position) << c.name;
    // The rectangle that is drawn has to follow the stored position along the bar's own axis.
    EXPECT_EQ(c.orientation == 2 ? d.thumb.y1 : d.thumb.x1, c.position) << c.name;
    EXPECT_EQ(MnThumbPercent(d), c.percent_after) << c.name;
    TkFreeTypeData(&it, 1);
  }
}

TEST_F(Bars, ScrollBarItemsLayOutButtonsTrackAndThumb) {
  TkItem it;
  ASSERT_EQ(MnInitScrollItem(&it, 1, 17, 120), 1);
  auto& d = *static_cast<TkScrollBarData*>(it.side);
  // b = min(16 - 1, 118 / 6) = 15: the jump-to-start button spans x 0-15.
  GfxRect start;
  // A part holds the content area inside its button's frame, so the expected edges come from the
  // outer rectangle through the same scheme.
  TkContentRect(Rc(0, 0, 15, 16), &start, 36);
  EXPECT_EQ(d.part[2].x1, start.x1);
  EXPECT_EQ(d.part[2].x2, start.x2);
  GfxRect end;
  TkContentRect(Rc(104, 0, 119, 16), &end, 36);
  EXPECT_EQ(d.part[5].x2, end.x2);
  // Along the bar the parts run 2, 3, track, 4, 5. A button may share the track's edge pixel but
  // not pass it.
  EXPECT_LT(d.part[3].x2, d.part[1].x1 + 1);
  EXPECT_GT(d.part[4].x1, d.part[1].x2 - 1);
  EXPECT_EQ(d.position[0], d.part[1].x1);
  MnSetScrollItemPos(&it, 100);
  EXPECT_EQ(d.position[2], d.position[1]);
  EXPECT_EQ(d.part[0].x1, d.position[1]);
  MnSetScrollItemPos(&it, 0);
  EXPECT_EQ(d.part[0].x1, d.position[0]);
  MnDrawScrollItem(&it);
  TkFreeTypeData(&it, 1);
  // Bars too small for buttons keep their rectangles in order.
  for (int length : {1, 2, 6}) {
    TkItem tiny;
    ASSERT_EQ(MnInitScrollItem(&tiny, 2, 3, length), 1);
    auto& t = *static_cast<TkScrollBarData*>(tiny.side);
    // With a start beyond the end the travel would be negative, and the move to 50 % below would
    // have no valid range.
    EXPECT_LE(t.position[0], t.position[1]) << length;
    MnSetScrollItemPos(&tiny, 50);
    MnDrawScrollItem(&tiny);
    TkFreeTypeData(&tiny, 1);
  }
}

TEST_F(Bars, SpinFieldsStepRoundTheirValues) {
  const char* values[] = {"Cut", "Dissolve", "Wipe", "Key", "Fade"};
  TkItem it;
  ASSERT_EQ(MnInitSpinField(&it, 5, 8), 1);
  MnSetSpinValues(&it, values);
  MnSpinFieldData& d = *MnSpinData(&it);
  // The three parts touch, left to right.
  EXPECT_LT(d.first.x2, d.box.x1);
  EXPECT_LT(d.box.x2, d.second.x1);
  EXPECT_EQ(it.rect.x1, d.first.x1);
  EXPECT_EQ(it.rect.x2, d.second.x2);
  MnDrawSpinField(&it);
  struct Step {
    int delta;
    int16_t index;
  } steps[] = {{-1, 4}, {+1, 0}, {+1, 1}, {+1, 2}, {+1, 3}, {+1, 4}, {+1, 0}, {-1, 4}};
  // The index carries over from step to step: -1 from 0 wraps to 4, the last of five values, and
  // +1 from 4 returns to 0.
  for (const Step& s : steps) {
    MnStepSpinField(&it, s.delta);
    EXPECT_EQ(d.index, s.index);
  }
  // Drawn text is logged, so finding "Fade" shows that a step redraws the field with its new
  // value.
  std::string log = m_->Read("state/text.log");
  EXPECT_NE(log.find("\"Fade\""), std::string::npos);
  EXPECT_NE(log.find("\"Cut\""), std::string::npos);
  TkFreeTypeData(&it, 1);

  // No values, or none to step through: nothing drawn, the index stays 0.
  TkItem empty;
  ASSERT_EQ(MnInitSpinField(&empty, 0, 4), 1);
  // The values are real but the count is 0, so the count alone must stop the stepping and the
  // drawing.
  MnSetSpinValues(&empty, values);
  for (int delta : {-1, +1, -3}) {
    MnStepSpinField(&empty, delta);
    EXPECT_EQ(MnSpinData(&empty)->index, 0);
  }
  MnDrawSpinField(&empty);
  TkFreeTypeData(&empty, 1);
}

}  // namespace
