// The overlay track: the EDL's eighth track, a time line of stills keyed
// over the record picture, with its files, its edits and its record event.
//
// Store: overlay slot k (1-594) is play-event slot 1900 + k of the playback
// engine's store (EdOverlayEvent, ed_overlay_event.h; reached through
// ed_play_store.h). Every operation starts by re-mapping the engine's pages
// and ends with the event bank mapped again; events are copied in and out
// one at a time (two slots may lie in different pages).
//
// Track state (gEdOverlay): head and tail slot (0 when empty), the next
// free slot (1 after a clear; slots are handed out in order and reused only
// after the track is written and read back, which renumbers them 1..n), the
// track end (the tail's end, 0 when empty), the record event and the
// effects-grab flag.
//
// Invariants (EdOverlayCheck tests them):
//   1. The list from head along next runs in time order and ends at tail;
//      prev agrees with next.
//   2. Events do not overlap; every event's end is start + travel-in + hold
//      + travel-out; empty events (picture 999, status 1) stand in for gaps.
//   3. Slots lie in 1..next free - 1, and next free is at most 595: a slot
//      is taken only after testing that one is free, each time.
//
// OverlayTrackFile: one line an event in time order (ed_overlay_line.h);
// end, links and status are derived on reading. Reading stops at the first
// bad line: a line of fewer than fourteen values or longer than 199
// characters (-4112), or a start above 2^31 - 1, a negative phase or a start
// before the end of the event before (-4128), or a track full at slot 594
// (-4112). The events before it stay (gaps filled, transitions normalised)
// and a box names the file and line ("Overlay File Error" / "REEL007.OVL
// line 12"). Gaps are filled with empty events of at most 30600 frames.
// A paste from "MOVE.OVL" reads the same lines and stops with -4112 at one
// that is bad, or that would overlap the event before or leave the gap it
// is pasted into; what was pasted before it stays linked in.
//
// Files, relative to the job directory:
//   "REEL%03d.OVL"      the track of EDL n (kind 0)
//   "UNDO\UNDO%03d.OVL" undo slot n (kind 1); slot 999 the paste work copy
//   "UNDO\RCVR0.OVL"    the recovery set (kind 2, read only)
//   "MOVE.OVL"          the lifted overlays of a lift-move or lift-copy,
//                       times relative to the lifted range
// Every file is replaced whole; an undo companion and "MOVE.OVL" are
// deleted before they are written.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "editor/ed_overlay_event.h"

constexpr int16_t kOverlaySlotEnd = 595;  // slots 1-594
constexpr int16_t kOverlayReadError = -4112;
constexpr int16_t kOverlayIllegal = -4128;
constexpr int32_t kOverlayFillerMax = 30600;
constexpr int16_t kOverlayPasteSlot = 999;

struct EdOverlayTrack {
  int16_t head;
  int16_t tail;
  int16_t nextFree;
  int32_t trackEnd;
  // The overlay record event.
  int16_t recordOpen;
  int32_t sourceAtOpen;
  int32_t recordAtOpen;
  int16_t pictureAtOpen;
  int16_t effectsGrab;
};
extern EdOverlayTrack gEdOverlay;

// Overlay slot k, copied out of and into the store.
EdOverlayEvent EdOverlayGet(int16_t slot);
void EdOverlayPut(int16_t slot, const EdOverlayEvent& event);

void EdOverlayClear();
// kind 0 "REEL%03d.OVL" (0 with an empty track for n of 0 or less), 1 undo
// slot n, 2 the recovery set. 0, -4112 or -4128 (header notes).
int16_t EdLoadOverlayTrack(int16_t n, int16_t kind);
// Normalises, then writes kind 1 to the undo slot, any other kind to EDL n.
// 0, or -4112 when it could not be written (the track is unchanged).
int16_t EdSaveOverlayTrack(int16_t n, int16_t kind);
// The file of a kind ("REEL007.OVL", "UNDO\UNDO005.OVL", "UNDO\RCVR0.OVL").
std::string EdOverlayFileName(int16_t n, int16_t kind);

// 0; 1 no free slot for the split; 2 no free slot for filling.
int16_t EdOverlaySplitAt(int32_t t, int16_t extend);
int16_t EdOverlayShiftFrom(int32_t t, int32_t d);
void EdOverlayNormalize();
// Inserts a prepared event at t (phases and picture set; start, end,
// links and status are made here), moving later events by its length.
int16_t EdOverlayInsert(int32_t t, EdOverlayEvent event);
// The four range calls act only while the overlay track is armed.
int16_t EdOverlayCutRange(int32_t t, int32_t length, int16_t keep);
int16_t EdOverlayCopyRange(int32_t a, int32_t b, int16_t cut);
int16_t EdOverlayPasteRange(int32_t t, int32_t length);
int16_t EdOverlayLiftRange(int32_t t, int32_t length);
// Opens or closes the overlay record event; the insert result on closing.
int16_t EdOverlayRecordEvent(int16_t move);
void EdOverlaySetTransition(char letter, int16_t duration, int16_t wipe);
// 0 and the slot of the first event ending after the record position, or 1.
int16_t EdOverlayAtRecord(int16_t* slot);
// The first event ending after t, 0 when none.
int16_t EdOverlayFindAt(int32_t t);
void EdOverlayTrimTail(int32_t t, int32_t d);
void EdOverlayTrimHead(int32_t t, int32_t d);
// The overlay trim through the engine's trim panel (overlay flag set).
void EdOverlayTrim();

// The events in list order with their slots (empty when the track is).
struct EdOverlaySlot {
  int16_t slot;
  EdOverlayEvent event;
};
std::vector<EdOverlaySlot> EdOverlayList();
// "" when the invariants hold, else what is wrong.
std::string EdOverlayCheck();
