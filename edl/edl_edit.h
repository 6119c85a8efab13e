// Edit primitives on one track at a time and the repair passes that run
// after every edit: retime, clean (joins and black normalisation, then the
// recount and the transition normalisation).
//
// The passes after an edit, in this order: primitives, EdlRetime, (fill),
// EdlRetime, EdlClean, mix-point update, undo checkpoint.
#pragma once
#include <cstdint>

// The trim engine's state that the repairs and the load read or reset.
struct EdlTrimState {
  bool inProgress = false;  // lets the clean join trim pieces that hold
  int32_t rememberedA = 0;  // the two remembered trim positions
  int32_t rememberedB = 0;
};
extern EdlTrimState gEdlTrim;

// Inserts a cut of `length` frames of `reel` from `source_in` at record
// `time` on `track` (0 video, 1-6 audio), cutting the event there in two.
// The new event's number goes to gEdlLists.lastInserted. False, with nothing
// changed, when the event bank has no room for the events it needs.
bool EdlInsertClip(int32_t time, int32_t source_in, int32_t length, int16_t track, int16_t reel);
// Removes record frames [start, start + length) from one track; the gap
// stays until the caller retimes or fills it. False when the range starts
// before the first event of a non-empty track, or a split found no room.
bool EdlRemoveRange(int32_t start, int32_t length, int16_t track);
// Removes record frames [start, start + length) from one track, exactly
// those: unlike EdlRemoveRange, a range that stops one frame short of the
// track's end keeps that last frame. Length 0 removes nothing. The trim,
// the lift and lift-delete remove this way.
bool EdlRemoveExact(int32_t start, int32_t length, int16_t track);
// Closes every track up from the EDL start and splits 'B' events into a
// video and a channel-1 event. False when a 'B' event could not be split for
// want of room (it then stays a 'B' event and is retimed as one).
bool EdlRetime();
// Checks every track for gaps, joins continuing neighbours, normalises black
// events, then recounts and normalises transitions. False, after the
// "Unclean EDL" box, at the first gap or overlap.
bool EdlClean();
// Merges `prev` into the following event `cur` on `track`.
void EdlJoinEvents(int16_t prev, int16_t cur, int16_t track);
void EdlNormaliseTransitions();
