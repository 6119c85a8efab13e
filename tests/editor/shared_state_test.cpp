// This layer over the shared state "NkFiles!": media codes from the shared
// file table, the overlay track in the engine's play-event store, and edjob
// searching tape time code through the reels' file records.
#include <gtest/gtest.h>

#include <cstring>

#include "edl/edl_db.h"
#include "editor/ed_overlay.h"
#include "editor/ed_play_store.h"
#include "editor/ed_sources.h"
#include "editor/ed_state.h"
#include "platform/dos/dos_exec.h"
#include "platform/dos/dos_files.h"
#include "play/play_ems.h"
#include "play/shared_writer.h"
#include "play/sys_header.h"
#include "tests/editor/editor_test_util.h"
#include "ui/ems_services.h"

namespace {

class SharedState : public EditorJob {
 protected:
  void SetUp() override {
    EditorJob::SetUp();
    SysHeader h{};
    h.SetWord(kShFps, 30);
    h.SetWord(kShAudioTracks, 2);
    ASSERT_GE(PlayWriteEmptySharedState(h), 0);
    ASSERT_EQ(PlayOpenSharedEms(true), 0);
  }
  void TearDown() override {
    PlayFreeEventHandle();
    EditorJob::TearDown();
  }
  void Record(int id, char status, char letter, char drive) {
    FileRec* r = PlayFileRecord(id);
    r->frames = 100;
    r->status = uint8_t(status);
    r->audio_letter = uint8_t(letter);
    r->drive_letter = uint8_t(drive);
  }
};

TEST_F(SharedState, MediaCodesFromTheSharedFileTable) {
  Record(5 + 2000, ' ', 'R', 'D');
  Record(6, 'e', 0, 'C');
  Record(7, 'X', 0, 'C');
  Record(8, ' ', 0, 'C');
  Record(8 + 1000, ' ', 'L', 'D');
  struct Case {
    int16_t reel;
    const char* code;
  };
  for (const Case& c : {Case{5, "    RD"}, {6, "Ve    "}, {7, "      "}, {8, "VCLD  "}, {9, "      "}}) {
    SCOPED_TRACE(c.reel);
    EmsMapEventBank();  // other code used the page frame in between
    char code[6];
    EdReelMediaCode(c.reel, code);
    EXPECT_EQ(std::string(code, 6), c.code);
  }
}

TEST_F(SharedState, OverlayEventsAreStream7PlayEventsOfTheEngine) {
  gEdState.overlayArmed = 1;
  EdOverlayEvent e = EdOverlayGet(0);
  e.picture = 12;
  e.hold = 60;
  ASSERT_EQ(EdOverlayInsert(0, e), 0);
  e.picture = 13;
  e.hold = 40;
  e.transition = 254;
  e.inDuration = 10;
  ASSERT_EQ(EdOverlayInsert(60, e), 0);
  EmsMapEventBank();
  EdPlay().RemapEms();
  // The engine's own store, slot 1900 + k: start and end, the links where a
  // play event has them, the transition word and out duration in its two
  // level words.
  const uint8_t* p = PlayEventRecord(1902);
  EXPECT_EQ(int32_t(Get32(p)), 60);
  EXPECT_EQ(int32_t(Get32(p + 4)), 100);
  EXPECT_EQ(int16_t(Get16(p + kPlayEventPrev)), 1);
  EXPECT_EQ(int16_t(Get16(p + kPlayEventNext)), 0);
  EXPECT_EQ(int16_t(Get16(p + 16)), 13);
  EXPECT_EQ(int16_t(Get16(p + 34)), 254);
  p = PlayEventRecord(1901);
  EXPECT_EQ(int16_t(Get16(p + kPlayEventNext)), 2);
  EXPECT_EQ(int16_t(Get16(p + 38)), 0);  // status: a picture
  EXPECT_EQ(EdOverlayCheck(), "");
}

TEST_F(SharedState, EdjobSearchesTheReelsWithMedia) {
  DosPut("REELMAST.DBF", DosText("C:\\NK\\JOBTMPL\\REELMAST.DBF"));
  ASSERT_TRUE(EdlDbCreateFromMaster("REEL012"));
  int t = 0;
  int32_t count = 0;
  ASSERT_TRUE(EdlDbOpen("REEL012", &t, &count));
  EdlEvent e{};
  std::memset(&e, 0, sizeof e);
  e.number = 1;
  e.roll = 112;
  e.kind = 'V';
  e.transition = 'C';
  e.sourceIn = 1000;
  e.sourceOut = 2000;
  e.recordIn = 300;
  e.recordOut = 1300;
  ASSERT_TRUE(EdlDbAppendEvent(e, t));
  EdlDbClose(t);
  Record(12, ' ', 0, 'C');
  PlayFreeEventHandle();  // the child opens its own
  uint16_t h = 0, saved = 0;
  ASSERT_EQ(DosCreate("C:\\OUT.TXT", 0, &h), 0);
  DosDup(1, &saved);
  DosForceDup(h, 1);
  DosClose(h);
  int rc = DosSpawn(kDosExecWait, "EDJOB", {"EDJOB", "C:\\JOB", "find", "00:00:34:20"});
  DosForceDup(saved, 1);
  DosClose(saved);
  std::string out = DosText("C:\\OUT.TXT");
  EXPECT_EQ(rc, 0) << out;
  EXPECT_EQ(out, "1 candidates for 00:00:34:20\ntape 112 edl 012 position 340\n");
  ASSERT_EQ(PlayOpenSharedEms(true), 0);
}

}  // namespace
