// Edit primitives and repair passes as golden edit runs, and the list
// invariants through a long randomised edit sequence.
#include "edl/edl_edit.h"

#include <gtest/gtest.h>

#include <random>

#include "edl/edl_lists.h"
#include "tests/edl/edl_dump.h"
#include "tests/edl/edl_script.h"
#include "tests/edl/fake_editor.h"

namespace {

// Each row is a description, a script and the exact text the script must print, down to the
// newline after a dump. Take the insert of 10 frames at 40 into [0,100) from source 1000: the
// event keeps [0,40), the clip becomes #2 at [40,50), and the rest becomes #3, still at [40,100)
// but from source 1040. The clip and the rest overlap until retime moves #3 to [50,110). Rows that
// dump before and after retime pin down both states, so a change in either step shows where it
// happened.
const Golden kRuns[] = {
    {"insert at a cut puts the clip between the events",
     R"(event V 0 1 1000 1100 0 100
        event V 0 2 500 550 100 150 after 1
        insert 0 100 7 0 20
        dump
        retime
        dump)",
     R"(V: #1 V1 [0,100) s1000-1100 | #3 V7 [100,120) s0-20 | #2 V2 [100,150) s500-550
next 4
V: #1 V1 [0,100) s1000-1100 | #3 V7 [100,120) s0-20 | #2 V2 [120,170) s500-550
next 4
)"},
    {"insert inside an event leaves the part, the clip and the rest",
     R"(event V 0 1 1000 1100 0 100
        insert 0 40 7 0 10
        dump
        retime
        dump)",
     R"(V: #1 V1 [0,40) s1000-1040 | #2 V7 [40,50) s0-10 | #3 V1 [40,100) s1040-1100
next 4
V: #1 V1 [0,40) s1000-1040 | #2 V7 [40,50) s0-10 | #3 V1 [50,110) s1040-1100
next 4
)"},
    {"insert at the EDL start, at the end and on an empty track",
     R"(event A 2 1 0 100 0 100
        insert 2 0 5 10 10
        insert 2 100 6 10 10
        insert 3 0 8 0 30
        retime
        dump)",
     R"(A2: #2 A5 [0,10) s10-20 | #1 A1 [10,110) s0-100 | #3 A6 [110,120) s10-20
A3: #4 A8 [0,30) s0-30
next 5
)"},
    {"remove across cuts keeps the outer pieces",
     R"(event V 0 1 0 100 0 100
        event V 0 2 0 100 100 200 after 1
        event V 0 3 0 100 200 300 after 2
        remove 0 50 200
        dump
        retime
        dump)",
     R"(V: #1 V1 [0,50) s0-50 | #3 V3 [250,300) s50-100
next 4
V: #1 V1 [0,50) s0-50 | #3 V3 [50,100) s50-100
next 4
)"},
    {"a held event split by an insert or a removal is held on both sides",
     R"(event V 0 1 1000 1100 0 100
        hold 1
        insert 0 40 7 0 10
        event A 1 2 0 100 0 100
        hold 4
        remove 1 20 10
        dump)",
     R"(V: #1 V1 [0,40) s1000-1040 hold | #2 V7 [40,50) s0-10 | #3 V1 [40,100) s1040-1100 hold
A1: #4 A2 [0,20) s0-20 hold | #5 A2 [30,100) s30-100 hold
next 6
)"},
    {"remove inside one event splits it and leaves a gap",
     R"(event A 1 4 1000 1100 0 100
        remove 1 30 20
        dump
        retime
        dump)",
     R"(A1: #1 A4 [0,30) s1000-1030 | #2 A4 [50,100) s1050-1100
next 3
A1: #1 A4 [0,30) s1000-1030 | #2 A4 [30,80) s1050-1100
next 3
)"},
    {"remove of length 0 changes nothing except at the last frame",
     R"(event V 0 1 0 100 0 100
        remove 0 40 0
        dump
        remove 0 99 0
        dump)",
     R"(V: #1 V1 [0,100) s0-100
