// Mix points over the real mix pages of the editor's EMS banks: the list
// operations, the files and their companions, and the engine's points.
#include <gtest/gtest.h>

#include <sstream>

#include "editor/ed_mix.h"
#include "editor/ed_mix_play.h"
#include "editor/ed_state.h"
#include "platform/dos/dos_faults.h"
#include "platform/machine/arena.h"
#include "tests/editor/editor_test_util.h"
#include "ui/ems_services.h"

namespace {

// A track's list as "time:level/pan" with "f" for the fade flag.
std::string Points(int16_t track = 1) {
  std::string out;
  for (const EdMixValue& p : EdMixList(track)) {
    if (!out.empty()) out += " ";
    out += std::to_string(p.time) + ":" + std::to_string(p.level) + "/" + std::to_string(p.pan) + (p.fade ? "f" : "");
  }
  return out;
}

// Runs operations on the armed tracks (track 1 for the one-track ones),
// separated by ';', and gives the results of those that have one:
//   ins T L P F [PF]   insert (previous-fade PF, default 0)
//   set S L P F PF     set the point in slot S
//   rm S | find T      remove slot S; the slot found for T
//   split T | shift T D | compact | lift T N | paste T N
std::string RunOps(const std::string& ops) {
  std::string results;
  std::istringstream all(ops);
  for (std::string op; std::getline(all, op, ';');) {
    std::istringstream in(op);
    std::string cmd;
    in >> cmd;
    int a = 0, b = 0, c = 0, d = 0, e = 0;
    auto result = [&](int r) { results += (results.empty() ? "" : " ") + std::to_string(r); };
    if (cmd == "ins") {
      in >> a >> b >> c >> d;
      in >> e;
      int16_t r = EdMixInsertPoint({a, int16_t(b), int16_t(c), int16_t(d)}, 1, int16_t(e));
      result(r >= 0 ? 0 : r);
    } else if (cmd == "set") {
      in >> a >> b >> c >> d >> e;
      EdMixSetPoint({0, int16_t(b), int16_t(c), int16_t(d)}, int16_t(a), 1, int16_t(e));
    } else if (cmd == "rm") {
      in >> a;
      result(EdMixRemovePoint(int16_t(a), 1));
    } else if (cmd == "find") {
      in >> a;
      result(EdMixFindPoint(a, 1));
    } else if (cmd == "split") {
      in >> a;
      result(EdMixSplitAt(a));
    } else if (cmd == "shift") {
      in >> a >> b;
      EdMixShift(a, b);
    } else if (cmd == "compact") {
      EdMixCompact();
    } else if (cmd == "lift") {
      in >> a >> b;
      EdMixLiftToFile(a, b);
    } else if (cmd == "paste") {
      in >> a >> b;
      EdMixPasteFromFile(a, b);
    } else if (!cmd.empty()) {
      ADD_FAILURE() << "unknown operation " << cmd;
    }
  }
  return results;
}

class Mix : public EditorJob {
 protected:
  void SetUp() override {
    EditorJob::SetUp();
    gEdState.audioTracks = 2;
    gEdState.audioArmed[1] = 1;
  }
};

TEST_F(Mix, ListOperations) {
  struct Case {
    const char* name;
    const char* ops;
    const char* points;
    const char* results;
  };
  const Case cases[] = {
      {"reset", "", "0:70/50 1079999:70/50", ""},
      {"insert at 0 goes to 1", "ins 0 80 40 0", "0:70/50 1:80/40 1079999:70/50", "0"},
      {"insert at a later point's time goes one frame after it", "ins 100 80 50 0; ins 200 90 50 0; ins 200 60 50 0",
       "0:70/50 100:80/50 200:90/50 201:60/50 1079999:70/50", "0 0 0"},
      {"insert at the first point's time keeps the time and follows it", "ins 100 80 50 0; ins 100 60 50 0",
       "0:70/50 100:80/50 100:60/50 1079999:70/50", "0 0"},
      {"insert where two points stand goes one frame after both", "ins 100 80 50 0; ins 100 60 50 0; ins 100 40 50 0",
       "0:70/50 100:80/50 100:60/50 101:40/50 1079999:70/50", "0 0 0"},
      {"insert sets the fade of the point before", "ins 100 80 50 1; ins 200 90 50 0 1",
       "0:70/50 100:80/50f 200:90/50 1079999:70/50", "0 0"},
      {"insert at 1079999 or later is refused", "ins 1079999 80 50 0; ins 2000000 80 50 0", "0:70/50 1079999:70/50",
       "-1 -1"},
      {"an insert bumped onto 1079999 is refused", "ins 1079998 80 50 0; ins 1079998 60 50 0; ins 1079998 40 50 0",
       "0:70/50 1079998:80/50 1079998:60/50 1079999:70/50", "0 0 -1"},
      {"split where a point stands adds nothing", "ins 100 80 50 0; split 100", "0:70/50 100:80/50 1079999:70/50",
       "0 0"},
      {"split after a point without fade copies it", "ins 100 80 40 0; split 150",
       "0:70/50 100:80/40 150:80/40 1079999:70/50", "0 0"},
      {"split in a fade interpolates, truncating toward zero", "set 0 70 50 1 0; ins 7 100 0 0 1; split 2",
       "0:70/50f 2:78/36f 7:100/0 1079999:70/50", "0 0"},
      {"split in a falling fade truncates toward zero too", "set 0 100 0 1 0; ins 7 70 50 0 1; split 2",
       "0:100/0f 2:92/14f 7:70/50 1079999:70/50", "0 0"},
      {"split at 1079999 is refused", "split 1079999", "0:70/50 1079999:70/50", "-1"},
      {"shift -L removes the points inside and moves t+L to t; t stays",
       "ins 100 80 50 0; ins 120 90 50 0; ins 150 60 50 0; ins 170 50 50 0; shift 100 -50",
       "0:70/50 100:80/50 100:60/50 120:50/50 1079999:70/50", "0 0 0 0"},
      {"shift +L moves the points after the last at or before t",
       "ins 100 80 50 0; ins 200 90 50 0; shift 100 25; shift 99 5",
       "0:70/50 105:80/50 230:90/50 1079999:70/50", "0 0"},
      {"shift never moves the start or the end point", "shift 0 500; shift 0 -500", "0:70/50 1079999:70/50", ""},
      {"a shift onto 1079999 removes the point", "ins 100 80 50 0; ins 1079000 60 50 0; shift 100 999",
       "0:70/50 100:80/50 1079999:70/50", "0 0"},
      {"close a gap: split t+L, shift, compact: the far side's level lands at t",
       "set 0 20 50 1 0; ins 100 100 50 0 1; split 130; shift 30 -100; compact",
       "0:20/50f 30:100/50 1079999:70/50", "0 0"},
      {"compact removes a repeat without fades, keeps one after a fade",
       "ins 100 70 50 0; ins 200 80 50 1; ins 300 80 50 0 1; ins 400 80 50 0; compact",
       "0:70/50 200:80/50f 300:80/50 1079999:70/50", "0 0 0 0"},
      {"remove refuses the start and end points", "ins 100 80 50 0; rm 0; rm 1; rm 2; rm 2",
       "0:70/50 1079999:70/50", "0 -1 -2 0 -3"},
      {"find passes equal times and never gives the end point", "ins 100 80 50 0; ins 100 60 50 0; find 100; find 99; find 2000000",
       "0:70/50 100:80/50 100:60/50 1079999:70/50", "0 0 3 0 3"},
      {"lift and paste bring a span's points back; the first lands a frame after the split point at t",
       "ins 100 80 50 0; ins 150 90 50 1; ins 180 60 50 0 1; lift 100 100; shift 100 -100; compact; paste 400 100",
       "0:70/50 100:60/50 401:80/50 450:90/50f 480:60/50 1079999:70/50", "0 0 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EdMixReset(1);
    EXPECT_EQ(RunOps(c.ops), c.results);
    EXPECT_EQ(Points(), c.points);
    EXPECT_EQ(EdMixCheck(1), "");
  }
}

TEST_F(Mix, LiftFilesHoldRelativeTimesAndNoEndPoint) {
  // A ramp from 20 to 100 over frames 0-1000.
  RunOps("set 0 20 50 1 0; ins 1000 100 50 0 1; ins 1079000 60 50 0");
  gEdState.audioArmed[2] = 0;  // present, not armed: written all the same
  EdMixInsertPoint({1079500, 30, 50, 0}, 2, 0);
  ASSERT_TRUE(EdMixLiftToFile(1078900, 5000));
  EXPECT_EQ(DosText("AUD1LIFT.MIX"), Crlf("0 100 50 0\n100 60 50 0\n"));  // split at 1078900, no end point
  EXPECT_EQ(DosText("AUD2LIFT.MIX"), Crlf("600 30 50 0\n"));
  // An empty lift file pastes only the two split points (in the ramp, so
  // compaction keeps them).
  DosPut("AUD1LIFT.MIX", "");
  EdMixPasteFromFile(300, 100);
  EXPECT_EQ(Points(), "0:20/50f 300:44/50f 400:52/50f 1000:100/50 1079000:60/50 1079999:70/50");
  // A damaged lift file: lines that are not points are passed over, levels
  // held within 0-100, times past the end refused.
  EdMixReset(1);
  DosPut("AUD1LIFT.MIX", Crlf("0 250 50 0\nnot a point\n10 -3 50 1\n2000000 80 50 0\n"));
  EdMixPasteFromFile(100, 50);
  EXPECT_EQ(Points(), "0:70/50 100:100/50 110:0/50f 150:70/50 1079999:70/50");
  EXPECT_EQ(EdMixCheck(1), "");
}

TEST_F(Mix, OnlyArmedTracksMoveAndAFullTrackRefuses) {
  gEdState.audioArmed[1] = 0;
  gEdState.audioArmed[2] = 1;
  EdMixInsertPoint({100, 80, 50, 0}, 1, 0);
  EdMixInsertPoint({100, 80, 50, 0}, 2, 0);
  EdMixShift(50, 10);
  EXPECT_EQ(Points(1), "0:70/50 100:80/50 1079999:70/50");
  EXPECT_EQ(Points(2), "0:70/50 110:80/50 1079999:70/50");
  // 1362 points fill slots 2-1363; slot 1364 is never given out.
  for (int i = 0; i < 1362; ++i) ASSERT_GE(EdMixInsertPoint({1000 + i, 50, 50, 0}, 3, 0), 0) << i;
  EXPECT_EQ(EdMixInsertPoint({5000, 50, 50, 0}, 3, 0), -2);
  EXPECT_EQ(EdMixList(3).size(), 1364u);
  EXPECT_EQ(EdMixCheck(3), "");
  gEdState.audioTracks = 4;
  gEdState.audioArmed[3] = 1;
  EXPECT_EQ(EdMixSplitAt(3000), -1);  // no slot on track 3
}

TEST_F(Mix, FilesAndCompanionsByteForByte) {
  EdMixInsertPoint({100, 80, 40, 1}, 1, 0);
  EdMixInsertPoint({300, 0, 100, 0}, 1, 1);
  // The second insert's previous-fade set point 100's flag.
  const std::string one_file = Crlf("0 70 50 0\n100 80 40 1\n300 0 100 0\n1079999 70 50 0\n");
  const std::string flat = Crlf("0 70 50 0\n1079999 70 50 0\n");
  ASSERT_TRUE(EdSaveMix(7));
  EXPECT_EQ(DosText("AUD1007.MIX"), one_file);
  EXPECT_EQ(DosText("AUD2007.MIX"), flat);
  EXPECT_FALSE(DosExists("AUD3007.MIX"));  // two audio tracks: no file for 3-6
  EXPECT_FALSE(DosExists("AUD1007.$$$"));
  ASSERT_TRUE(EdSaveUndoMix(4));
  EXPECT_EQ(DosText("UNDO\\UNDO1004.MIX"), one_file);
  EXPECT_EQ(DosText("UNDO\\UNDO2004.MIX"), flat);

  EdLoadMix(0);  // a new EDL: every track reset, no file read
  EXPECT_EQ(Points(), "0:70/50 1079999:70/50");
  EdLoadMix(7);
  EXPECT_EQ(Points(), "0:70/50 100:80/40f 300:0/100 1079999:70/50");
  DosPut("UNDO\\RCVR1.MIX", Crlf("0 10 50 0\n1079999 70 50 0\n"));
  EdLoadUndoMix(25);  // slots of 20 and more read the recovery set
  EXPECT_EQ(Points(), "0:10/50 1079999:70/50");
  EXPECT_EQ(Points(2), "0:70/50 1079999:70/50");  // no RCVR2.MIX: reset
  EdLoadUndoMix(4);
  EXPECT_EQ(Points(), "0:70/50 100:80/40f 300:0/100 1079999:70/50");
}

TEST_F(Mix, AFailedWriteKeepsTheOldFileAndLeavesNoStaleCompanion) {
  ASSERT_TRUE(EdSaveMix(7));
  ASSERT_TRUE(EdSaveUndoMix(4));
  std::string old = DosText("AUD1007.MIX");
  EdMixInsertPoint({100, 80, 40, 0}, 1, 0);
  DosFaultSet(kDosFaultDiskFull, 0);
  EXPECT_FALSE(EdSaveMix(7));
  EXPECT_FALSE(EdSaveUndoMix(4));
  DosFaultClear();
  EXPECT_EQ(DosText("AUD1007.MIX"), old);
  EXPECT_FALSE(DosExists("AUD1007.$$$"));
  EXPECT_FALSE(DosExists("UNDO\\UNDO1004.MIX"));  // deleted, never stale
  EdLoadUndoMix(4);
  EXPECT_EQ(Points(), "0:70/50 1079999:70/50");
}

TEST_F(Mix, EnginePointsFromTheEditorsPoints) {
  gEdState.audioTracks = 6;
  // Track 1: unity and centre; 2: pan 0; 3: level 0 with a fade; 4: level 110.
  EdMixSetPoint({0, 70, 50, 0}, 0, 1, 0);
  EdMixSetPoint({0, 70, 0, 0}, 0, 2, 0);
  EdMixSetPoint({0, 0, 50, 1}, 0, 3, 0);
  EdMixInsertPoint({100, 110, 100, 0}, 4, 0);
  EdMixToPlayLevels();
  auto engine = [](int16_t track, int i) {
    EmsMapMixPages(track);
    const auto* p = reinterpret_cast<const MixPoint*>(ArenaPtr(uint32_t(EmsBanks().frame) * 16, 16384));
    std::string s = std::to_string(uint32_t(p[i].frame)) + ":" + std::to_string(int16_t(p[i].left)) + "/" +
                    std::to_string(int16_t(p[i].right));
    EmsMapEventBank();
    return s;
  };
  EXPECT_EQ(engine(1, 0), "0:128/128");
  EXPECT_EQ(engine(1, 1), "1079999:128/128");
  EXPECT_EQ(engine(2, 0), "0:256/0");
  EXPECT_EQ(engine(3, 0), std::to_string(0x80000000u) + ":0/0");  // bit 31 for the fade
  EXPECT_EQ(engine(4, 1), "100:0/16384");
  EXPECT_EQ(EdMixLevelToAmp(110, 100), 16384);
  EXPECT_EQ(EdMixLevelToAmp(106, 100), 16383);
  EXPECT_EQ(EdMixLevelToAmp(-5, 100), 0);
  EXPECT_EQ(EdMixLevelToAmp(300, 50), 8192);  // held at level 127
  // A track without its own list keeps the reset: 70 and 70 at 0 and 1079999.
  gEdState.audioTracks = 2;
  EdMixToPlayLevels();
  EXPECT_EQ(engine(5, 0), "0:70/70");
  EXPECT_EQ(engine(5, 1), "1079999:70/70");
}

// Bad files read by edjob on a fresh machine: each is a well-formed list.
class MixFiles : public OutsideJob {};

TEST_F(MixFiles, BadFilesReadAsWellFormedLists) {
  std::string long_line(5000, '7');
  std::string many;
  for (int i = 0; i < 1400; ++i) many += std::to_string(i * 10) + " 60 50 0\n";
  struct Case {
    const char* name;
    std::string text;
    const char* first;  // the points expected at the list's start (after "track 1: N points")
    int points;
  };
  const Case cases[] = {
      {"empty", "", "        0  70  50 0\n  1079999  70  50 0\n", 2},
      {"no end line", "0 40 50 0\n100 80 50 1\n", "        0  40  50 0\n      100  80  50 1\n  1079999  70  50 0\n", 3},
      {"1400 lines", many, "        0  60  50 0\n       10  60  50 0\n", 1364},
      {"a garbage line", "0 40 50 0\nhello world\n100 80 50 0\n1079999 70 50 0\n",
       "        0  40  50 0\n      100  80  50 0\n  1079999  70  50 0\n", 3},
      {"level 200 and pan -5", "0 200 -5 7\n1079999 70 50 0\n", "        0 100   0 1\n  1079999  70  50 0\n", 2},
      {"times going back", "0 40 50 0\n500 80 50 0\n200 90 50 0\n900 60 50 0\n",
       "        0  40  50 0\n      500  80  50 0\n      900  60  50 0\n  1079999  70  50 0\n", 4},
      {"a 5000-character line", "0 40 50 0\n" + long_line + " 1 2 3\n100 80 50 0\n",
       "        0  40  50 0\n      100  80  50 0\n  1079999  70  50 0\n", 3},
      {"1079999 in the middle", "0 40 50 0\n1079999 70 50 1\n2000 80 50 0\n", "        0  40  50 0\n  1079999  70  50 0\n", 2},
      {"a first point not at 0", "50 40 50 0\n100 80 50 0\n", "        0  40  50 0\n      100  80  50 0\n", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Put("AUD1007.MIX", Crlf(c.text));
    int code = 0;
    std::string out = Edjob("mix 7", &code);
    ASSERT_EQ(code, 0) << out;
    std::string head = "track 1: " + std::to_string(c.points) + " points\n";
    size_t at = out.find(head);
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_EQ(out.compare(at + head.size(), strlen(c.first), c.first), 0) << out.substr(at, 400);
    EXPECT_EQ(out.find("BROKEN"), std::string::npos) << out;
  }
}

}  // namespace
