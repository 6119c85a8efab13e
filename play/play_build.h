// The play list: what a play shows, as one chain of play events a stream
// (play_event.h), built before every play from the EDL (the EDL build) or
// for one source file (the single-source build), and the lookups by frame
// that the readers, the presenter and the audio mix use.
//
// The editor's side of a build is one record of values (PlayEditorState)
// and three hooks (PlayBuildHooks): the EDL engine's event bank, the
// "Initializing EDL" box and the capture EDL's tape time code.
//
// Invariants of a built list:
//   1. Every stream's chain runs from its head without gaps or overlaps to
//      the end of the play (the EDL end, or the source's length); chains
//      are walked at most kEventSlots links, so a damaged link ends a walk.
//   2. Transition events take slots 2500-2991 only; a transition that finds
//      none plays as a cut, so the fillers 2992-2999 are never overwritten.
//   3. Tape-time-code pieces take slots 2990 down to 2500 only; the overlay
//      slots 1901-2494 are never written by a build.
//   4. Outside input becomes statuses: a reel outside 0-999 names no file
//      (video: missing, status 3; audio: silence), a negative source frame
//      is status 8, a picture above 595 is status 3, a lookup that failed
//      is status 7.
#pragma once
#include <cstdint>

#include "edl/edl_event.h"
#include "play/play_event.h"

struct PlayEditorState {
  int32_t edl_end = 0;  // the largest record out of the seven tracks and the overlay track
  // The stream panel: 0 video, 1-6 audio channels, 7 the overlay track
  // (false: muted).
  bool stream_on[kPlayStreams] = {true, true, true, true, true, true, true, true};
  bool spfx = false;                              // SPFX Enabled
  bool mixing = false;                            // Mixing Enabled
  int16_t master_left = 100, master_right = 100;  // percent
  bool still_source = false, matte = false;
  bool original_tc = false;  // Original Source TC
  int16_t play_mode = 0;
  bool record_position_cue = false;  // the cue comes from showing the record position
  int16_t overlay_head = 0;          // first overlay slot k, 0 when the track is empty
  int16_t next_free_overlay = 1;     // the editor's next free overlay slot
};

// One step of the capture EDL's mapping of a reel to tape time code: from
// event `index` (1-based) and reel frame `position`, `position` becomes the
// end (exclusive) of the run starting there and `offset` the tape label
// minus the reel frame over it; 0 when no further event exists.
using PlayOriginalTcFn = int16_t (*)(int16_t* index, int32_t* position, int32_t* offset, int16_t reel);

struct PlayBuildHooks {
  void (*map_event_bank)() = nullptr;     // before the EDL's events are touched (null: always there)
  void (*init_box)(bool open) = nullptr;  // the "Initializing EDL" box and panel
  PlayOriginalTcFn original_tc = nullptr;
};
void PlaySetBuildHooks(const PlayBuildHooks& hooks);

constexpr int kUnconvertedLimit = 100;  // the box opens from this many events to convert

// The EDL build: -1 (nothing built) when every track and the overlay track
// are empty, else 0. Marks every converted event 'R' with its offsets in
// the play cache. Overlay events are renumbered (links + 1900, file ids
// 3500 + picture) until PlayUndoOverlayRenumbering.
int PlayBuildEdl(const PlayEditorState& ed);
void PlayUndoOverlayRenumbering();
// Builds the play events of EDL event `number` (and the transition into its
// successor) from copies of it and of its successor on the track being
// built (null when none), and writes the offsets back into `event`'s play
// cache. Part of the EDL build, which sets the track and the settings.
void PlayBuildEventEntries(int16_t number, EdlEvent* event, const EdlEvent* successor);

// The single-source build for source n; returns the source's length (the
// play covers frames 0 .. length - 1).
int32_t PlayBuildSource(int16_t source, const PlayEditorState& ed);

// Per stream: the head of its chain and its cached current event.
int16_t PlayStreamHead(int stream);
void PlaySetStreamHead(int stream, int16_t slot);
int16_t PlayCachedEvent(int stream);

// The first event of the stream's chain whose end is after `frame`, 0 when
// the chain ends first.
int16_t PlayFindStreamEvent(int32_t frame, int stream);
// The stream's event holding `frame`, walked from its cached event (or
// found from the head without one) and cached; 0 when the walk leaves the
// chain.
int16_t PlayEventAt(int stream, int32_t frame);
// The play position, and the eight cached events refilled for it.
void PlaySetPosition(int32_t frame);
int32_t PlayPosition();

// The run of events from `event` along next (direction 0) or prev (1)
// links that play one file: the first playing event fixes the file,
// events that do not play or play that file extend it. Returns the first
// playing event of another file and in *frame its start (forward) or end
// (backward); at the chain's end 0 and the last event's end (forward) or
// the first's start (backward). *file gets the run's file id, -1 when no
// event of it plays.
int16_t PlayFindEventRun(int16_t event, int direction, int16_t* file, int32_t* frame);