next 2
V: #1 V1 [0,99) s0-99
next 2
)"},
    {"remove that stops one frame short of the end takes the end",
     R"(event V 0 1 0 100 0 100
        event V 0 2 0 100 100 200 after 1
        remove 0 150 49
        dump)",
     R"(V: #1 V1 [0,100) s0-100 | #2 V2 [100,150) s0-50
next 3
)"},
    {"remove before a track's first event is refused",
     R"(event V 0 1 0 100 50 150
        remove 0 10 20
        remove 0 200 10
        remove 4 0 10)",
     R"(remove: refused
)"},
    {"retime splits a B event; its dissolve at record 0 becomes a cut",
     R"(event B 1 3 200 260 0 60 D 20
        event V 0 4 0 40 60 100 after 1
        event A 1 5 0 40 60 100 after 1
        repair
        dump)",
     R"(V: #4 V3 [0,60) s200-260 | #2 V4 [60,100) s0-40
A1: #1 A3 [0,60) s200-260 | #3 A5 [60,100) s0-40
next 5
)"},
    {"retime keeps the freeze of a B event's picture",
     R"(event B 1 3 200 260 0 60
        hold 1
        retime
        dump)",
     R"(V: #2 V3 [0,60) s200-260 hold
A1: #1 A3 [0,60) s200-260 hold
next 3
)"},
    {"clean joins black neighbours and continuing source frames",
     R"(event V 0 999 0 30 0 30
        event V 0 999 500 520 30 50 after 1
        event V 0 6 100 150 50 100 after 2
        event V 0 6 150 170 100 120 after 3
        event V 0 6 180 200 120 140 after 4
        clean
        dump)",
     R"(V: #2 V999 [0,50) s150-200 | #4 V6 [50,120) s100-170 | #5 V6 [120,140) s180-200
next 6
)"},
    {"clean keeps a held event apart unless trim pieces are joined",
     R"(event V 0 6 100 150 0 50
        event V 0 6 150 170 50 70 after 1
        hold 1
        hold 2
        clean
        dump
        dmark 2 J
        trim on
        clean
        dump)",
     R"(V: #1 V6 [0,50) s100-150 hold | #2 V6 [50,70) s150-170 hold
next 3
V: #2 V6 [0,70) s100-170 hold
next 3
)"},
    {"a joined cut takes the transition of the event it absorbs",
     R"(event V 0 1 0 50 0 50
        event V 0 2 0 40 50 90 after 1 D 20
        event V 0 2 40 60 90 110 after 2
        fx 2 7
        clean
        dump)",
     R"(V: #1 V1 [0,50) s0-50 | #3 V2 [50,110) s0-60 D20 fx7
next 4
)"},
    {"transitions fit their neighbours",
     R"(event V 0 1 0 15 0 15 D 10
        event V 0 2 0 100 15 115 after 1 D 40
        event V 0 3 0 100 115 215 after 2 W 0
        event V 0 4 0 100 215 315 after 3 I 0
        event V 0 5 0 100 315 415 after 4 O 0
        normalise
        dump)",
     R"(V: #1 V1 [0,15) s0-15 | #2 V2 [15,115) s0-100 D30 | #3 V3 [115,215) s0-100 | #4 V4 [215,315) s0-100 I0 | #5 V5 [315,415) s0-100
next 6
)"},
    {"a transition never overlaps the previous one",
     R"(event V 0 1 0 100 0 100
        event V 0 2 0 20 100 120 after 1 D 30
        event V 0 3 0 100 120 220 after 2 D 30
        normalise
        dump)",
     R"(V: #1 V1 [0,100) s0-100 | #2 V2 [100,120) s0-20 D30 | #3 V3 [120,220) s0-100 D10
next 4
)"},
    {"an unclean track stops the clean with the event's number",
     R"(event V 0 1 0 10 0 10
        event V 0 2 0 10 10 20 after 1
        event V 0 3 0 10 20 30 after 2
        event V 0 4 0 10 30 40 after 3
        event V 0 5 0 10 40 50 after 4
        event V 0 6 0 10 50 60 after 5
        event V 0 7 0 10 60 70 after 6
        event V 0 8 0 10 70 80 after 7
        event V 0 9 0 10 80 90 after 8
        event V 0 10 0 10 90 100 after 9
        event V 0 11 0 10 100 110 after 10
        event V 0 12 0 10 112 122 after 11
        event A 1 999 0 10 0 10
        event A 1 999 0 10 10 20 after 13
        clean
        log
        dump)",
     R"(clean: refused
