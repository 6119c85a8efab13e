// The event record, the track lists and their operations.
#include "edl/edl_lists.h"

#include <gtest/gtest.h>

#include "tests/edl/edl_dump.h"
#include "tests/edl/fake_editor.h"

namespace {

// A cut of `len` frames from source `sin` at record `rin`, after `after`.
int16_t Put(uint8_t kind, uint8_t ch, int16_t roll, int32_t sin, int32_t len, int32_t rin, int16_t after = 0,
            uint8_t trans = 'C', int16_t tlen = 0) {
  // Both ends come from the one len, so source and record length always match: source 300, length
  // 50 at record 50 gives s300-350 and [50,100).
  return EdlInsertEvent(nullptr, roll, kind, ch, EdlTransitionWord(trans, 0), tlen, sin, sin + len, rin, rin + len,
                        after);
}

// The values have different bytes so that a swapped order or a shifted field shows. Snapshot files
// are read by these same offsets, so a moved field would change what a file means.
TEST(EdlEventRecord, FieldsLieLittleEndianAtTheirOffsets) {
  EdlEvent e{};
  e.number = 0x0102;
  e.roll = -2;
  e.kind = 'B';
  e.reserved = 0x5A;
  e.transition = 'W';
  e.wipe = 7;
  e.sourceIn = 0x11223344;
  e.recordOut = -1;
  e.channelPrev = 0x0A0B;
  e.flags = 0x8001;
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&e);
  EXPECT_EQ(b[0], 0x02);
  EXPECT_EQ(b[1], 0x01);
  EXPECT_EQ(Get16(b + 2), 0xFFFE);
  EXPECT_EQ(b[12], 'B');
  EXPECT_EQ(b[13], 0x5A);
  // Transition and wipe are two byte fields that together form the word EdlTransitionWord builds.
  EXPECT_EQ(Get16(b + 14), EdlTransitionWord('W', 7));
  EXPECT_EQ(Get32(b + 18), 0x11223344u);
  EXPECT_EQ(Get32(b + 30), 0xFFFFFFFFu);
  EXPECT_EQ(Get16(b + 42), 0x0A0B);
  EXPECT_EQ(Get16(b + 50), 0x8001);
}

// The place on the list comes from the after-number. Event 3 is put after 1 and so lands before 2,
// and after-number 0 means the head even when the list has events.
TEST(EdlInsertEvent, LinksAfterTheGivenEventAndAtTheHead) {
  TestBank bank;
  int16_t a = Put('V', 0, 1, 0, 100, 0);
  int16_t c = Put('V', 0, 3, 0, 50, 150, a);
  int16_t b = Put('V', 0, 2, 0, 50, 100, a);
  int16_t z = Put('V', 0, 9, 0, 10, -10);  // at the head
  EXPECT_EQ(DumpLists(),
            "V: #4 V9 [-10,0) s0-10 | #1 V1 [0,100) s0-100 | #3 V2 [100,150) s0-50 | "
            "#2 V3 [150,200) s0-50\nnext 5");
  // Inserting in the middle or at the head must leave the tail alone.
  EXPECT_EQ(gEdlLists.tail[0], c);
  EXPECT_EQ(EdlAt(b).reserved, 0);
  EXPECT_EQ(z, 4);
  EXPECT_EQ(EdlCheckLists(), "");
}

// A kind that belongs to no list still uses up a number, so x is 2 although no track reaches it.
TEST(EdlInsertEvent, BEventJoinsVideoAndChannelOneAndOddKindsNoList) {
  TestBank bank;
  int16_t b = Put('B', 1, 5, 0, 30, 0);
  int16_t x = Put('X', 1, 5, 0, 30, 0);
  EXPECT_EQ(gEdlLists.head[0], b);
  EXPECT_EQ(gEdlLists.head[1], b);
  EXPECT_EQ(x, 2);
  EXPECT_EQ(EdlAt(x).videoNext, 0);
  EXPECT_EQ(EdlAt(x).channelNext, 0);
  EXPECT_EQ(EdlCheckLists(), "");
}

// The dissolve d starts from the picture before it. A new event between a and d changes that
// picture, so d's effect file is dropped and both marks go back to blank.
TEST(EdlInsertEvent, InsertBeforeATransitionMarksBothSidesChanged) {
  TestBank bank;
  int16_t a = Put('V', 0, 1, 0, 100, 0);
  int16_t d = Put('V', 0, 2, 0, 100, 100, a, 'D', 20);
  EdlAt(a).mark = 'R';
  EdlAt(d).mark = 'R';
  EdlAt(d).effectFile = 12;
  Put('V', 0, 3, 0, 10, 100, a);
  EXPECT_EQ(EdlAt(d).effectFile, 0);
  EXPECT_EQ(EdlAt(d).mark, ' ');
  EXPECT_EQ(EdlAt(a).mark, ' ');
  // A 'D' mark survives every such rule.
  EdlAt(a).mark = 'D';
  Put('V', 0, 4, 0, 10, 100, a);
  EXPECT_EQ(EdlAt(a).mark, 'D');
}

