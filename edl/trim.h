// The trim engine: changes an edit point after the fact (how many frames of
// the outgoing event play before the cut, from which frame the incoming
// event starts) on every armed track, keeps the mix points and the overlay
// track in step, and for a slide repeats the change, mirrored, at the far
// end of the incoming event.
//
// Definitions
//   t           the first armed track: video when armed, else the lowest
//               armed audio channel, else video.
//   B, A        the incoming event (covering the record position on t, or
//               t's tail) and the outgoing event before it on t (0 when B is
//               the track's first event).
//   new tail    the source frame of A's last frame after the trim
//               (inclusive; -1 without A).
//   new head    the source frame of B's first frame after the trim.
//   H           head change, new head - B's source in: H > 0 removes frames
//               from B's head, H < 0 adds them in front of B.
//   T           tail change, new tail - A's source out + 1: the frames added
//               to A (negative: removed); 0 without A.
//   deltas      T and the head delta -H; they outlive a trim in
//               gEdlTrim.rememberedA (T) and gEdlTrim.rememberedB (-H), the
//               slide pass reads them and preparing a loaded EDL clears them.
//   pieces      the frames a trim adds on the video track are a new cut that
//               carries the neighbour's flags word; the later event of the
//               pair gets mark 'J', so the clean pass (run with the
//               trim-in-progress flag) joins them again even when both hold.
//
// Invariants
//   1. Removals take exactly the frames asked for (EdlRemoveExact), also
//      when a range stops one frame short of a track's end.
//   2. A trim ends with retime and clean; the run ends with one Trim
//      checkpoint unless the panel was cancelled.
//   3. The slide pass runs only after the first pass changed the tracks to
//      the end (not after Esc, "EDL is too full" or a refused primitive).
//
// State machine of one TrimRun: find edit point -> panel -> TrimApply
// (-> panel again after a declined sync warning) -> [slide: TrimApply at
// B's far end] -> UndoCheckpoint(Trim) -> TrimPreroll.
#pragma once
#include <cstdint>

struct TrimState {
  int16_t incoming = 0;  // B
  int16_t outgoing = 0;  // A, 0 when B is its track's first event
  int32_t newTail = -1;
  int32_t newHead = 0;
  bool again = false;    // a warning was declined: show the panel again
  bool applied = false;  // the last TrimApply changed the tracks to the end
  // What TrimApplyTrack applies: the main track's changes, the record
  // position on entry to TrimApply and A's record in.
  int32_t headChange = 0;
  int32_t tailChange = 0;
  int32_t entryPosition = 0;
  int32_t outgoingRecordIn = 0;
};
extern TrimState gTrim;

// The whole trim. Without an armed video or audio track, the overlay trim.
void TrimRun();
// B and A on the first armed track; the record position moves back onto B's
// last frame when it lies at or after B's end. False without an event.
bool TrimFindEditPoint();
// Applies the new tail and head at the current edit point (mode 0 Trim,
// 1 Slide). False only when an edit primitive refused; true also when the
// user declined a question (gTrim.again set for a declined sync warning).
bool TrimApply(int16_t mode);
// The main track's head and tail change on one further armed audio channel.
bool TrimApplyTrack(int16_t track);
// "Warning: Trim affects sync!" / "Complete Trim?": true for Yes.
bool TrimConfirmSync();
// "Past End of Event" / "Shorten Trim?": 0 Yes, positive No, negative Esc.
int16_t TrimConfirmShorten();
// With "Precue after trim" on, the record position moves back 5 seconds;
// then it is kept inside the EDL.
void TrimPreroll();

