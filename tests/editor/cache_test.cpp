// The capture-EDL cache, tape time-code runs and the search of a tape time
// code over capture EDLs stored as the engine's tables.
#include <gtest/gtest.h>

#include <cstring>

#include "edl/edl_db.h"
#include "edl/edl_lists.h"
#include "edl/timecode.h"
#include "editor/ed_cache.h"
#include "editor/ed_tape.h"
#include "platform/dbf/dbf.h"
#include "platform/dos/dos_files.h"
#include "tests/editor/editor_test_util.h"
#include "ui/ems_services.h"

namespace {

struct Capture {
  int16_t tape;
  int32_t sin, sout, rin;
  uint8_t kind = 'V';
};

// Stores capture EDL n ("REEL%03d") with the events given.
void StoreCapture(int16_t n, const std::vector<Capture>& events) {
  char name[16];
  std::snprintf(name, sizeof name, "REEL%03d", n);
  ASSERT_TRUE(EdlDbCreateFromMaster(name)) << name;
  int t = 0;
  int32_t count = 0;
  ASSERT_TRUE(EdlDbOpen(name, &t, &count));
  int16_t k = 0;
  for (const Capture& c : events) {
    EdlEvent e{};
    std::memset(&e, 0, sizeof e);
    e.number = ++k;
    e.roll = c.tape;
    e.kind = c.kind;
    e.channel = c.kind == 'A' ? 1 : 0;
    e.transition = 'C';
    e.sourceIn = c.sin;
    e.sourceOut = c.sout;
    e.recordIn = c.rin;
    e.recordOut = c.rin + (c.sout - c.sin);
    e.mark = ' ';
    ASSERT_TRUE(EdlDbAppendEvent(e, t));
  }
  EdlDbClose(t);
}

class Tapes : public EditorJob {
 protected:
  void SetUp() override {
    EditorJob::SetUp();
    DosPut("REELMAST.DBF", DosText("C:\\NK\\JOBTMPL\\REELMAST.DBF"));
    ASSERT_TRUE(DosExists("REELMAST.DBF"));
    DosPut("DESTTAPE.NOS", Crlf("005  \n006 D\n007  \n"));
    // REEL005: tape 105 [1000, 2000) at 0, tape 999 and an audio event.
    StoreCapture(5, {{105, 1000, 2000, 0}, {999, 9000, 9500, 1000}, {105, 3000, 3100, 2000, 'A'}});
    // REEL006, drop-frame: tape 106 from 00:01:59;20 and from 00:09:59;20.
    StoreCapture(6, {{106, 3590, 8590, 0}, {106, 17990, 20000, 5000}});
    // REEL007: 400 events of tape 107, 10 frames each.
    std::vector<Capture> many;
    for (int i = 0; i < 400; ++i) many.push_back({107, 1500 + 10 * i, 1510 + 10 * i, 10 * i});
    StoreCapture(7, many);
  }
  void TearDown() override {
    EmsMapEventBank();
    EditorJob::TearDown();
  }
};

TEST_F(Tapes, SlotsAgeAndHoldAtMost314Events) {
  const int16_t next = gEdlLists.nextNumber;
  EXPECT_EQ(EdSourceCacheLoad(5), 0);
  EXPECT_EQ(gEdCacheSlot, 3);
  EXPECT_EQ(gEdCacheCurrent, 3);
  EXPECT_EQ(EdSourceCacheLoad(6), 1);  // drop-frame
  EXPECT_EQ(gEdCacheSlot, 2);
  EXPECT_EQ(EdSourceCacheLoad(7), 0);
  EXPECT_EQ(gEdCacheSlot, 1);
  EXPECT_EQ(gEdCacheCurrent, 314);
  EXPECT_EQ(int32_t(EdCacheEvent(314).sourceIn), 1500 + 10 * 313);
  EXPECT_EQ(EdSourceCacheLoad(5), 0);  // held: its slot, its events
  EXPECT_EQ(gEdCacheSlot, 3);
  EXPECT_EQ(int32_t(EdCacheEvent(1).sourceIn), 1000);
  EXPECT_EQ(gEdCache[3].age, 0);
  EXPECT_EQ(EdSourceCacheLoad(8), 0);  // no capture EDL: an empty slot, the oldest (slot 0)
  EXPECT_EQ(gEdCacheSlot, 0);
  EXPECT_EQ(gEdCacheCurrent, 0);
  int16_t index = 1;
  int32_t position = 0, offset = 0;
  EXPECT_EQ(EdOriginalTimecode(&index, &position, &offset, 8), 0);
  // The engine's EDL was not touched by any of it.
  EXPECT_EQ(gEdlLists.nextNumber, next);
}

TEST_F(Tapes, RunsOfTapeTimeCode) {
  struct Step {
    int16_t index;
    int32_t end, offset;
  };
  auto runs = [](int16_t reel, int32_t from, int steps) {
    std::vector<Step> out;
    int16_t index = 1;
    int32_t at = from, offset = 0;
    while (steps-- > 0 && EdOriginalTimecode(&index, &at, &offset, reel)) out.push_back({index, at, offset});
    return out;
  };
  // Without drop frame one run an event; audio events are passed over, and
  // so are events that end at or before the position.
  std::vector<Step> r = runs(5, 0, 5);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].end, 1000);
  EXPECT_EQ(r[0].offset, 1000);
  EXPECT_EQ(r[1].end, 1500);
  EXPECT_EQ(r[1].offset, 9000 - 1000);
  EXPECT_EQ(r[1].index, 3);
  r = runs(5, 1200, 5);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].end, 1500);
  EXPECT_TRUE(runs(5, 1500, 5).empty());
  // Drop frame: 10 labels before minute 2, a run of 10 frames, the next
  // offset 2 larger; before minute 10, 0 larger.
  r = runs(6, 0, 3);
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].end, 10);
  EXPECT_EQ(r[0].offset, 3590);
  EXPECT_EQ(r[0].index, 1);
  EXPECT_EQ(r[1].offset, 3592);
  EXPECT_EQ(r[1].offset, TcAddFrames(3590, 10) - 10);
  EXPECT_EQ(r[1].end, 10 + 1798);  // the whole next minute
  EXPECT_EQ(r[2].offset, TcAddFrames(3590, 1808) - 1808);
  r = runs(6, 5000, 2);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].end, 5010);
  EXPECT_EQ(r[1].offset - r[0].offset, 0);
  EXPECT_EQ(r[1].offset, TcAddFrames(17990, 10) - 5010);
}

