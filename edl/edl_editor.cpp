/*
 * Holds one process-wide table of function pointers through which the EDL engine reaches its
 * editor, so engine code can call through it without a null check. The table starts as a copy of
 * the defaults, functions that ignore their arguments and return a fixed answer. EdlSetEditor
 * replaces it member by member, putting the default wherever the caller left a null, and EdlEd
 * hands out the result. Calls made before an editor is installed therefore reach the defaults.
 */
#include "edl/edl_editor.h"

namespace {

int16_t DefaultAudioTrackCount() { return 6; }
bool DefaultNo(int16_t) { return false; }
bool DefaultFalse() { return false; }
// Serves RecordPosition and LiftMark. The matching setters drop their value, so a position set
// while the defaults are in force reads back as 0.
int32_t DefaultZero32() { return 0; }
int16_t DefaultZero16() { return 0; }
void DefaultNothing() {}
void DefaultSet32(int32_t) {}
void DefaultSet16(int16_t) {}
// Answers true because EdSaveUndoMix reports success that way: with no mix store there is nothing
// that could fail to be written.
bool DefaultSaved(int16_t) { return true; }
void DefaultSource(int16_t, int32_t) {}
void DefaultShift(int32_t, int32_t) {}
// An empty literal, not null, so the caller may read the label as a string; its storage lasts for
// the whole program.
const char* DefaultLabel(int16_t) { return ""; }
// Used for both load and save of the overlay track. For the save, 0 means success, as failure is
// negative.
int16_t DefaultOverlay(int16_t, int16_t) { return 0; }
// Has the same signature as DefaultOverlayPaste but answers 1 instead of 0, so the two are not
// interchangeable although the compiler would accept either.
int16_t DefaultOverlayLift(int32_t, int32_t) { return 1; }
// Returns without writing *status, so the caller's variable keeps the value it had before the
// call; DefaultFill does the same.
bool DefaultRecordEvent(bool, int16_t, int16_t*, int32_t) { return false; }
void DefaultFill(int32_t, int32_t, int16_t, int16_t*) {}
void DefaultBox(EdlBoxPlace, const char*, const char*) {}
bool DefaultConfirm(EdlBoxPlace, const char*, const char*) { return false; }
void DefaultSetBool(bool) {}
int16_t DefaultOverlayRange(int32_t, int32_t, int16_t) { return 0; }
int16_t DefaultOverlayPaste(int32_t, int32_t) { return 0; }
// Negative is the Esc answer; 0 would count as Yes.
int16_t DefaultAsk(const char*, const char*) { return -1; }
// Reports a cancelled panel and leaves tail, head and mode as the caller set them.
bool DefaultTrimDialog(int16_t, int16_t, int32_t*, int32_t*, int32_t, int32_t, int16_t*, int16_t) { return false; }
int16_t DefaultList(const char*, const char* const*, int16_t, int16_t, int16_t) { return -1; }

// The initialisers must follow the declaration order of EdlEditor. A member left out here would be
// null, and Take would then have no fallback for it, so a new member needs an entry here and a
// Take line in EdlSetEditor.
const EdlEditor kDefaults = {
    .AudioTrackCount = DefaultAudioTrackCount,
    .TrackArmed = DefaultNo,
    .OverwriteMode = DefaultFalse,
    .RecordPosition = DefaultZero32,
    .SetRecordPosition = DefaultSet32,
    .SetCurrentSource = DefaultSource,
    .CurrentEdl = DefaultZero16,
    .SetCurrentEdl = DefaultSet16,
    .SetChangesMade = DefaultNothing,
    .ClearChangesMade = DefaultNothing,
    .LabelOf = DefaultLabel,
    .RecordEventOpen = DefaultNo,
    .CancelRecordEvents = DefaultNothing,
    .LiftMarkSet = DefaultFalse,
    .LiftMark = DefaultZero32,
    .SetLiftMark = DefaultSet32,
    .LiftPending = DefaultFalse,
    .LiftWaiting = DefaultFalse,
    .EndLift = DefaultNothing,
    .SetLiftWaiting = DefaultSetBool,
    .ClearLiftMark = DefaultNothing,
    .OverlayArmed = DefaultFalse,
    .PrecueAfterTrim = DefaultFalse,
    .MapEventBank = DefaultNothing,
    .EdLoadMix = DefaultSet16,
    .EdSaveUndoMix = DefaultSaved,
    .EdLoadUndoMix = DefaultSet16,
    .EdMixSplitAt = DefaultSet32,
    .EdMixShift = DefaultShift,
    .EdMixCompact = DefaultNothing,
    .EdMixLiftToFile = DefaultShift,
    .EdMixPasteFromFile = DefaultShift,
    .EdLoadOverlayTrack = DefaultOverlay,
    .EdSaveOverlayTrack = DefaultOverlay,
    .EdOverlayLiftRange = DefaultOverlayLift,
    .EdOverlayCopyRange = DefaultOverlayRange,
    .EdOverlayCutRange = DefaultOverlayRange,
    .EdOverlayPasteRange = DefaultOverlayPaste,
    .EdOverlayTrimTail = DefaultShift,
    .EdOverlayTrimHead = DefaultShift,
    .EdOverlayTrim = DefaultNothing,
    .EdTrackRecordEvent = DefaultRecordEvent,
    .EdFillTrackGap = DefaultFill,
    .EdTimelineReset = DefaultNothing,
    .EdTimelineRedraw = DefaultNothing,
    .TimelineDrawing = DefaultFalse,
    .UseScreenPortAndFont = DefaultNothing,
    .UseTimelinePortAndFont = DefaultNothing,
    .EdMessageBox = DefaultBox,
    .MnConfirmBox = DefaultConfirm,
    .EdAskYesNo = DefaultAsk,
    .EdTrimDialog = DefaultTrimDialog,
    .EdTrimReleaseButton = DefaultNothing,
    .ListBoxChoose = DefaultList,
};

// Must stay below kDefaults, since objects in one source file are initialised in the order of
// their definition.
EdlEditor g_editor = kDefaults;

// F is deduced from all three arguments, so pointers of different signatures do not compile. Two
// members of the same signature, such as SetLiftMark and SetRecordPosition, can still be mixed up
// unnoticed.
template <typename F>
void Take(F& into, F from, F fallback) {
  into = from ? from : fallback;
}

}  // namespace

