// The sync counters' values: the tracks shown, the offsets, their
// projections while an edit is in progress, and the counter text.
#include <gtest/gtest.h>

#include "edl/edl_lists.h"
#include "editor/ed_state.h"
#include "editor/ed_sync.h"
#include "tests/edl/edl_dump.h"
#include "tests/editor/editor_test_util.h"

namespace {

class Sync : public EditorJob {};

TEST_F(Sync, TracksShown) {
  struct Case {
    int16_t tracks;
    std::vector<int16_t> armed;
    int16_t t1, t2;
  };
  const Case cases[] = {
      {4, {}, 1, 2}, {4, {3}, 3, 4}, {4, {4}, 4, 1}, {6, {2, 5, 6}, 2, 5}, {2, {5}, 1, 2},  // 5 is not present
  };
  for (const Case& c : cases) {
    EdResetState();
    gEdState.audioTracks = c.tracks;
    for (int16_t t : c.armed) gEdState.audioArmed[t] = 1;
    int16_t t1 = 0, t2 = 0;
    EdSyncTracks(&t1, &t2);
    EXPECT_EQ(t1, c.t1);
    EXPECT_EQ(t2, c.t2);
  }
}

TEST_F(Sync, OffsetsEventwiseAndAtTheTails) {
  TestBank bank;
  // Video [0,300) of reel 5 from 100; audio 1 [0,280) of reel 5 from 90;
  // audio 2 [0,300) of reel 6.
  EdlInsertEvent(nullptr, 5, 'V', 0, EdlTransitionWord('C', 0), 0, 100, 400, 0, 300, 0);
  EdlInsertEvent(nullptr, 5, 'A', 1, EdlTransitionWord('C', 0), 0, 90, 370, 0, 280, 0);
  EdlInsertEvent(nullptr, 6, 'A', 2, EdlTransitionWord('C', 0), 0, 0, 300, 0, 300, 0);
  gEdState.recordPosition = 50;
  gEdSettings.eventwiseSync = 1;
  EXPECT_EQ(EdSyncOffset(1), 10);
  EXPECT_EQ(EdSyncOffset(2), 0);  // another reel
  EXPECT_EQ(EdSyncOffset(3), 0);  // no event there
  gEdState.recordPosition = 310;
  EXPECT_EQ(EdSyncOffset(1), 0);  // no video event there
  gEdSettings.eventwiseSync = 0;
  EXPECT_EQ(EdSyncOffset(1), 20);
  EXPECT_EQ(EdSyncOffset(2), 0);
  EXPECT_EQ(EdSyncOffset(3), 0);  // an empty track
}

TEST_F(Sync, ProjectionsWhileAnEditIsInProgress) {
  struct Case {
    const char* name;
    int kind;  // 0 lift, 1 record, 2 trim
    bool eventwise, video, audio;
    int32_t want;
  };
  // Offset 100; the lift spans 30 frames, the source moved 20 since the
  // open, the trim is 7 so far.
  const Case cases[] = {
      {"lift, video only", 0, false, true, false, 70},   {"lift, video only, eventwise", 0, true, true, false, 130},
      {"lift, audio only", 0, false, false, true, 130},  {"lift, audio only, eventwise", 0, true, false, true, 70},
      {"lift, both", 0, false, true, true, 100},         {"record, video open", 1, false, true, false, 120},
      {"record, audio open", 1, false, false, true, 80}, {"record, eventwise", 1, true, true, false, 100},
      {"trim, video only", 2, false, true, false, 107},  {"trim, video only, eventwise", 2, true, true, false, 93},
      {"trim, audio only", 2, false, false, true, 93},   {"trim, neither", 2, false, false, false, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EdResetState();
    gEdSettings.eventwiseSync = c.eventwise;
    gEdState.videoArmed = c.video;
    gEdState.audioArmed[1] = c.audio;
    gEdState.recordPosition = 130;
    gEdState.sourcePosition = 520;
    if (c.kind == 0) {
      gEdProgress.liftMarkSet = 1;
      gEdProgress.liftMark = 100;
    } else if (c.kind == 1) {
      (c.video ? gEdState.recordEvent[0] : gEdState.recordEvent[1]) = {1, 500};
    } else {
      gEdProgress.trimming = 1;
      gEdProgress.trimAmount = 7;
    }
    EXPECT_EQ(EdSyncProjectedOffset(1, 100), c.want);
  }
  // "Keep Sync on REC" leaves a record's offset as it is; so does overwrite
  // mode a lift's.
  EdResetState();
  gEdState.recordEvent[0] = {1, 500};
  gEdState.sourcePosition = 520;
  gEdSettings.keepSyncOnRec = 1;
  EXPECT_EQ(EdSyncProjectedOffset(1, 100), 100);
  EdResetState();
  gEdProgress.liftMarkSet = 1;
  gEdState.videoArmed = 1;
  gEdState.editMode = 1;
  gEdState.recordPosition = 30;
  EXPECT_EQ(EdSyncProjectedOffset(1, 100), 100);
}

TEST_F(Sync, CounterText) {
  struct Case {
    int16_t track;
    int32_t offset;
    const char* text;
  };
  const Case cases[] = {
      {1, 0, ""},
      {1, 5, "Sync 1: 0:05"},
      {2, -30, "Sync 2: -1:00"},
      {3, 30 * 61 + 2, "Sync 3: 1:01:02"},
      {4, -(108000 + 1800 * 2 + 30 * 3 + 4), "Sync 4: -1:02:03:04"},
  };
  for (const Case& c : cases) EXPECT_EQ(EdSyncCounterText(c.track, c.offset), c.text);
  gEdState.frameRate = 25;
  EXPECT_EQ(EdSyncCounterText(1, 25 * 60), "Sync 1: 1:00:00");
}

}  // namespace