// Numbers start at 1, so four slots hold events 1 to 3. The refused insert returns 0, also writes
// 0 over the -1 in out, and leaves number and tail as they were.
TEST(EdlInsertEvent, RefusesPastTheBankCapacity) {
  TestBank bank(4);
  int16_t out = -1;
  EXPECT_EQ(Put('V', 0, 1, 0, 10, 0), 1);
  EXPECT_EQ(Put('V', 0, 1, 0, 10, 10, 1), 2);
  EXPECT_EQ(Put('V', 0, 1, 0, 10, 20, 2), 3);
  EXPECT_EQ(EdlInsertEvent(&out, 1, 'V', 0, 'C', 0, 0, 10, 30, 40, 3), 0);
  EXPECT_EQ(out, 0);
  EXPECT_EQ(gEdlLists.nextNumber, 4);
  EXPECT_EQ(gEdlLists.tail[0], 3);
  EXPECT_EQ(EdlCheckLists(), "");
}

// Unlinking does not recount, hence "next 2" throughout. A 'B' event that leaves one list turns
// into a plain 'V' or 'A' on the other; only the video side keeps the dissolve and its effect
// file.
TEST(EdlUnlinkEvent, CasesOfTheListsAnEventLeaves) {
  struct Case {
    const char* name;
    uint8_t kind;
    int16_t track;
    const char* after;
  } cases[] = {
      {"only video event", 'V', 0, "next 2"},
      {"B leaves channel 1, stays video", 'B', 1, "V: #1 V7 [0,50) s0-50 D10 fx3\nnext 2"},
      {"B leaves video, stays channel 1 as cut", 'B', 0, "A1: #1 A7 [0,50) s0-50\nnext 2"},
      {"any channel track means its own list", 'A', 4, "next 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestBank bank;
    // The 'A' event sits on channel 3 while its case asks for track 4, which shows that its own
    // channel decides.
    int16_t n = Put(c.kind, c.kind == 'A' ? 3 : c.kind == 'B' ? 1 : 0, 7, 0, 50, 0, 0, 'D', 10);
    EdlAt(n).effectFile = 3;
    EdlUnlinkEvent(n, c.track);
    EXPECT_EQ(DumpLists(), c.after);
    EXPECT_EQ(EdlCheckLists(), "");
    std::string once = DumpLists();
    EdlUnlinkEvent(n, c.track);  // a second time changes nothing
    EXPECT_EQ(DumpLists(), once);
  }
}

TEST(EdlUnlinkEvent, MiddleOfVideoListRelinksNeighboursAndMarksTransitions) {
  TestBank bank;
  int16_t a = Put('V', 0, 1, 0, 10, 0);
  int16_t b = Put('V', 0, 2, 0, 10, 10, a, 'W', 4);
  int16_t c = Put('V', 0, 3, 0, 10, 20, b, 'D', 6);
  for (int16_t n : {a, b, c}) EdlAt(n).mark = 'R';
  EdlAt(c).effectFile = 9;
  EdlUnlinkEvent(b, 0);
  EXPECT_EQ(EdlAt(a).videoNext, c);
  EXPECT_EQ(EdlAt(c).videoPrev, a);
  // The old neighbours stay as negated numbers: with a, b and c as 1, 2 and 3, b keeps -3 and -1.
  // A walk that tests for n > 0 therefore stops at b.
  EXPECT_EQ(EdlAt(b).videoNext, -c);
  EXPECT_EQ(EdlAt(b).videoPrev, -a);
  EXPECT_EQ(EdlAt(a).mark, ' ');
  EXPECT_EQ(EdlAt(c).mark, ' ');
  EXPECT_EQ(EdlAt(c).effectFile, 0);
  EXPECT_EQ(EdlCheckLists(), "");
  // An event that is not on the list is left alone.
  int16_t lone = EdlInsertEvent(nullptr, 1, 'Q', 0, 'C', 0, 0, 1, 0, 1, 0);
  EdlUnlinkEvent(lone, 0);
  EXPECT_EQ(EdlAt(a).videoNext, c);
}

// There are three answers besides an event number: -10000 for an empty track, the first event's
// number negated for a time before it, and 0 past the end. Ends are exclusive, so 109 finds a, 110
// finds b and 160 finds nothing.
TEST(EdlFindEventAt, AnswersOfTheSearch) {
  TestBank bank;
  EXPECT_EQ(EdlFindEventAt(0, 5), -10000);
  int16_t a = Put('V', 0, 1, 0, 100, 10);
  int16_t b = Put('V', 0, 2, 0, 50, 110, a);
  struct {
    int32_t time;
    int16_t want;
  } cases[] = {{0, int16_t(-a)}, {9, int16_t(-a)}, {10, a}, {109, a}, {110, b}, {159, b}, {160, 0}, {999, 0}};
  for (auto c : cases) EXPECT_EQ(EdlFindVideoEventAt(c.time), c.want) << "time " << c.time;
  EXPECT_EQ(EdlFindChannelEventAt(10, 2), -10000);
}

// At time 0 channel 3 comes before video. At time 20 the order is channel 1, channel 3, video,
// although video's event has the lowest number of the three.
TEST(EdlNextInTimeOrder, MergesTracksChannelsFirstOnEqualTimes) {
  TestBank bank;
  int16_t v = Put('V', 0, 1, 0, 20, 0);
  int16_t a3 = Put('A', 3, 1, 0, 20, 0);
  int16_t v2 = Put('V', 0, 2, 0, 10, 20, v);
  int16_t a1 = Put('A', 1, 2, 0, 20, 20);
  int16_t a3b = Put('A', 3, 2, 0, 5, 20, a3);
  // The cursors go in as channels 1 to 6, then video; the call advances them, so the heads are
  // copied.
  int16_t c[7] = {gEdlLists.head[1], gEdlLists.head[2], gEdlLists.head[3], gEdlLists.head[4],
                  gEdlLists.head[5], gEdlLists.head[6], gEdlLists.head[0]};
  std::vector<int16_t> order;
  int16_t e = -1;
  while (EdlNextInTimeOrder(&c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &e)) order.push_back(e);
  EXPECT_EQ(e, 0);
  EXPECT_EQ(order, (std::vector<int16_t>{a3, v, a1, a3b, v2}));
}

// After v, both cursors stand on b. Returning it has to move both on, or b would come a second
// time.
TEST(EdlNextInTimeOrder, BEventHeldByTwoCursorsComesOnce) {
  TestBank bank;
  int16_t v = Put('V', 0, 1, 0, 20, 0);
  int16_t b = Put('B', 1, 2, 0, 20, 20, v);
  int16_t a = Put('A', 1, 3, 0, 20, 0);  // channel 1 head, before b
  (void)a;
  // Number order puts b before a on channel 1, although a starts earlier. Channel 1 therefore
  // offers b at 20 while video offers v at 0.
  EdlRebuildLists();
  int16_t c1 = gEdlLists.head[1], vc = gEdlLists.head[0], none = 0;
  int16_t e = 0;
  std::vector<int16_t> order;
  while (EdlNextInTimeOrder(&c1, &none, &none, &none, &none, &none, &vc, &e)) order.push_back(e);
  // Rebuild appends in number order: video v, b; channel 1 b, a.
  EXPECT_EQ(order, (std::vector<int16_t>{v, b, a}));
}

// With four audio tracks, channel 5 goes to the parked list. The 'X' event, on no list until now,
// is put on video and channel 1 and its channel becomes 1, but its kind stays.
TEST(EdlRebuildLists, ChannelsAboveTheTrackCountAreParkedNotLost) {
  TestBank bank;
  Fake().audioTracks = 4;
  Put('V', 0, 1, 0, 10, 0);
  Put('A', 5, 2, 0, 10, 0);
  Put('A', 2, 3, 0, 10, 0);
  Put('X', 4, 4, 0, 10, 10);
  EdlRebuildLists();
  EXPECT_EQ(gEdlLists.head[5], 0);
  EXPECT_EQ(gEdlLists.parkedHead[5], 2);
  EXPECT_EQ(DumpLists(),
            "V: #1 V1 [0,10) s0-10 | #4 X4 [10,20) s0-10\n"
            "A1: #4 X4 [10,20) s0-10\n"
            "A2: #3 A3 [0,10) s0-10\n"
            "P5: #2 A2 [0,10) s0-10\nnext 5");
  EXPECT_EQ(EdlAt(4).channel, 1);
  EXPECT_EQ(EdlCheckLists(), "");
  // A parked event still counts for the next number.
  EdlUnlinkEvent(4, 0);
  EdlUnlinkEvent(4, 1);
  EdlUnlinkEvent(3, 2);
  EdlUnlinkEvent(1, 0);
  // Only parked event 2 is still linked, so the next number is 3. Without counting it, its slot
  // would be given out again.
  EdlRecountEvents();
  EXPECT_EQ(gEdlLists.nextNumber, 3);
}

// Unlinking event 3 frees its number because nothing linked lies above it; an empty EDL starts
// again at 1.
TEST(EdlRecountEvents, OneAboveTheHighestLinkedNumber) {
  TestBank bank;
  EdlRecountEvents();
  EXPECT_EQ(gEdlLists.nextNumber, 1);
  Put('V', 0, 1, 0, 10, 0);
  int16_t b = Put('V', 0, 1, 0, 10, 10, 1);
  Put('A', 2, 1, 0, 10, 0);
  EdlUnlinkEvent(3, 2);
  EdlRecountEvents();
  EXPECT_EQ(gEdlLists.nextNumber, b + 1);
}

// The longest track sets the limit: video ends at 60 and channel 2 at 100, so the last frame is
// 99. An empty EDL gives 0 for any position.
TEST(EdlClampPosition, KeepsTheRecordPositionOnAFrameOfTheEdl) {
  struct {
    bool empty;
    int32_t pos, want;
  } cases[] = {{true, 50, 0},   {true, -5, 0},  {false, 100, 99}, {false, 500, 99},
               {false, 99, 99}, {false, -1, 0}, {false, 40, 40}};
  for (auto c : cases) {
    TestBank bank;
    if (!c.empty) {
      Put('V', 0, 1, 0, 60, 0);
      Put('A', 2, 1, 0, 100, 0);
    }
    Fake().recordPosition = c.pos;
    EdlClampPosition();
    EXPECT_EQ(Fake().recordPosition, c.want) << c.pos;
  }
}

TEST(EdlHasRoom, TrueUpToNextNumber998) {
  TestBank bank;
  gEdlLists.nextNumber = 998;
  EXPECT_TRUE(EdlHasRoom());
  gEdlLists.nextNumber = 999;
  EXPECT_FALSE(EdlHasRoom());
}

// The first argument is a new end, the second a new start, and 0 leaves that edge alone. Moving
// b's start from 50 to 60 moves its source from 300 to 310. A moved end instead drops the effect
// file of the event after it, while a keeps its own.
TEST(EdlMoveEventEdge, MovesOneEdgeWithItsSourceFrame) {
  TestBank bank;
  int16_t a = Put('V', 0, 1, 100, 50, 0);
  int16_t b = Put('V', 0, 2, 300, 50, 50, a, 'D', 10);
  EdlAt(b).effectFile = 4;
  EdlAt(a).effectFile = 2;
  EdlMoveEventEdge(0, 60, b);  // b starts 10 later; b's own transition file goes
  EXPECT_EQ(DumpEvent(b), "#2 V2 [60,100) s310-350 D10");
  EdlAt(b).effectFile = 4;
  EdlMoveEventEdge(40, 0, a);  // a ends earlier; the transition after it is rendered again
  EXPECT_EQ(DumpEvent(a), "#1 V1 [0,40) s100-140 fx2");
  EXPECT_EQ(EdlAt(b).effectFile, 0);
}

// With nothing armed, video answers: source 1000 plus 20 is 1020. With channel 3 armed, position
// 120 gives 500 plus 120.
TEST(EdlSourceAtPosition, TakesTheArmedTrackUnderTheRecordPosition) {
  TestBank bank;
  Put('V', 0, 12, 1000, 50, 0);
  Put('A', 3, 14, 500, 200, 0);
  Fake().recordPosition = 20;
  EXPECT_TRUE(EdlSourceAtPosition());
  EXPECT_EQ(Fake().sourceReel, 12);
  EXPECT_EQ(Fake().sourceFrame, 1020);
  Fake().armed[3] = true;
  Fake().recordPosition = 120;
  EXPECT_TRUE(EdlSourceAtPosition());
  EXPECT_EQ(Fake().sourceReel, 14);
  EXPECT_EQ(Fake().sourceFrame, 620);
  // Position 120 lies past video's end at 50; the result is false, with reel 999 and frame 0.
  Fake().armed[0] = true;
  EXPECT_FALSE(EdlSourceAtPosition());
  EXPECT_EQ(Fake().sourceReel, 999);
  EXPECT_EQ(Fake().sourceFrame, 0);
}

// Parts after the first that begin with '$' are left out, while a leading "$A" stays. The first
// argument limits the length of the result, so 6 cuts REEL012 to REEL01.
TEST(EdlNames, DigitsAndJoinedNames) {
  EXPECT_EQ(EdlNumberDigits(0), "000");
  EXPECT_EQ(EdlNumberDigits(7), "007");
  EXPECT_EQ(EdlNumberDigits(999), "999");
  EXPECT_EQ(EdlJoinName(64, "REEL", EdlNumberDigits(12), ".DBF"), "REEL012.DBF");
  EXPECT_EQ(EdlJoinName(64, "REEL", "012", "$x", ".NDX"), "REEL012.NDX");
  EXPECT_EQ(EdlJoinName(64, "$A", "B", "C", "$D"), "$ABC");
  EXPECT_EQ(EdlJoinName(6, "REEL", "012", ".DBF"), "REEL01");
}

}  // namespace
