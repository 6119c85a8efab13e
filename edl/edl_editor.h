// What the EDL engine asks of the editor: its settings and working state,
// the mix-point and overlay stores that move with every edit, the event
// bank mapping, and the boxes and lists the engine shows. The editor fills
// one EdlEditor with its procedures and hands it to EdlSetEditor; tests hand
// in a recording fake. A member left null behaves as the neutral default
// (nothing armed, insert mode, six audio tracks, boxes answered "Cancel").
#pragma once
#include <cstdint>

// Where a box stands: centred, or 32 pixels above the Undo button of the
// editor's main panel (the Undo command's boxes).
enum class EdlBoxPlace { kCentred, kAboveUndoButton };

struct EdlEditor {
  // Settings and working state.
  int16_t (*AudioTrackCount)();       // 2, 4 or 6
  bool (*TrackArmed)(int16_t track);  // 0 video, 1-6 audio
  bool (*OverwriteMode)();            // edit mode 1
  int32_t (*RecordPosition)();
  void (*SetRecordPosition)(int32_t position);
  void (*SetCurrentSource)(int16_t reel, int32_t frame);
  int16_t (*CurrentEdl)();  // 0 for a new EDL
  void (*SetCurrentEdl)(int16_t n);
  void (*SetChangesMade)();
  void (*ClearChangesMade)();  // after a save that succeeded
  // The label of a reel or EDL number ("" when none), for lists of EDLs.
  const char* (*LabelOf)(int16_t n);
  bool (*RecordEventOpen)(int16_t track);  // 0 video, 1-6 audio, 7 overlay
  void (*CancelRecordEvents)();            // all eight open flags cleared, Record button released
  bool (*LiftMarkSet)();
  int32_t (*LiftMark)();
  void (*SetLiftMark)(int32_t position);  // sets the mark and its flag
  bool (*LiftPending)();                  // first lift key pressed
  bool (*LiftWaiting)();                  // lift buffer waits to be pasted
  void (*EndLift)();                      // ends the lift, releases the Lift button
  void (*SetLiftWaiting)(bool waiting);   // the lift-waiting flag of the Lift menu
  void (*ClearLiftMark)();                // clears the lift mark's flag
  bool (*OverlayArmed)();
  bool (*PrecueAfterTrim)();  // the trim dialog's "Precue after trim" setting

  // The event bank: mapped into the page frame before events are touched.
  void (*MapEventBank)();

  // Mix points.
  void (*EdLoadMix)(int16_t edl);
  // True when every mix companion of the slot was written.
  bool (*EdSaveUndoMix)(int16_t slot);
  void (*EdLoadUndoMix)(int16_t slot);
  void (*EdMixSplitAt)(int32_t time);
  void (*EdMixShift)(int32_t time, int32_t frames);
  void (*EdMixCompact)();
  // The span [time, time + length) to and from the lift files "AUD%1dLIFT.MIX".
  void (*EdMixLiftToFile)(int32_t time, int32_t length);
  void (*EdMixPasteFromFile)(int32_t time, int32_t length);

  // Overlay track.
  int16_t (*EdLoadOverlayTrack)(int16_t n, int16_t kind);
  // 0, or negative when the file could not be written.
  int16_t (*EdSaveOverlayTrack)(int16_t n, int16_t kind);
  int16_t (*EdOverlayLiftRange)(int32_t time, int32_t length);
  // "MOVE.OVL": the overlay events of [a, b), cut from the track when `cut`.
  int16_t (*EdOverlayCopyRange)(int32_t a, int32_t b, int16_t cut);
  int16_t (*EdOverlayCutRange)(int32_t time, int32_t length, int16_t keep);
  int16_t (*EdOverlayPasteRange)(int32_t time, int32_t length);
  // The two halves of a trim on the overlay track, and the overlay trim.
  void (*EdOverlayTrimTail)(int32_t time, int32_t frames);
  void (*EdOverlayTrimHead)(int32_t time, int32_t frames);
  void (*EdOverlayTrim)();

  // Record events.
  bool (*EdTrackRecordEvent)(bool open, int16_t track, int16_t* status, int32_t position);
  void (*EdFillTrackGap)(int32_t from, int32_t to, int16_t track, int16_t* status);

  // Screen.
  void (*EdTimelineReset)();
  void (*EdTimelineRedraw)();
  // True while the timeline draws (its port and font are current then);
  // a box in the meantime is shown on the screen's drawing port with the
  // menu system's default font, and the timeline's are made current again
  // after it.
  bool (*TimelineDrawing)();
  void (*UseScreenPortAndFont)();
  void (*UseTimelinePortAndFont)();
  void (*EdMessageBox)(EdlBoxPlace place, const char* title, const char* text);
  // True for the first answer (Okay / Yes).
  bool (*MnConfirmBox)(EdlBoxPlace place, const char* title, const char* text);
  // Centred yes/no box: 0 Yes, positive No, negative Esc.
  int16_t (*EdAskYesNo)(const char* line1, const char* line2);
  // One run of the trim panel: reels of the outgoing and incoming events
  // (999 without an outgoing one), the outgoing tail and incoming head to
  // edit (source frames; tail -1 without an outgoing event) and their
  // starting values. True when ended with "Trim" (mode 0) or "Slide" (mode
  // 1), false when cancelled.
  bool (*EdTrimDialog)(int16_t reel_a, int16_t reel_b, int32_t* tail, int32_t* head, int32_t start_tail,
                       int32_t start_head, int16_t* mode, int16_t overlay);
  void (*EdTrimReleaseButton)();  // before the panel is shown again
  // Single-choice list: the chosen row, or -1 for Esc or Cancel.
  int16_t (*ListBoxChoose)(const char* title, const char* const* rows, int16_t count, int16_t visible_rows,
                           int16_t width);
};

// Installs the editor's procedures (copied); null restores the defaults.
void EdlSetEditor(const EdlEditor* editor);
// The procedures in force, every member non-null.
const EdlEditor& EdlEd();