box centred "Unclean EDL" " EDL is bad at Ev:   12 "
V: #1 V1 [0,10) s0-10 | #2 V2 [10,20) s0-10 | #3 V3 [20,30) s0-10 | #4 V4 [30,40) s0-10 | #5 V5 [40,50) s0-10 | #6 V6 [50,60) s0-10 | #7 V7 [60,70) s0-10 | #8 V8 [70,80) s0-10 | #9 V9 [80,90) s0-10 | #10 V10 [90,100) s0-10 | #11 V11 [100,110) s0-10 | #12 V12 [112,122) s0-10
A1: #13 A999 [0,10) s0-10 | #14 A999 [10,20) s0-10
next 15
)"},
    {"room limits: a full bank refuses splits and inserts",
     R"(bank 4
        event V 0 1 0 100 0 100
        event V 0 2 0 100 100 200 after 1
        insert 0 50 7 0 10
        insert 0 200 7 0 10
        remove 0 120 10
        insert 0 0 7 0 10
        dump)",
     R"(insert: refused
remove: refused
insert: refused
V: #1 V1 [0,100) s0-100 | #2 V2 [100,200) s0-100 | #3 V7 [200,210) s0-10
next 4
)"},
    {"room limits: a B event stays whole when the bank is full",
     R"(bank 3
        event B 1 3 0 50 0 50
        event B 1 4 0 50 50 100 after 1
        retime
        dump)",
     R"(retime: refused
V: #1 B3 [0,50) s0-50 | #2 B4 [50,100) s0-50
A1: #1 B3 [0,50) s0-50 | #2 B4 [50,100) s0-50
next 3
)"},
};

// The fixture holds nothing because RunEdlScript makes a new bank for each script, so cases can
// run in any order.
class EdlEditRuns : public ::testing::TestWithParam<Golden> {};

// The left side is a std::string, so the comparison is by content and not by pointer.
TEST_P(EdlEditRuns, Golden) { EXPECT_EQ(RunEdlScript(GetParam().script), GetParam().want); }

// Test names must be unique within the suite. Two descriptions that differ only in punctuation
// would give the same name.
INSTANTIATE_TEST_SUITE_P(Runs, EdlEditRuns, ::testing::ValuesIn(kRuns), GoldenName());

// Track length from the EDL start, 0 when empty.
int32_t TrackEnd(int16_t t) {
  // Event numbers start at 1, so a tail of 0 means an empty track. The tail's end is the track's
  // end only while the list is in time order.
  int16_t tail = gEdlLists.tail[t];
  return tail ? int32_t(EdlAt(tail).recordOut) : 0;
}

// After retime and clean: every track gapless from the EDL start, no 'B'
// event, numbers below nextNumber.
void ExpectCleanEdl(int step) {
  // The links are checked before the walk below relies on them. A failed ASSERT leaves only this
  // helper; the calling test carries on with its next statement.
  ASSERT_EQ(EdlCheckLists(), "") << "step " << step;
  for (int16_t t = 0; t < kEdlTracks; ++t) {
    // The record frame where the next event has to start. After an event [0,40) it is 40, so both
    // a gap and an overlap fail.
    int32_t at = gEdlLists.edlStart;
    for (int16_t n = gEdlLists.head[t]; n > 0; n = EdlNextOnTrack(n, t)) {
      const EdlEvent& e = EdlAt(n);
      // Retime splits a 'B' event into one for video and one for channel 1, so none may be left.
      ASSERT_NE(e.kind, 'B') << "step " << step;
      ASSERT_EQ(int32_t(e.recordIn), at) << "step " << step << " track " << t << " event " << n;
      // Source and record length have to agree; an edge moved on one side only is caught here.
      ASSERT_EQ(e.recordOut - e.recordIn, e.sourceOut - e.sourceIn) << "step " << step;
      at = e.recordOut;
    }
  }
}