// Each call starts from the defaults, not from the previous editor: after one table with
// TrackArmed set, a second with only AudioTrackCount set puts TrackArmed back to DefaultNo. Only
// the pointers are copied, so the caller's struct may go away afterwards, but the functions must
// remain callable.
void EdlSetEditor(const EdlEditor* e) {
  if (!e) {
    g_editor = kDefaults;
    return;
  }
  const EdlEditor& d = kDefaults;
  EdlEditor& g = g_editor;
  Take(g.AudioTrackCount, e->AudioTrackCount, d.AudioTrackCount);
  Take(g.TrackArmed, e->TrackArmed, d.TrackArmed);
  Take(g.OverwriteMode, e->OverwriteMode, d.OverwriteMode);
  Take(g.RecordPosition, e->RecordPosition, d.RecordPosition);
  Take(g.SetRecordPosition, e->SetRecordPosition, d.SetRecordPosition);
  Take(g.SetCurrentSource, e->SetCurrentSource, d.SetCurrentSource);
  Take(g.CurrentEdl, e->CurrentEdl, d.CurrentEdl);
  Take(g.SetCurrentEdl, e->SetCurrentEdl, d.SetCurrentEdl);
  Take(g.SetChangesMade, e->SetChangesMade, d.SetChangesMade);
  Take(g.ClearChangesMade, e->ClearChangesMade, d.ClearChangesMade);
  Take(g.LabelOf, e->LabelOf, d.LabelOf);
  Take(g.RecordEventOpen, e->RecordEventOpen, d.RecordEventOpen);
  Take(g.CancelRecordEvents, e->CancelRecordEvents, d.CancelRecordEvents);
  Take(g.LiftMarkSet, e->LiftMarkSet, d.LiftMarkSet);
  Take(g.LiftMark, e->LiftMark, d.LiftMark);
  Take(g.SetLiftMark, e->SetLiftMark, d.SetLiftMark);
  Take(g.LiftPending, e->LiftPending, d.LiftPending);
  Take(g.LiftWaiting, e->LiftWaiting, d.LiftWaiting);
  Take(g.EndLift, e->EndLift, d.EndLift);
  Take(g.SetLiftWaiting, e->SetLiftWaiting, d.SetLiftWaiting);
  Take(g.ClearLiftMark, e->ClearLiftMark, d.ClearLiftMark);
  Take(g.OverlayArmed, e->OverlayArmed, d.OverlayArmed);
  Take(g.PrecueAfterTrim, e->PrecueAfterTrim, d.PrecueAfterTrim);
  Take(g.MapEventBank, e->MapEventBank, d.MapEventBank);
  Take(g.EdLoadMix, e->EdLoadMix, d.EdLoadMix);
  Take(g.EdSaveUndoMix, e->EdSaveUndoMix, d.EdSaveUndoMix);
  Take(g.EdLoadUndoMix, e->EdLoadUndoMix, d.EdLoadUndoMix);
  Take(g.EdMixSplitAt, e->EdMixSplitAt, d.EdMixSplitAt);
  Take(g.EdMixShift, e->EdMixShift, d.EdMixShift);
  Take(g.EdMixCompact, e->EdMixCompact, d.EdMixCompact);
  Take(g.EdMixLiftToFile, e->EdMixLiftToFile, d.EdMixLiftToFile);
  Take(g.EdMixPasteFromFile, e->EdMixPasteFromFile, d.EdMixPasteFromFile);
  Take(g.EdLoadOverlayTrack, e->EdLoadOverlayTrack, d.EdLoadOverlayTrack);
  Take(g.EdSaveOverlayTrack, e->EdSaveOverlayTrack, d.EdSaveOverlayTrack);
  Take(g.EdOverlayLiftRange, e->EdOverlayLiftRange, d.EdOverlayLiftRange);
  Take(g.EdOverlayCopyRange, e->EdOverlayCopyRange, d.EdOverlayCopyRange);
  Take(g.EdOverlayCutRange, e->EdOverlayCutRange, d.EdOverlayCutRange);
  Take(g.EdOverlayPasteRange, e->EdOverlayPasteRange, d.EdOverlayPasteRange);
  Take(g.EdOverlayTrimTail, e->EdOverlayTrimTail, d.EdOverlayTrimTail);
  Take(g.EdOverlayTrimHead, e->EdOverlayTrimHead, d.EdOverlayTrimHead);
  Take(g.EdOverlayTrim, e->EdOverlayTrim, d.EdOverlayTrim);
  Take(g.EdTrackRecordEvent, e->EdTrackRecordEvent, d.EdTrackRecordEvent);
  Take(g.EdFillTrackGap, e->EdFillTrackGap, d.EdFillTrackGap);
  Take(g.EdTimelineReset, e->EdTimelineReset, d.EdTimelineReset);
  Take(g.EdTimelineRedraw, e->EdTimelineRedraw, d.EdTimelineRedraw);
  Take(g.TimelineDrawing, e->TimelineDrawing, d.TimelineDrawing);
  Take(g.UseScreenPortAndFont, e->UseScreenPortAndFont, d.UseScreenPortAndFont);
  Take(g.UseTimelinePortAndFont, e->UseTimelinePortAndFont, d.UseTimelinePortAndFont);
  Take(g.EdMessageBox, e->EdMessageBox, d.EdMessageBox);
  Take(g.MnConfirmBox, e->MnConfirmBox, d.MnConfirmBox);
  Take(g.EdAskYesNo, e->EdAskYesNo, d.EdAskYesNo);
  Take(g.EdTrimDialog, e->EdTrimDialog, d.EdTrimDialog);
  Take(g.EdTrimReleaseButton, e->EdTrimReleaseButton, d.EdTrimReleaseButton);
  Take(g.ListBoxChoose, e->ListBoxChoose, d.ListBoxChoose);
}

// Returns the live table, not a snapshot: a reference kept by a caller sees the procedures of a
// later EdlSetEditor.
const EdlEditor& EdlEd() { return g_editor; }
