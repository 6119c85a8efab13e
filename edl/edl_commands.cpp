#include "edl/edl_commands.h"

#include "edl/edl_edit.h"
#include "edl/edl_editor.h"
#include "edl/edl_lists.h"
#include "edl/undo.h"

void EdlAfterLoad() {
  const EdlEditor& ed = EdlEd();
  int16_t edl = ed.CurrentEdl();
  ed.EdLoadMix(edl);
  ed.EdLoadOverlayTrack(edl, 0);
  ed.MapEventBank();
  EdlRebuildLists();
  EdlClearMarks();
  EdlRetime();
  EdlClean();
  UndoCheckpoint(edl > 0 ? kUndoLoadEdl : kUndoNewEdl);
  ed.SetRecordPosition(gEdlLists.edlStart);
  gEdlTrim.rememberedA = 0;
  gEdlTrim.rememberedB = 0;
}

void EdlRedraw() {
  const EdlEditor& ed = EdlEd();
  ed.MapEventBank();
  ed.EdTimelineReset();
  ed.EdTimelineRedraw();
}

void EdlLiftDelete() {
  const EdlEditor& ed = EdlEd();
  int32_t pos = ed.RecordPosition();
  if (!ed.LiftMarkSet()) {
    ed.SetLiftMark(pos);
    return;
  }
  // The same span on every track, for the mix points and the overlay: a
  // span marked up to the EDL's last frame reaches its end, and every track
  // loses exactly its frames.
  int32_t start = 0, end = 0;
  EdlMarkedSpan(&start, &end);
  int32_t length = end - start;
  ed.EdOverlayLiftRange(start, length);
  ed.MapEventBank();

  for (int16_t t = 0; t < kEdlTracks; ++t) {
    if (!ed.TrackArmed(t)) continue;
    if (!EdlRemoveExact(start, length, t)) {
      // The overlay and the tracks before this one are already cut: close
      // the tracks up and keep the state undoable rather than half-edited.
      EdlRetime();
      EdlClean();
      UndoCheckpoint(kUndoLiftDelete);
      ed.SetChangesMade();
      ed.EdMessageBox(EdlBoxPlace::kCentred, "Edit Error", "General error");
      return;
    }
  }
  EdlRetime();
  bool overwrite = ed.OverwriteMode();
  if (overwrite) {
    for (int16_t t = 0; t < kEdlTracks; ++t) {
      if (!ed.TrackArmed(t)) continue;
      int16_t status = 0;
      ed.EdFillTrackGap(start, start + length, t, &status);
    }
    ed.MapEventBank();
    EdlRetime();
  }
  EdlClean();
  ed.EdMixSplitAt(start + length);
  ed.EdMixShift(start, -length);
  if (overwrite) ed.EdMixShift(start == 0 ? start : start - 1, length);
  ed.EdMixCompact();
  UndoCheckpoint(kUndoLiftDelete);
  ed.SetChangesMade();
  ed.SetRecordPosition(start);
}

void EdlRecordTrackToggle(int16_t track, int32_t position, int16_t* status) {
  const EdlEditor& ed = EdlEd();
  *status = 0;
  if (!EdlHasRoom()) {
    *status = 4;
    return;
  }
  ed.EdTrackRecordEvent(!ed.RecordEventOpen(track), track, status, position);
}
