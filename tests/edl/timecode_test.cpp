// Time code: both rates, checked against labels counted one by one.
#include "edl/timecode.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The existing labels of one day at the current rate, in order: entry P is
// the label of frame P.
std::vector<int32_t> DayOfLabels() {
  std::vector<int32_t> labels;
  const int32_t day = TcFrameRate() == 25 ? 24 * 90000 : 24 * 108000;
  for (int32_t l = 0; l < day + 20000; ++l) {
    bool dropped = TcFrameRate() != 25 && l % 1800 < 2 && (l / 1800) % 10 != 0;
    if (!dropped) labels.push_back(l);
  }
  return labels;
}

// The two-pass formula as it was first written, for comparison.
int32_t TwoPass(int32_t l, int32_t n) {
  int32_t t = l + n;
  int32_t t1 = t + 2 * (t / 1800 - l / 1800) - 2 * (t / 18000 - l / 18000);
  int32_t t2 = t1 + 2 * (t1 / 1800 - t / 1800) - 2 * (t1 / 18000 - t / 18000);
  if (t2 % 1800 == 0 && t2 % 18000 != 0) t2 += 1;
  if (t2 % 1800 == 1 && t2 % 18000 != 1) t2 += 1;
  return t2;
}

class TimeCode : public ::testing::Test {
 protected:
  void TearDown() override { TcSetFrameRate(30); }
};

TEST_F(TimeCode, DropFrameLabelsOfAWholeDayFromZero) {
  TcSetFrameRate(30);
  std::vector<int32_t> labels = DayOfLabels();
  const int32_t day = 24 * 107892;  // real frames in a day
  int wrong_two_pass = 0;
  for (int32_t p = 0; p < day; ++p) {
    int32_t got = TcAddFrames(0, p);
    ASSERT_EQ(got, labels[size_t(p)]) << "frame " << p;
    int32_t old = TwoPass(0, p);
    if (old != got) ++wrong_two_pass;
    ASSERT_TRUE(old == got || p >= 1801799) << "frame " << p;
    ASSERT_EQ(TcLabelOfFrame(p), got);
    ASSERT_EQ(TcFrameOfLabel(got), p) << "label " << got;
  }
  // The uncorrected two passes fall one label short late in the day.
  EXPECT_GT(wrong_two_pass, 0);
  EXPECT_EQ(TwoPass(0, 1801799), 1803602);
  EXPECT_EQ(TcAddFrames(0, 1801799), 1803603);
}

TEST_F(TimeCode, DropFrameFromEveryKindOfStartLabel) {
  TcSetFrameRate(30);
  std::vector<int32_t> labels = DayOfLabels();
  std::vector<int32_t> index(size_t(labels.back()) + 1, -1);
  for (size_t i = 0; i < labels.size(); ++i) index[size_t(labels[i])] = int32_t(i);
  // Start labels around minute and ten-minute boundaries all over the day,
  // counts from 0 to well past several boundaries.
  uint32_t seed = 12345;
  auto rnd = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
  for (int trial = 0; trial < 200000; ++trial) {
    int32_t from = int32_t(rnd() % 2500000);
    if (index[size_t(from)] < 0) continue;
    int32_t count = trial % 4 == 0 ? int32_t(rnd() % 40) : int32_t(rnd() % 60000);
    int32_t want = labels[size_t(index[size_t(from)] + count)];
    ASSERT_EQ(TcAddFrames(from, count), want) << from << " + " << count;
    ASSERT_EQ(TcDropSpan(from, 7, want - from), 7 + count) << from << " .. " << want;
  }
}

TEST_F(TimeCode, DropSpanCountsTheLabelsThatExist) {
  TcSetFrameRate(30);
  struct {
    int32_t start, base, count, want;
  } cases[] = {
      {1798, 0, 4, 2},           {17998, 0, 4, 4},     {0, 0, 1800, 1800},
      {0, 100, 3600, 3698},      {1798, 0, 2, 2},  // ends on the dropped label 1800: two frames lie before it
      {1798, 0, 3, 2},                             // ends on 1801, also dropped
      {1799, 5, 1803, 5 + 1799}, {0, 0, 18000, 17982},
  };
  for (auto c : cases) {
    EXPECT_EQ(TcDropSpan(c.start, c.base, c.count), c.want) << c.start << " " << c.count;
  }
}

TEST_F(TimeCode, EdgeLabels) {
  TcSetFrameRate(30);
  struct {
    int32_t label, count, want;
  } cases[] = {{1799, 1, 1802},   {17999, 1, 18000}, {0, 1800, 1802}, {0, 3598, 3602},
               {0, 17982, 18000}, {0, 0, 0},         {1802, 0, 1802}};
  for (auto c : cases) EXPECT_EQ(TcAddFrames(c.label, c.count), c.want) << c.label;
}

TEST_F(TimeCode, TwentyFiveFramesAreplainCounts) {
  TcSetFrameRate(25);
  std::vector<int32_t> labels = DayOfLabels();
  for (int32_t p = 0; p < 24 * 90000; ++p) ASSERT_EQ(TcAddFrames(0, p), labels[size_t(p)]);
  EXPECT_EQ(TcAddFrames(1799, 1), 1800);
  EXPECT_EQ(TcDropSpan(1798, 10, 4), 14);
  TcFields f = TcSplitLabel(TcJoinLabel({23, 59, 59, 24}));
  EXPECT_EQ(f.hours * 1000000 + f.minutes * 10000 + f.seconds * 100 + f.frames, 23595924);
}

TEST_F(TimeCode, SplitAndJoinAtThirtyFrames) {
  TcSetFrameRate(30);
  int32_t l = TcJoinLabel({1, 2, 3, 4});
  EXPECT_EQ(l, 108000 + 2 * 1800 + 3 * 30 + 4);
  TcFields f = TcSplitLabel(TcAddFrames(0, 17982 * 6 + 1800));
  EXPECT_EQ(f.hours, 1);
  EXPECT_EQ(f.minutes, 1);
  EXPECT_EQ(f.seconds, 0);
  EXPECT_EQ(f.frames, 2);
  EXPECT_FALSE(TcLabelExists(1800));
  EXPECT_TRUE(TcLabelExists(18000));
  EXPECT_TRUE(TcLabelExists(1802));
}

}  // namespace