// About half of the steps insert and up to four in ten remove. Op 9, or a removal drawn for an
// empty track, adds a 'B' event if the track is 1 and otherwise edits nothing. The expected length
// comes from the numbers drawn, not from the engine, so it is an independent check.
TEST(EdlEditRandom, RandomEditsKeepTheListsWhole) {
  TestBank bank;
  // The fixed seed makes a failing step number repeatable with the same standard library; the
  // distribution's results may differ between libraries.
  std::mt19937 rng(20261221);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int step = 0; step < 3000; ++step) {
    // Splits and inserts keep using up numbers, and EdlHasRoom turns false at 999. Compacting
    // above 900 leaves room for the few numbers that one step needs.
    if (gEdlLists.nextNumber > 900) {
      // Compact the way a checkpoint does: renumber the linked events.
      std::vector<EdlEvent> live;
      int16_t c[kEdlTracks];
      for (int t = 0; t < kEdlTracks; ++t) c[t] = gEdlLists.head[t];
      int16_t e = 0;
      // The channel cursors come first and video last, so c[0] is passed at the end. The call
      // moves the cursors on, which is why they are copies of the heads. A 'B' event on two lists
      // would still come once.
      while (EdlNextInTimeOrder(&c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[0], &e)) {
        // Events without source frames are dropped here.
        if (EdlAt(e).sourceIn < EdlAt(e).sourceOut) live.push_back(EdlAt(e));
      }
      // The events were first gathered in a separate vector because writing slot 1 at once could
      // destroy an event not yet visited. Slots count from 1, so live[0] goes to number 1.
      for (size_t i = 0; i < live.size(); ++i) EdlAt(int16_t(i + 1)) = live[i];
      gEdlLists.nextNumber = int16_t(live.size() + 1);
      // The copied records still carry links to their old numbers. Rebuilding appends in number
      // order, which is now time order, so the tracks come out sorted.
      EdlRebuildLists();
      ExpectCleanEdl(step);
    }
    int16_t t = int16_t(pick(0, 6));
    int32_t end = TrackEnd(t);
    int op = pick(0, 9);
    if (op < 5) {
      // The upper bound is included: at the end the clip is appended, and on an empty track 0 is
      // the one possible place.
      int32_t at = pick(0, end);
      int32_t len = pick(1, 120);
      // One clip in four is black on reel 999. The others share five reels, so neighbours from the
      // same reel are common and clean gets cuts to consider.
      int16_t reel = int16_t(pick(0, 3) == 0 ? 999 : pick(1, 5));
      ASSERT_TRUE(EdlInsertClip(at, pick(0, 5000), len, t, reel));
      ASSERT_EQ(EdlCheckLists(), "") << "insert step " << step;
      EdlRetime();
      // An insert never overwrites: once retime has moved the later events, the track is longer by
      // exactly len.
      ASSERT_EQ(TrackEnd(t), end + len) << "step " << step;
    } else if (op < 9 && end > 0) {
      int32_t at = pick(0, end - 1);
      int32_t len = pick(0, end - at);
      ASSERT_TRUE(EdlRemoveRange(at, len, t));
      ASSERT_EQ(EdlCheckLists(), "") << "remove step " << step;
      EdlRetime();
      // A removal that stops one frame short of the end takes that frame too. With an end of 100,
      // 59 frames from 40 take 60, length 0 at 99 takes 1, and length 0 at 40 takes nothing.
      int32_t taken = len == 0 ? (at == end - 1 ? 1 : 0) : (at + len == end - 1 ? len + 1 : len);
      ASSERT_EQ(TrackEnd(t), end - taken) << "step " << step;
    } else if (t == 1) {
      // A 'B' event appended to video and channel 1, split by the retime.
      int32_t len = pick(1, 50);
      // After-number 0 puts the event at the head of both lists with record [0,len). What stood
      // there overlaps it until retime moves it along.
      EdlInsertEvent(nullptr, 9, 'B', 1, EdlTransitionWord('D', 0), 10, 0, len, 0, len, 0);
      EdlRetime();
    }
    // Clean refuses a track with a gap, so it must follow retime. It also runs on steps without an
    // edit, where it has to accept its own earlier result.
    ASSERT_TRUE(EdlClean()) << "step " << step;
    ExpectCleanEdl(step);
  }
}

}  // namespace
