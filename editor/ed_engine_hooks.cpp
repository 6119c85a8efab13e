/*
 * Connects the EDL engine and the file lists to the editor's mix, overlay and label functions by
 * storing them as hooks.
 */
#include "editor/ed_engine_hooks.h"

#include "edl/edl_editor.h"
#include "editor/ed_labels.h"
#include "editor/ed_mix.h"
#include "editor/ed_overlay.h"
#include "ui/mn_filelist.h"

void EdFillEngineHooks(EdlEditor* e) {
  e->LabelOf = EdLabelOf;
  e->EdLoadMix = EdLoadMix;
  e->EdSaveUndoMix = EdSaveUndoMix;
  e->EdLoadUndoMix = EdLoadUndoMix;
  // The wrapper drops the result, so the engine is not told when a track could not be split.
  e->EdMixSplitAt = [](int32_t time) { EdMixSplitAt(time); };
  e->EdMixShift = EdMixShift;
  e->EdMixCompact = EdMixCompact;
  e->EdMixLiftToFile = [](int32_t time, int32_t length) { EdMixLiftToFile(time, length); };
  e->EdMixPasteFromFile = EdMixPasteFromFile;
  e->EdLoadOverlayTrack = EdLoadOverlayTrack;
  e->EdSaveOverlayTrack = EdSaveOverlayTrack;
  e->EdOverlayLiftRange = EdOverlayLiftRange;
  e->EdOverlayCopyRange = EdOverlayCopyRange;
  e->EdOverlayCutRange = EdOverlayCutRange;
  e->EdOverlayPasteRange = EdOverlayPasteRange;
  e->EdOverlayTrimTail = EdOverlayTrimTail;
  e->EdOverlayTrimHead = EdOverlayTrimHead;
  e->EdOverlayTrim = EdOverlayTrim;
}

// This shares EdLabelOf's single static buffer with the engine, so a call from either overwrites
// the other's text.
void EdInstallLabelHook() { MnSetLabelHook(EdLabelOf); }
