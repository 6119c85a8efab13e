// Edits through the EDL engine with this layer's mix and overlay hooks: the
// engine's script runner (tests/edl) drives inserts, lift-delete, lift-move
// and paste, a trim and undo on two audio tracks and the overlay track, and
// the mix points, the overlay track and the undo companions are looked at
// after every step.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "edl/edl_commands.h"
#include "edl/edl_edit.h"
#include "edl/edl_editor.h"
#include "edl/edl_lists.h"
#include "edl/undo.h"
#include "editor/ed_engine_hooks.h"
#include "editor/ed_mix.h"
#include "editor/ed_overlay.h"
#include "editor/ed_state.h"
#include "tests/edl/fake_editor.h"
#include "tests/edl/move_script.h"
#include "tests/editor/editor_test_util.h"

namespace {

// The engine's settings live in the fake editor; this layer reads EdState.
void SyncFromFake() {
  const FakeEditor& f = Fake();
  gEdState.audioTracks = f.audioTracks;
  gEdState.videoArmed = f.armed[0];
  for (int t = 1; t <= 6; ++t) gEdState.audioArmed[t] = f.armed[t];
  gEdState.overlayArmed = f.overlayArmed;
  gEdState.editMode = f.overwrite ? 1 : 0;
  gEdState.recordPosition = f.recordPosition;
}

void SyncToFake() { Fake().recordPosition = gEdState.recordPosition; }

// This layer's hooks in the engine, each taking the fake's settings first;
// the companions' calls are logged as the fake logs them.
void InstallHooks() {
  EdlEditor e = EdlEd();
  EdFillEngineHooks(&e);
  e.EdLoadMix = [](int16_t n) { SyncFromFake(), EdLoadMix(n); };
  e.EdSaveUndoMix = [](int16_t s) {
    SyncFromFake();
    Fake().log.push_back("save undo mix " + std::to_string(s));
    return EdSaveUndoMix(s);
  };
  e.EdLoadUndoMix = [](int16_t s) { SyncFromFake(), EdLoadUndoMix(s); };
  e.EdMixSplitAt = [](int32_t t) { SyncFromFake(), EdMixSplitAt(t); };
  e.EdMixShift = [](int32_t t, int32_t d) { SyncFromFake(), EdMixShift(t, d); };
  e.EdMixCompact = [] { SyncFromFake(), EdMixCompact(); };
  e.EdMixLiftToFile = [](int32_t t, int32_t n) { SyncFromFake(), EdMixLiftToFile(t, n); };
  e.EdMixPasteFromFile = [](int32_t t, int32_t n) { SyncFromFake(), EdMixPasteFromFile(t, n); };
  e.EdLoadOverlayTrack = [](int16_t n, int16_t k) { return SyncFromFake(), EdLoadOverlayTrack(n, k); };
  e.EdSaveOverlayTrack = [](int16_t n, int16_t k) { return SyncFromFake(), EdSaveOverlayTrack(n, k); };
  e.EdOverlayLiftRange = [](int32_t t, int32_t n) { return SyncFromFake(), EdOverlayLiftRange(t, n); };
  e.EdOverlayCopyRange = [](int32_t a, int32_t b, int16_t c) { return SyncFromFake(), EdOverlayCopyRange(a, b, c); };
  e.EdOverlayCutRange = [](int32_t t, int32_t n, int16_t k) { return SyncFromFake(), EdOverlayCutRange(t, n, k); };
  e.EdOverlayPasteRange = [](int32_t t, int32_t n) { return SyncFromFake(), EdOverlayPasteRange(t, n); };
  e.EdOverlayTrimTail = [](int32_t t, int32_t d) { SyncFromFake(), EdOverlayTrimTail(t, d); };
  e.EdOverlayTrimHead = [](int32_t t, int32_t d) { SyncFromFake(), EdOverlayTrimHead(t, d); };
  e.EdOverlayTrim = [] { SyncFromFake(), EdOverlayTrim(), SyncToFake(); };
  EdlSetEditor(&e);
}

std::string MixText(int16_t track) {
  std::string out;
  for (const EdMixValue& p : EdMixList(track)) {
    if (p.time == kMixEndTime) break;
    out += " " + std::to_string(p.time) + ":" + std::to_string(p.level) + "/" + std::to_string(p.pan) +
           (p.fade ? "f" : "");
  }
  return out;
}

std::string OverlayText() {
  std::string out;
  for (const EdOverlaySlot& s : EdOverlayList())
    out += " [" + std::to_string(int32_t(s.event.start)) + "," + std::to_string(int32_t(s.event.end)) + ")" +
           (s.event.picture == 999 ? "" : "p" + std::to_string(int16_t(s.event.picture)));
  return out;
}

// The commands this test adds to the engine's runner:
//   hooks                  this layer's hooks in the engine (after a "bank")
//   liftdelete             EdlLiftDelete
//   record REEL SIN LEN    an insert-mode record of LEN frames at the record
//                          position on every armed track, as the record
//                          command does it: the clips, retime and clean, the
//                          mix shift, the overlay record event, the "Record"
//                          checkpoint; the record position moves on
//   still N | nostill      the current source is still N (or not a still)
//   mixpoint T TIME L P F  a mix point on track T
//   state                  the mix points of tracks 1 and 2 and the overlay
//                          track (and any broken invariant)
//   companions SLOT        the undo companions of a slot as the same lines
bool Extra(const std::string& cmd, std::istream& in, std::ostream& out) {
  if (cmd == "hooks") {
    InstallHooks();
    EdMixResetAll();
    EdOverlayClear();
  } else if (cmd == "record") {
    int reel = 0, sin = 0, len = 0;
    in >> reel >> sin >> len;
    SyncFromFake();
    int32_t at = Fake().recordPosition;
    for (int16_t t = 0; t <= 6; ++t)
      if (Fake().armed[t]) EdlInsertClip(at, sin, len, t, int16_t(reel));
    EdlRetime();
    EdlClean();
    EdMixShift(at, len);
    gEdState.sourcePosition = sin;
    EdOverlayRecordEvent(0);
    gEdState.sourcePosition = sin + len;
    EdOverlayRecordEvent(0);
    UndoCheckpoint(kUndoRecord);
    Fake().recordPosition = at + len;
  } else if (cmd == "liftdelete") {
    EdlLiftDelete();
  } else if (cmd == "still") {
    in >> gEdState.currentSource;
    gEdState.overlaySource = 1;
  } else if (cmd == "nostill") {
    gEdState.overlaySource = 0;
  } else if (cmd == "mixpoint") {
    int t = 0, time = 0, l = 0, p = 0, f = 0;
    in >> t >> time >> l >> p >> f;
    EdMixInsertPoint({time, int16_t(l), int16_t(p), int16_t(f)}, int16_t(t), 0);
  } else if (cmd == "state") {
    out << "mix1" << MixText(1) << "\nmix2" << MixText(2) << "\novl" << OverlayText() << "\n";
    for (const std::string& why : {EdMixCheck(1), EdMixCheck(2), EdOverlayCheck()})
      if (!why.empty()) out << "BROKEN " << why << "\n";
  } else if (cmd == "companions") {
    int slot = 0;
    in >> slot;
    char name[32];
    for (int t = 1; t <= 2; ++t) {
      std::snprintf(name, sizeof name, "UNDO\\UNDO%d%03d.MIX", t, slot);
      std::string text = DosText(name);
      out << name << ":";
      if (text.empty()) out << " missing";
      for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
        out << " " << text.substr(at, end - at) << ";";
      out << "\n";
    }
    std::snprintf(name, sizeof name, "UNDO\\UNDO%03d.OVL", slot);
    std::string text = DosText(name);
    out << name << ": " << (DosExists(name) ? std::to_string(std::count(text.begin(), text.end(), '\n')) + " lines"
                                            : "missing")
        << "\n";
  } else {
    return false;
  }
  return true;
}

class EngineHooks : public EditorJob {};

TEST_F(EngineHooks, EditsMoveMixPointsAndOverlaysAndTheCompanionsHoldThem) {
  const char* script = R"(tracks 2
hooks
arm 0 1 2
overlay on
record 5 1000 100
still 12
record 6 0 100
nostill
record 7 0 100
mixpoint 1 150 80 50 0
mixpoint 2 250 40 20 1
checkpoint 13
state
companions 3
# insert 30 frames at 50: points after 50 move later, an empty overlay goes in
pos 50
record 8 0 30
state
# lift-delete [60, 90): the overlay range goes, the far side's levels land at 60
mark 60
pos 90
liftdelete
state
# lift-move [0, 50) to 250
mark 0
pos 50
lift move
state
pos 200
paste
state
dump
# a trim at the cut at 50
pos 50
answer 10 0 trim
trim
state
dump
# undo back to before the lift-delete, and forth again
restore 4
state
restore 7
state
# a full disk at the companions fails the checkpoint; nothing stale is read back
diskfull 0
checkpoint 0
faults
companions 8
state
restore 8
show
log
)";
  // Each step as the recipes have it: a record shifts the points after it
  // and puts an empty overlay in; a lift-delete cuts the overlay range and
  // lands the far side's levels at its start; a lift-move takes the span's
  // points and overlays to the lift files and MOVE.OVL and pastes them (the
  // first pasted point one frame after the split point at the paste time);
  // the trim moves both; a restore reads the companions back; a failed
  // checkpoint leaves no companion and changes nothing in memory.
  const std::string expected =
      "mix1 0:70/50 150:80/50\n"
      "mix2 0:70/50 250:40/20f\n"
      "ovl [0,100) [100,200)p12 [200,300)\n"
      "UNDO\\UNDO1003.MIX: 0 70 50 0; 150 80 50 0; 1079999 70 50 0;\n"
      "UNDO\\UNDO2003.MIX: 0 70 50 0; 250 40 20 1; 1079999 70 50 0;\n"
      "UNDO\\UNDO003.OVL: 3 lines\n"
      "mix1 0:70/50 180:80/50\n"
      "mix2 0:70/50 280:40/20f\n"
      "ovl [0,50) [50,80) [80,130) [130,230)p12 [230,330)\n"
      "mix1 0:70/50 150:80/50\n"
      "mix2 0:70/50 250:40/20f\n"
      "ovl [0,50) [50,60) [60,100) [100,200)p12 [200,300)\n"
      "mix1 0:70/50 0:70/50 100:80/50\n"
      "mix2 0:70/50 0:70/50 200:40/20f\n"
      "ovl [0,10) [10,50) [50,150)p12 [150,250)\n"
      "mix1 0:70/50 100:80/50 201:70/50 250:80/50\n"
      "mix2 0:70/50 200:40/20 201:70/50 250:40/20f\n"
      "ovl [0,10) [10,50) [50,150)p12 [150,200) [200,250) [250,300)\n"
      "V: #3 V8 [0,10) s0-10 | #6 V5 [10,50) s1060-1100 | #9 V6 [50,150) s0-100 | #12 V7 [150,200) s0-50 | #15 V5 [200,250) s1000-1050 | #18 V7 [250,300) s50-100\n"
      "A1: #1 A8 [0,10) s0-10 | #4 A5 [10,50) s1060-1100 | #7 A6 [50,150) s0-100 | #10 A7 [150,200) s0-50 | #13 A5 [200,250) s1000-1050 | #16 A7 [250,300) s50-100\n"
      "A2: #2 A8 [0,10) s0-10 | #5 A5 [10,50) s1060-1100 | #8 A6 [50,150) s0-100 | #11 A7 [150,200) s0-50 | #14 A5 [200,250) s1000-1050 | #17 A7 [250,300) s50-100\n"
      "next 19\n"
      "mix1 0:70/50 110:80/50 211:70/50 260:80/50\n"
      "mix2 0:70/50 210:40/20 211:70/50 260:40/20f\n"
      "ovl [0,10) [10,60) [60,160)p12 [160,210) [210,260) [260,310)\n"
      "V: #3 V8 [0,10) s0-10 | #6 V5 [10,60) s1060-1110 | #9 V6 [60,160) s0-100 | #12 V7 [160,210) s0-50 | #15 V5 [210,260) s1000-1050 | #18 V7 [260,310) s50-100\n"
      "A1: #1 A8 [0,10) s0-10 | #4 A5 [10,60) s1060-1110 | #7 A6 [60,160) s0-100 | #10 A7 [160,210) s0-50 | #13 A5 [210,260) s1000-1050 | #16 A7 [260,310) s50-100\n"
      "A2: #2 A8 [0,10) s0-10 | #5 A5 [10,60) s1060-1110 | #8 A6 [60,160) s0-100 | #11 A7 [160,210) s0-50 | #14 A5 [210,260) s1000-1050 | #17 A7 [260,310) s50-100\n"
      "next 19\n"
      "mix1 0:70/50 180:80/50\n"
      "mix2 0:70/50 280:40/20f\n"
      "ovl [0,50) [50,80) [80,130) [130,230)p12 [230,330)\n"
      "mix1 0:70/50 110:80/50 211:70/50 260:80/50\n"
      "mix2 0:70/50 210:40/20 211:70/50 260:40/20f\n"
      "ovl [0,10) [10,60) [60,160)p12 [160,210) [210,260) [260,310)\n"
      "UNDO\\UNDO1008.MIX: missing\n"
      "UNDO\\UNDO2008.MIX: missing\n"
      "UNDO\\UNDO008.OVL: missing\n"
      "mix1 0:70/50 110:80/50 211:70/50 260:80/50\n"
      "mix2 0:70/50 210:40/20 211:70/50 260:40/20f\n"
      "ovl [0,10) [10,60) [60,160)p12 [160,210) [210,260) [260,310)\n"
      "restore: refused\n"
      "pos 60 changes 1 waiting 0 mark 0\n"
      "checkpoint 0: Record\n"
      "checkpoint 1: Record\n"
      "checkpoint 2: Record\n"
      "checkpoint 3: Insert mix point\n"
      "checkpoint 4: Record\n"
      "checkpoint 5: Lift-delete\n"
      "lift waiting 1\n"
      "checkpoint 6: Lift-move/copy\n"
      "lift waiting 0\n"
      "lift mark cleared\n"
      "trim dialog A5 B6 tail 1099 head 0 from 1099 0 overlay 0\n"
      "checkpoint 7: Trim\n"
      "checkpoint 8: \n"
      "box centred \"Backup EDL failed\" \"Disk is probably full\"\n"
      "box centred \"Please save your EDL\" \"then free space on the disk\"\n";
  EXPECT_EQ(RunMoveScript(script, Extra), expected);
}

}  // namespace
