// The editor's working state and its settings: plain globals that every part
// of the editor reads and writes.
//
// EdState is the working state of one run (current EDL and source, the
// positions, the changes-made flag, edit mode, armed tracks, the record
// events, stream mutes, the frame rate and audio track count of the system).
// EdSettings are the 25 words of "nkc.cfg" (ed_settings.h reads and writes
// the file), one a line of the file in this order:
//
//   LINE FIELD            MEANING
//      1 edlListView      EDL list view: 0 time-code columns, 1 scene columns
//      2 precueAfterTrim  "Precue after trim"
//      3 videoFullOff     "Video @ Full Screen", stored inverted (0 = on)
//      4 timeCodeOff      "Display Time Code", stored inverted (0 = on)
//      5 keepSyncOnRec    "Keep Sync on REC"
//      6 spfxEnabled      "SPFX Enabled"
//      7 lockHeadTail     "Lock Head & Tail"
//      8 videoArmed       stored armed flag of the video track
//   9-14 audioArmed[0-5]  stored armed flags of audio tracks 1-6
//     15 masterLeft       master volume left, percent
//     16 masterRight      master volume right, percent
//     17 mixingEnabled    "Mixing Enabled"
//     18 overlayArmed     stored armed flag of the overlay track
//     19 ycOutput         "Y/C Video Output" (written, never read back)
//     20 updateRecVcr     "Update Rec VCR"
//     21 lockCatalog      "Lock Source Catalog"
//     22 eventwiseSync    "Eventwise Sync Counter"
//     23 originalTc       "Original Source TC"
//     24 streamMuting     "Stream Muting On"
//     25 editMode         stored edit mode: 0 insert, 1 overwrite
#pragma once
#include <cstdint>

// Track numbers of the editor: 0 video, 1-6 audio, 7 the overlay track.
constexpr int16_t kEdVideoTrack = 0;
constexpr int16_t kEdOverlayTrack = 7;
constexpr int16_t kEdBlackReel = 999;

struct EdRecordEvent {
  int16_t open;          // a record event is open on the track
  int32_t sourceAtOpen;  // the source position when it was opened
};

struct EdState {
  int16_t currentEdl;       // 0 at start-up (a new EDL)
  int16_t currentSource;    // 999 black; 0 or less none
  int32_t sourcePosition;   // frames
  int32_t reachedPosition;  // written by the source cue
  int32_t recordPosition;   // frames
  int16_t changesMade;
  int16_t editMode;  // 0 insert, 1 overwrite
  int16_t overlayArmed;
  int16_t videoArmed;
  int16_t audioArmed[7];             // index 1-6
  EdRecordEvent recordEvent[8];      // 0 video, 1-6 audio, 7 overlay
  int16_t overlaySource;             // the current source is an overlay picture
  int16_t streamMute[8];             // 0 video, 1-6 audio, 7 overlay
  int32_t frameRate;                 // from the system header
  int16_t audioTracks;               // 2, 4 or 6, from the system header
  int16_t functionKeyBusy;
  int16_t trimJog;
};

struct EdSettings {
  int16_t edlListView;
  int16_t precueAfterTrim;
  int16_t videoFullOff;
  int16_t timeCodeOff;
  int16_t keepSyncOnRec;
  int16_t spfxEnabled;
  int16_t lockHeadTail;
  int16_t videoArmed;
  int16_t audioArmed[6];
  int16_t masterLeft;
  int16_t masterRight;
  int16_t mixingEnabled;
  int16_t overlayArmed;
  int16_t ycOutput;
  int16_t updateRecVcr;
  int16_t lockCatalog;
  int16_t eventwiseSync;
  int16_t originalTc;
  int16_t streamMuting;
  int16_t editMode;
};
static_assert(sizeof(EdSettings) == 50, "25 words, one a line of nkc.cfg");

// What the Lift menu and the trim panel keep while they run; the sync
// counters project their offsets from it.
struct EdEditProgress {
  int16_t liftMarkSet;  // the span's start is marked
  int16_t liftWaiting;  // a lifted span waits to be pasted
  int32_t liftMark;     // record position of the mark
  int16_t trimming;     // a trim is in progress
  int32_t trimAmount;   // the trim so far (frames)
};

extern EdState gEdState;
extern EdSettings gEdSettings;
extern EdEditProgress gEdProgress;

// The 25 words of EdSettings by line number (1-25).
int16_t& EdSettingWord(int line);
// A fresh run: EdState zeroed with six audio tracks at 30 frames a second,
// settings at their no-file values, nothing in progress.
void EdResetState();
// Audio track t (1-6) is present (up to the audio track count) and armed.
bool EdAudioPresent(int16_t t);
bool EdAudioArmed(int16_t t);
