// The overlay track in the play-event slots of an EMS store: its edits, its
// files, the record event and the overlay trim.
#include <gtest/gtest.h>

#include <sstream>

#include "edl/edl_editor.h"
#include "edl/undo.h"
#include "editor/ed_overlay.h"
#include "editor/ed_overlay_line.h"
#include "editor/ed_state.h"
#include "platform/dos/dos_faults.h"
#include "tests/editor/editor_test_util.h"

namespace {

// The track as "slot:[start,end) picture in/hold/out", with " T<tr>
// i<in> o<out>" when it has a transition.
std::string Track() {
  std::string out;
  for (const EdOverlaySlot& s : EdOverlayList()) {
    const EdOverlayEvent& e = s.event;
    char text[120];
    // The return value of snprintf is where the transition part is appended, so both pieces share
    // one buffer. The fields are cast to int because a variadic call does not convert them to what
    // %d expects.
    int n = std::snprintf(text, sizeof text, "%s%d:[%d,%d) %d %d/%d/%d", out.empty() ? "" : " ", s.slot,
                          int(e.start), int(e.end), int(e.picture), int(e.travelIn), int(e.hold), int(e.travelOut));
    // One non-zero value of the three is enough, so a duration left behind on an event without a
    // transition shows up in the comparison.
    if (e.transition || e.inDuration || e.outDuration)
      std::snprintf(text + n, sizeof text - size_t(n), " T%d i%d o%d", int(e.transition), int(e.inDuration),
                    int(e.outDuration));
    out += text;
  }
  return out;
}

// Start and end are not set here: the time goes to EdOverlayInsert separately and the length
// follows from the three parts, so 20/60/20 inserted at 0 covers [0,100).
EdOverlayEvent Event(int16_t picture, int16_t in, int16_t hold, int16_t out, int16_t transition = 0,
                     int16_t in_dur = 0, int16_t out_dur = 0) {
  EdOverlayEvent e = EdOverlayGet(0);  // all zero
  e.picture = picture;
  e.travelIn = in;
  e.hold = hold;
  e.travelOut = out;
  e.transition = transition;
  e.inDuration = in_dur;
  e.outDuration = out_dur;
  return e;
}

// Operations separated by ';', results of those that have one:
//   ins T PIC IN HOLD OUT [TR IN OUT]   EdOverlayInsert
//   split T E | shift T D | cut T N K | norm
//   pos N | src N | still N | over on|off | rec [move]
//   trans L D W        EdOverlaySetTransition at the record position
//   reread             written as EDL 1 and read back
//   fill N             the track read from a file of N one-frame events
//   show               the record position
std::string RunOps(const std::string& ops) {
  std::string results;
  auto result = [&](long r) { results += (results.empty() ? "" : " ") + std::to_string(r); };
  std::istringstream all(ops);
  for (std::string op; std::getline(all, op, ';');) {
    std::istringstream in(op);
    std::string cmd;
    in >> cmd;
    // Zeroed for every operation, so the optional TR IN OUT of "ins" come out as 0 when the text
    // ends early.
    long a = 0, b = 0, c = 0, d = 0, e = 0, f = 0, g = 0, h = 0;
    if (cmd == "ins") {
      in >> a >> b >> c >> d >> e >> f >> g >> h;
      result(EdOverlayInsert(int32_t(a), Event(int16_t(b), int16_t(c), int16_t(d), int16_t(e), int16_t(f),
                                              int16_t(g), int16_t(h))));
    } else if (cmd == "split") {
      in >> a >> b;
      result(EdOverlaySplitAt(int32_t(a), int16_t(b)));
    } else if (cmd == "shift") {
      in >> a >> b;
      EdOverlayShiftFrom(int32_t(a), int32_t(b));
    } else if (cmd == "cut") {
      in >> a >> b >> c;
      result(EdOverlayCutRange(int32_t(a), int32_t(b), int16_t(c)));
    } else if (cmd == "norm") {
      EdOverlayNormalize();
    } else if (cmd == "pos") {
      in >> gEdState.recordPosition;
    } else if (cmd == "src") {
      in >> gEdState.sourcePosition;
    } else if (cmd == "still") {
      in >> gEdState.currentSource;
      // Both fields are needed: the picture number alone does not mark the current source as a
      // still for the next "rec".
      gEdState.overlaySource = 1;
    } else if (cmd == "over") {
      std::string v;
      in >> v;
      gEdState.editMode = v == "on" ? 1 : 0;
    } else if (cmd == "rec") {
      std::string move;
      in >> move;
      // Recording takes two calls: a plain "rec" marks the starting source position, and "rec
      // move" after a change of source position puts the event in.
      result(EdOverlayRecordEvent(move == "move" ? 1 : 0));
    } else if (cmd == "trans") {
      char letter = 0;
      in >> letter >> a >> b;
      EdOverlaySetTransition(letter, int16_t(a), int16_t(b));
    } else if (cmd == "reread") {
      // Gives two results, the save's and the load's. Reading back hands out slots in file order,
      // so the track returns numbered 1..n by time.
      result(EdSaveOverlayTrack(1, 0));
      result(EdLoadOverlayTrack(1, 0));
    } else if (cmd == "fill") {
      in >> a;
      std::string text;
      // Each event starts where the one before ends (hold 1, no travel), so no filler events are
      // needed and N lines take exactly N slots.
      for (long i = 0; i < a; ++i) text += std::to_string(i) + ": 999 (0, 0) 0 (0, 0) 1 0 (0, 0) 0 0 0\n";
      DosPut("REEL002.OVL", Crlf(text));
      result(EdLoadOverlayTrack(2, 0));
    } else if (cmd == "show") {
      result(gEdState.recordPosition);
    } else if (!cmd.empty()) {
      // A misspelt operation fails the test instead of being passed over; an empty one, as from an
      // empty script, is ignored.
      ADD_FAILURE() << "unknown operation " << cmd;
    }
  }
  return results;
}

class Overlay : public EditorJob {
 protected:
  void SetUp() override {
    EditorJob::SetUp();
    // Set after the base set-up, which resets the editor's state. The range calls leave an unarmed
    // track alone.
    gEdState.overlayArmed = 1;
  }
};

TEST_F(Overlay, EdgeCases) {
  struct Case {
    const char* name;
    const char* file;  // REEL001.OVL, read first when not null
    const char* ops;
    const char* track;
    const char* results;
  };
  // The parts of each event add up to its length. The split at 30 gives 20+0+10 = 30 and 0+60+10 =
  // 70 of the original 100, and the long gap is 30600+30600+8800 = 70000. The two fades end at
  // 30+19 = 49, one frame short of the event's 50. In the backward recording the source goes from
  // 500 to 470, so the 30 frames before position 80 are replaced: [50,80) becomes picture 12, the
  // old event keeps both sides, and the position rests at 50.
  const Case cases[] = {
      {"a first event at 120 reads as an empty event [0, 120) and the event",
       "120: 5 (1, 2) 10 (3, 4) 20 10 (5, 6) 0 0 0\n", "", "1:[0,120) 999 0/120/0 2:[120,160) 5 10/20/10", ""},
      {"a line starting at the previous end is accepted",
       "0: 5 (0, 0) 0 (0, 0) 30 0 (0, 0) 0 0 0\n30: 6 (0, 0) 0 (0, 0) 30 0 (0, 0) 0 0 0\n", "",
       "1:[0,30) 5 0/30/0 2:[30,60) 6 0/30/0", ""},
      {"written and read back: slots 1..n, empty events kept",
       nullptr, "ins 0 5 0 50 0; ins 0 6 0 20 0; split 100 1; ins 120 7 0 10 0; reread",
       "1:[0,20) 6 0/20/0 2:[20,70) 5 0/50/0 3:[70,100) 999 0/30/0 4:[100,120) 999 0/20/0 5:[120,130) 7 0/10/0", "0 0 0 0 0 0"},
      {"a split at frame 30 of 20/60/20 gives 20/0/10 and 0/60/10", nullptr, "ins 0 5 20 60 20; split 30 0",
       "1:[0,30) 5 20/0/10 2:[30,100) 5 0/60/10", "0 0"},
      {"a 70000-frame gap fills with 30600, 30600 and 8800", nullptr, "split 70000 1",
       "1:[0,30600) 999 0/30600/0 2:[30600,61200) 999 0/30600/0 3:[61200,70000) 999 0/8800/0", "0"},
      {"a dissolve on the first event goes; after a 10-frame event one of 40 is cut to 18", nullptr,
       "ins 0 5 0 100 0 255 20 0; ins 100 6 0 10 0; ins 110 7 0 100 0 255 40 0",
       "1:[0,100) 5 0/100/0 2:[100,110) 6 0/10/0 3:[110,210) 7 0/100/0 T255 i18 o0", "0 0 0"},
      {"a fade in 30 and out 30 on 50 frames becomes in 30, out 19", nullptr, "ins 0 5 0 50 0 254 30 30",
       "1:[0,50) 5 0/50/0 T254 i30 o19", "0"},
      {"recorded backwards in overwrite mode: before the record position, which rests at its start", nullptr,
       "ins 0 5 0 100 0; over on; still 12; pos 80; src 500; rec; src 470; rec move; show",
       "1:[0,50) 5 0/50/0 4:[50,80) 12 0/30/0 2:[80,100) 5 0/20/0", "0 0 0 50"},
      {"with 594 slots handed out an insert gives 2", nullptr, "fill 594; ins 0 5 0 10 0; split 2000 1",
       "", "0 2 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The operations write straight into the global state, so the edit mode and both positions are
    // put back as well as the track; otherwise "over on" or "pos" would leak into the next case.
    EdOverlayClear();
    gEdState.editMode = 0;
    gEdState.recordPosition = gEdState.sourcePosition = 0;
    if (c.file) {
      DosPut("REEL001.OVL", Crlf(c.file));
      ASSERT_EQ(EdLoadOverlayTrack(1, 0), 0);
    }
    EXPECT_EQ(RunOps(c.ops), c.results);
    std::string track = Track();
    // An expected track left empty is skipped only when the real one is long, as with the 594
    // events of the last case. A short track is still compared, so an unexpected event does not go
    // unnoticed.
    if (*c.track || track.size() < 200) {
      EXPECT_EQ(track, c.track);
    }
    EXPECT_EQ(EdOverlayCheck(), "");
  }
  EXPECT_TRUE(TakeBoxes().empty());
}

TEST_F(Overlay, FileLinesAndTheirWriter) {
  EdOverlayLine l{};
  // The result counts the numbers read, as scanf does. A whole line has 14: start, picture, three
  // pairs, the two travels and the hold, then the transition and its two durations.
  EXPECT_EQ(EdParseOverlayLine("120: 999 (0, 0) 0 (0, 0) 30 0 (0, 0) 0 0 0", &l), 14);
  EXPECT_EQ(EdFormatOverlayLine(l), "120: 999 (0, 0) 0 (0, 0) 30 0 (0, 0) 0 0 0\n");
  // Blanks before a number are accepted, but one before a comma stops the parse. The tenth number
  // is the 6 of the last pair.
  EXPECT_EQ(EdParseOverlayLine("7:3502(  -5,6)1(2,3)4 5(6 ,7)255 8 9 trailing", &l), 10);  // "6 ," is no ","
  EXPECT_EQ(EdParseOverlayLine("7:3502( -5,6)1(2,3)4 5(6,7)255 8 9 trailing", &l), 14);
  // The writer brings the loose spacing into its one standard form, and the trailing text, which
  // the parser passed over, is gone.
  EXPECT_EQ(EdFormatOverlayLine(l), "7: 2 (-5, 6) 1 (2, 3) 4 5 (6, 7) 255 8 9\n");  // picture modulo 3500
  EXPECT_EQ(EdParseOverlayLine("7 : 1 (0, 0) 0 (0, 0) 1 0 (0, 0) 0 0 0", &l), 1);  // no blank before ':'
  EXPECT_EQ(EdParseOverlayLine("1: 70000 (0, 0) 0 (0, 0) 1 0 (0, 0) 0 0 0", &l), 1);  // beyond 16 bits
  // The parser still counts all fourteen numbers here, so a full count does not mean that the
  // start is usable; the reader has to test it separately.
  EXPECT_EQ(EdParseOverlayLine("-1: 1 (0, 0) 0 (0, 0) 1 0 (0, 0) 0 0 0", &l), 14);
  EXPECT_EQ(l.start, 4294967295);  // as "%lu" takes it: then an illegal start
}

TEST_F(Overlay, ACheckpointWritesAndReadsTheCompanionAndAFailedWriteKeepsTheOldFile) {
  RunOps("ins 0 5 0 100 0; split 40 0");
  ASSERT_EQ(EdSaveOverlayTrack(3, 0), 0);
  std::string old = DosText("REEL003.OVL");
  EXPECT_EQ(old, Crlf("0: 5 (0, 0) 0 (0, 0) 40 0 (0, 0) 0 0 0\n40: 5 (0, 0) 0 (0, 0) 60 0 (0, 0) 0 0 0\n"));
  // The second argument picks the kind of file: 0 is the EDL's own REEL003.OVL, 1 the undo
  // companion UNDO004.OVL, and 2, used further down, the recovery file RCVR0.OVL.
  ASSERT_EQ(EdSaveOverlayTrack(4, 1), 0);
  EXPECT_EQ(DosText("UNDO\\UNDO004.OVL"), old);
  // The track in memory must differ from both files now, or the comparison with the old text could
  // not tell a kept file from a rewritten one.
  RunOps("ins 0 6 0 10 0");
  // Both saves fail, with different outcomes: the EDL's own file keeps its old contents, while the
  // companion is deleted so that a later undo cannot read an outdated track.
  DosFaultSet(kDosFaultDiskFull, 0);
  EXPECT_EQ(EdSaveOverlayTrack(3, 0), kOverlayReadError);
  EXPECT_EQ(EdSaveOverlayTrack(4, 1), kOverlayReadError);
  // Cleared here because the recovery file below has to be written to the same disk.
  DosFaultClear();
  EXPECT_EQ(DosText("REEL003.OVL"), old);
  EXPECT_FALSE(DosExists("REEL003.$$$"));
  EXPECT_FALSE(DosExists("UNDO\\UNDO004.OVL"));  // never read back stale
  // The failed saves changed nothing in memory. The list runs by time and not by slot: the insert
  // at 0 took slot 3 and pushed slots 1 and 2 ten frames later.
  EXPECT_EQ(Track(), "3:[0,10) 6 0/10/0 1:[10,50) 5 0/40/0 2:[50,110) 5 0/60/0");
  // A missing companion reports an error and also leaves the track empty; the events held before
  // the call do not survive it.
  EXPECT_EQ(EdLoadOverlayTrack(4, 1), kOverlayReadError);
  EXPECT_EQ(Track(), "");
  DosPut("UNDO\\RCVR0.OVL", Crlf("0: 9 (0, 0) 0 (0, 0) 5 0 (0, 0) 0 0 0\n"));
  EXPECT_EQ(EdLoadOverlayTrack(25, 2), 0);
  EXPECT_EQ(Track(), "1:[0,5) 9 0/5/0");
  EXPECT_EQ(EdLoadOverlayTrack(0, 0), 0);  // a new EDL: empty, nothing read
  EXPECT_EQ(Track(), "");
  EXPECT_TRUE(TakeBoxes().empty());  // a missing file is no error to show
}

TEST_F(Overlay, RangeCallsActOnlyWhileArmedAndMoveOvlCarriesALift) {
  RunOps("ins 0 5 0 100 0; ins 100 6 0 100 0; ins 200 7 0 100 0");
  const std::string before = Track();
  gEdState.overlayArmed = 0;
  EXPECT_EQ(EdOverlayCutRange(50, 100, 0), 0);
  EXPECT_EQ(EdOverlayCopyRange(50, 150, 1), 0);
  EXPECT_EQ(EdOverlayPasteRange(0, 100), 0);
  // This call reports success as 1, both here with nothing done and below with the track armed,
  // while the cut, copy and paste report it as 0.
  EXPECT_EQ(EdOverlayLiftRange(0, 100), 1);
  EXPECT_EQ(Track(), before);
  EXPECT_FALSE(DosExists("MOVE.OVL"));
  gEdState.overlayArmed = 1;
  // Lift-move of [50, 150): the range leaves, relative times in MOVE.OVL.
  ASSERT_EQ(EdOverlayCopyRange(50, 150, 1), 0);
  // Starts count from the lifted range's own start: what was [50,100) is written at 0 and
  // [100,150) at 50.
  EXPECT_EQ(DosText("MOVE.OVL"),
            Crlf("0: 5 (0, 0) 0 (0, 0) 50 0 (0, 0) 0 0 0\n50: 6 (0, 0) 0 (0, 0) 50 0 (0, 0) 0 0 0\n"));
  // The copy names its range by start and end (50, 150), while the paste below takes a start and a
  // length (150, 100). Slot 5 is the right half made by the split at 150; with the range gone it
  // closes up from [150,200) to [50,100).
  EXPECT_EQ(Track(), "1:[0,50) 5 0/50/0 5:[50,100) 6 0/50/0 3:[100,200) 7 0/100/0");
  // Pasted at 150: a gap opened, the lifted events linked in, slots renumbered
  // by the work copy first.
  ASSERT_EQ(EdOverlayPasteRange(150, 100), 0);
  // The paste first writes the track to this work file and reads it back, which gives slots 1 to 3
  // in time order. The split of picture 7 at 150 then takes slot 4, and the two lifted events take
  // 5 and 6.
  EXPECT_EQ(DosText("UNDO\\UNDO999.OVL").substr(0, 3), "0: ");
  EXPECT_EQ(Track(), "1:[0,50) 5 0/50/0 2:[50,100) 6 0/50/0 3:[100,150) 7 0/50/0 5:[150,200) 5 0/50/0 "
                     "6:[200,250) 6 0/50/0 4:[250,300) 7 0/50/0");
  EXPECT_EQ(EdOverlayCheck(), "");
  // In overwrite mode a cut keeps the time as empty events.
  gEdState.editMode = 1;
  ASSERT_EQ(EdOverlayLiftRange(0, 75), 1);
  // The track still ends at 300 and no later event moves. The cut at 75 falls inside [50,100), so
  // the surviving 25 frames of picture 6 get the new slot 7.
  EXPECT_EQ(Track(), "1:[0,50) 999 0/50/0 2:[50,75) 999 0/25/0 7:[75,100) 6 0/25/0 3:[100,150) 7 0/50/0 "
                     "5:[150,200) 5 0/50/0 6:[200,250) 6 0/50/0 4:[250,300) 7 0/50/0");
  EXPECT_EQ(EdOverlayCheck(), "");
}

TEST_F(Overlay, APasteTestsForAFreeSlotBeforeEachAndKeepsTheListWhole) {
  DosPut("MOVE.OVL", Crlf("0: 5 (0, 0) 0 (0, 0) 10 0 (0, 0) 0 0 0\n10: 6 (0, 0) 0 (0, 0) 10 0 (0, 0) 0 0 0\n"
                          "20: 7 (0, 0) 0 (0, 0) 10 0 (0, 0) 0 0 0\n"));
  // 591 one-frame events: the work copy keeps them in slots 1-591, leaving
  // three free; the filler at the paste time takes one.
  ASSERT_EQ(RunOps("fill 591"), "0");
  gEdState.overlayArmed = 1;
  // The track ends at 591, so a filler [591,600) takes slot 592 and pictures 5 and 6 take 593 and
  // 594. Picture 7 finds no slot, and the paste reports an error.
  EXPECT_EQ(EdOverlayPasteRange(600, 30), kOverlayReadError);
  EXPECT_EQ(gEdOverlay.nextFree, kOverlaySlotEnd);
  EXPECT_EQ(EdOverlayCheck(), "");
  std::vector<EdOverlaySlot> list = EdOverlayList();
  // The partial paste is not rolled back: what went in before the slots ran out stays linked, at
  // indexes 592 and 593 after the filler at 591.
  ASSERT_EQ(list.size(), 594u);
  EXPECT_EQ(int(list[592].event.picture), 5);
  EXPECT_EQ(int(list[593].event.picture), 6);
}

TEST_F(Overlay, TransitionsAtTheRecordPosition) {
  struct Case {
    char letter;
    int16_t duration, wipe;
    const char* track;
  };
  const Case cases[] = {
      {'D', 12, 0, "1:[0,50) 5 0/50/0 2:[50,100) 6 0/50/0 T255 i12 o0"},
      {'I', 12, 0, "1:[0,50) 5 0/50/0 2:[50,100) 6 0/50/0 T254 i12 o0"},
      {'O', 12, 0, "1:[0,50) 5 0/50/0 2:[50,100) 6 0/50/0 T254 i0 o12"},
      {'W', 12, 53, "1:[0,50) 5 0/50/0 2:[50,100) 6 0/50/0 T259 i12 o0"},
      {'W', 12, 7, "1:[0,50) 5 0/50/0 2:[50,100) 6 0/50/0 T7 i12 o0"},
      {'C', 12, 0, "1:[0,50) 5 0/50/0 2:[50,100) 6 0/50/0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.letter) + std::to_string(c.wipe));
    EdOverlayClear();
    // Position 60 lies inside the second event, not on its edge, so the transition has to land on
    // the event that covers the record position.
    RunOps("ins 0 5 0 50 0; ins 50 6 0 50 0; pos 60");
    EdOverlaySetTransition(c.letter, c.duration, c.wipe);
    EXPECT_EQ(Track(), c.track);
  }
  // After a fade-out only a cut or a fade follows.
  EdOverlayClear();
  // The dissolve asked for on the second event is dropped together with its 20 frames, but the
  // event itself still goes in.
  RunOps("ins 0 5 0 50 0 254 0 10; ins 50 6 0 50 0 255 20 0");
  EXPECT_EQ(Track(), "1:[0,50) 5 0/50/0 T254 i0 o10 2:[50,100) 6 0/50/0");
}

TEST_F(Overlay, TrimThroughTheTrimPanel) {
  // Static, so that the dialog lambda can use them without a capture; each case sets the values
  // the dialog will answer with.
  static int32_t g_tail_delta = 0, g_head_delta = 0;
  static int16_t g_mode = 0;
  static std::string g_call;
  // A copy of the current hooks, so that only the dialog is replaced and the others keep working
  // during the trim.
  EdlEditor e = EdlEd();
  e.EdTrimDialog = [](int16_t a, int16_t b, int32_t* tail, int32_t* head, int32_t st, int32_t sh, int16_t* mode,
                      int16_t overlay) {
    // Keeps what the trim offered the dialog, so that each case can check which events and source
    // frames it chose before anything was changed.
    g_call = "A" + std::to_string(a) + " B" + std::to_string(b) + " from " + std::to_string(st) + " " +
             std::to_string(sh) + " overlay " + std::to_string(overlay);
    *tail = st + g_tail_delta;
    *head = sh + g_head_delta;
    *mode = g_mode;
    // Accepts the trim. The answers above are absolute source frames, not differences: a start of
    // 1000 with a delta of 10 goes back as 1010.
    return true;
  };
  EdlSetEditor(&e);
  UndoResetRing();
  struct Case {
    const char* name;
    int32_t tail, head;
    int16_t mode;
    int32_t pos;
    const char* call;
    const char* track;
    int32_t pos_after;
  };
  // A tail 10 later lengthens the outgoing event and carries the record position from 100 to 110.
  // A head 10 later shortens the incoming event from its front and leaves the position alone. In
  // mode 1 the third event pays for the growth, so the track still ends at 300. At position 50
  // there is no edit point: the outgoing side is 999, and a head 10 earlier makes the first event
  // 110 long.
  const Case cases[] = {
      {"the outgoing event grows", 10, 0, 0, 100, "A5 B6 from 1000 1000 overlay 1",
       "1:[0,110) 5 0/110/0 2:[110,210) 6 0/100/0 3:[210,310) 7 0/100/0", 110},
      {"the incoming head is cut", 0, 10, 0, 100, "A5 B6 from 1000 1000 overlay 1",
       "1:[0,100) 5 0/100/0 2:[100,190) 6 0/90/0 3:[190,290) 7 0/100/0", 100},
      {"a slide takes the frames back from the event after the next edit point", 10, 0, 1, 100,
       "A5 B6 from 1000 1000 overlay 1", "1:[0,110) 5 0/110/0 2:[110,210) 6 0/100/0 3:[210,300) 7 0/90/0", 110},
      {"without an outgoing event the tail stays", 0, -10, 0, 50, "A999 B5 from 0 1000 overlay 1",
       "1:[0,110) 5 0/110/0 2:[110,210) 6 0/100/0 3:[210,310) 7 0/100/0", 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EdOverlayClear();
    RunOps("ins 0 5 0 100 0; ins 100 6 0 100 0; ins 200 7 0 100 0");
    g_tail_delta = c.tail;
    g_head_delta = c.head;
    g_mode = c.mode;
    gEdState.recordPosition = c.pos;
    // Taken before the trim, because the checkpoint is stored in the slot of the old counter value
    // and the counter then moves on by one.
    int32_t counter = gUndo.counter;
    EdOverlayTrim();
    EXPECT_EQ(g_call, c.call);
    EXPECT_EQ(Track(), c.track);
    EXPECT_EQ(gEdState.recordPosition, c.pos_after);
    EXPECT_EQ(gUndo.counter, counter + 1);
    EXPECT_EQ(gUndo.action[UndoSlotOf(counter)], kUndoTrimOverlay);
    EXPECT_EQ(EdOverlayCheck(), "");
  }
}

// Bad files read by edjob on a fresh machine: the read stops, the events
// before stay and a box names file and line.
class OverlayFiles : public OutsideJob {};

TEST_F(OverlayFiles, BadFilesStopBoundedAndKeepTheEventsBefore) {
  // This event ends at 30, so a second line starting at 30 is in order, and one starting at 20
  // overlaps it.
  const std::string good = "0: 5 (0, 0) 0 (0, 0) 30 0 (0, 0) 0 0 0\n";
  std::string many;
  for (int i = 0; i < 700; ++i) many += std::to_string(i * 10) + ": 5 (0, 0) 0 (0, 0) 10 0 (0, 0) 0 0 0\n";
  struct Case {
    const char* name;
    std::string text;
    const char* result;
    const char* box;
    int events;
  };
  // Two results are told apart: -4112 for a line that cannot be read whole, is too long or finds
  // no free slot, and -4128 for a line that parses but holds impossible values. The padded line is
  // a complete record followed by blanks, so only its length stops it.
  const Case cases[] = {
      {"a short line", good + "30: 6 (0, 0) 0 (0, 0)\n", "-4112", "REEL007.OVL line 2", 1},
      {"a negative travel", good + "30: 6 (0, 0) -5 (0, 0) 30 0 (0, 0) 0 0 0\n", "-4128", "REEL007.OVL line 2", 1},
      {"an overlapping start", good + "20: 6 (0, 0) 0 (0, 0) 30 0 (0, 0) 0 0 0\n", "-4128", "REEL007.OVL line 2", 1},
      {"700 lines", many, "-4112", "REEL007.OVL line 595", 594},
      {"a 250-character line", good + "30: 6 (0, 0) 0 (0, 0) 30 0 (0, 0) 0 0 0" + std::string(212, ' ') + "\n",
       "-4112", "REEL007.OVL line 2", 1},
      {"start 3000000000", good + "3000000000: 6 (0, 0) 0 (0, 0) 30 0 (0, 0) 0 0 0\n", "-4128",
       "REEL007.OVL line 2", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Put("REEL007.OVL", Crlf(c.text));
    int code = 0;
    std::string out = Edjob("overlay 7", &code);
    // A bad overlay file does not make edjob fail: it exits with 0, and the error has to be found
    // in its output.
    ASSERT_EQ(code, 0) << out;
    EXPECT_NE(out.find(std::string("read REEL007.OVL: ") + c.result + "\n"), std::string::npos) << out.substr(0, 300);
    EXPECT_NE(out.find(std::string("box: Overlay File Error / ") + c.box + "\n"), std::string::npos)
        << out.substr(0, 300);
    int events = 0;
    // Counts the events by a word in their listing; stepping one character on after each match
    // keeps the search from finding the same place again.
    for (size_t at = 0; (at = out.find(" picture ", at)) != std::string::npos; ++at) ++events;
    EXPECT_EQ(events, c.events);
    EXPECT_EQ(out.find("BROKEN"), std::string::npos) << out.substr(0, 300);
  }
}

}  // namespace
