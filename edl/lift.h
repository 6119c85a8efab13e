// Lift-move, lift-copy and flip chans: the material of a marked span of
// record time leaves the armed tracks for the lift buffer and goes back in at
// another record position (two key presses: lift, then paste), with the
// span's mix points and overlay events; flip chans uses the same machinery
// to exchange two audio channels over the span. Between the two presses the
// buffer can be saved to "MOVE.EDL" and "MOVESTAT.US" and loaded back into
// another EDL.
//
// Definitions
//   span        [start, end) between the lift mark and the record position
//               (swapped when the mark is later). The record position rests
//               at most on the EDL's last frame, so a span marked up to that
//               frame reaches the EDL's end: end is then one more. The span's
//               length is end - start on every track, for the events, the
//               mix points and the overlay alike.
//   buffer      MoveBuffer: seven lists (video, channels 1-6) of copies of
//               the span's events in slots from firstSlot up, above the
//               EDL's own events; on no track list until pasted.
//   locked      a track that is not lifted, cut or pasted (not armed).
//   waiting     the editor's lift-waiting flag: a lift waits for its paste.
//   paste room  a paste starts only while nextNumber is below 995, tested
//               before anything changes (MovePasteHasRoom).
//
// Invariants (MoveCheckLists tests them with EdlCheckLists)
//   1. Buffer lists: prev/next agree, each ends at its tail, every slot
//      number lies in [firstSlot, nextNumber); video holds 'V' (channel 0)
//      or 'B', channel list c holds 'A' of channel c or, for c = 1, 'B'.
//   2. No buffer event is on a track list before the paste; every track
//      list keeps the invariants of edl_lists.h.
//   3. A refused paste (no paste room) changes no event, mix point or
//      overlay event.
//   4. A flip exchanges the two channels' lift mix files whole or not at
//      all; when the exchange fails the flip puts both channels back as
//      they were.
//   5. After MoveEnd and after a flip the buffer is empty.
//
// MoveStateFiles, both in the job directory:
//   "MOVE.EDL"     52-byte EdlEvent records as in undo snapshots, no end
//                  record: the buffer's video list (unless video is
//                  locked), then each unlocked channel's list, in list order;
//                  a 'B' event once as 'V' (channel 0) and once as 'A'
//                  (channel 1).
//   "MOVESTAT.US"  seven text lines "TRUE" or "FALSE": the lock flags of
//                  video and channels 1-6.
//
// State machine (the Lift menu drives it): idle -MoveLiftMoveCopy-> waiting
// -MoveLiftMoveCopy (paste)-> idle; waiting -MoveEnd-> idle; waiting
// -MoveSaveState, load an EDL, MoveLoadState-> waiting in the new EDL.
#pragma once
#include <cstdint>
#include <string>

#include "edl/edl_event.h"

struct MoveBuffer {
  int16_t head[kEdlTracks] = {};  // 0 video, 1-6 channels
  int16_t tail[kEdlTracks] = {};
  bool locked[kEdlTracks] = {};
  int32_t start = 0;
  int32_t end = 0;
  int32_t length = 0;
  int32_t pasteTime = 0;
  int16_t firstSlot = 0;  // the buffer's lowest slot
};
extern MoveBuffer gMoveBuffer;

// A paste needs nextNumber below this.
constexpr int16_t kMovePasteLimit = 995;
// Slots above this number are never given to a split or a buffer copy.
constexpr int16_t kMoveSlotLimit = 1000;

// The two-key command: first call lifts (move: the span leaves its place),
// the call while the lift waits pastes at the record position. True on
// success.
bool MoveLiftMoveCopy(bool move);
// Flip chans over the marked span: the first two armed audio channels
// exchange their material and mix points there.
void MoveFlipTracks();
// Ends every lift: clears the lift-waiting flag and the lift mark's flag,
// retimes and cleans the EDL, empties the buffer.
void MoveEnd();
// Writes the buffer and the lock flags; false, with both files as they
// were, when one cannot be written whole. Each file takes its place in one
// step.
bool MoveSaveState();
// Reads them back above the EDL's events and relinks the buffer; the lift
// then waits. False, with the lift ended, when the files cannot be read or
// the EDL is too full.
bool MoveLoadState();
// True while a lift waits with events in its buffer.
bool MoveBufferHoldsEvents();
// The lift step: the span [start, end) of every unlocked track into the buffer.
bool MoveLiftRange(int32_t start, int32_t end);
// The paste step at record time p; callers test MovePasteHasRoom first.
void MovePaste(int32_t p);
bool MovePasteHasRoom();
// Splits *event at record time `time`; with which = 2 *event becomes the
// part from `time` on, with which = 1 it stays the part before.
bool MoveSplitAt(int16_t* event, int32_t time, int16_t which);
// Appends a copy of an event to the buffer (passed over on a locked track).
bool MoveCopyToBuffer(int16_t event);
void MoveClearBuffer();
// "Move Error" with the line of a code: 0 "EDL too full", 1 "Split Fails ",
// 2 " Copy Fails ", 3 " Sync Fails ", other " Move Fails ".
void MoveErrorBox(int16_t code);

// The invariants above together with the track lists' own; "" when they hold.
std::string MoveCheckLists();