TEST_F(Tapes, SearchGivesCandidatesOfEveryReelWithMedia) {
  for (int16_t reel : {5, 6, 7}) SetFileRecord(reel, ' ', 0, 'C');
  std::vector<EdTcCandidate> c = EdSearchOriginalTc(1200);  // REEL005 only
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].tape, 105);
  EXPECT_EQ(c[0].edl, 5);
  EXPECT_EQ(c[0].position, 200);
  c = EdSearchOriginalTc(1505);  // REEL005 and REEL007
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0].edl, 5);
  EXPECT_EQ(c[1].edl, 7);
  EXPECT_EQ(c[1].position, 5);
  EXPECT_TRUE(EdSearchOriginalTc(9200).empty());  // only under tape 999
  EXPECT_TRUE(EdSearchOriginalTc(900000).empty());
  // A drop-frame tape: +1800 labels land 1798 frames on, 1800 across a
  // tenth minute.
  c = EdSearchOriginalTc(3590 + 1800);
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].position, 1798);
  c = EdSearchOriginalTc(17990 + 1800);
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].position, 5000 + 1800);
  EXPECT_EQ(EdDropLabelFrames(18002) - EdDropLabelFrames(16202), 1800);
  // A reel without media is not searched.
  ClearFileRecords();
  EXPECT_TRUE(EdSearchOriginalTc(1200).empty());
}

TEST_F(Tapes, DropFrameLettersAndReadingIntoAWindow) {
  DosPut("DESTTAPE.NOS", Crlf("001 D\n002 d\n003 S\n004 D\n005  \n007\n"));
  struct Case {
    int16_t n;
    bool drop;
  };
  for (const Case& c : {Case{1, true}, {2, true}, {3, false}, {5, false}, {6, false}, {7, false}}) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(EdIsDropFrameTape(c.n), c.drop);
  }
  DosDelete("DESTTAPE.NOS");
  EXPECT_FALSE(EdIsDropFrameTape(1));
  std::vector<EdlEvent> window(400);
  EXPECT_EQ(EdReadReelEdl(7, window.data(), 315, true), 315);
  EXPECT_EQ(int16_t(window[315].number), 315);
  EXPECT_EQ(int32_t(window[315].recordIn), 3140);
  EXPECT_EQ(EdReadReelEdl(9, window.data(), 315, true), -1);
  EXPECT_TRUE(TakeBoxes().empty());
  EXPECT_EQ(EdReadReelEdl(9, window.data(), 315, false), -1);
  EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"Request Denied / No EDL for QVF file"});
}

}  // namespace
