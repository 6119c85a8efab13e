// The EDL in memory: the event array bound to the editor's event bank and
// the seven track lists threaded through it.
//
// Definitions
//   slot n      the n-th 52-byte EdlEvent of the bank (n from 1; slot 0 unused).
//   track t     0 the video list (videoNext/videoPrev), 1-6 the channel
//               lists (channelNext/channelPrev); a 'B' event is on the video
//               list and on channel 1's list at once.
//   parked      an 'A' event on a channel above the editor's audio track
//               count: out of the EDL's lists, held on a parked list of its
//               channel so that snapshots and saves write it back.
//   capacity    the number of slots the bank holds, slot 0 included.
//
// Invariants (EdlCheckLists tests them)
//   1. Along each list record times do not decrease, prev/next agree and the
//      list ends at its tail.
//   2. Every event on video list is 'V' (channel 0) or 'B' (channel 1); on
//      channel list t an 'A' of channel t, or a 'B' for t = 1.
//   3. Every number on a list or a parked list is below nextNumber, and
//      nextNumber never exceeds the capacity.
//   4. A link word of a list an event has left is negative or 0.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "edl/edl_event.h"

// Frame arithmetic on signed 32-bit positions, wrapping as the system's
// 32-bit arithmetic does: defined whatever a damaged file holds.
inline int32_t EdlAdd(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
inline int32_t EdlSub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }

// EdlEventArray: the window and how many slots it holds.
struct EdlEventArray {
  EdlEvent* slots = nullptr;
  int16_t capacity = 0;
};

// EdlTrackLists: the engine's globals.
struct EdlTrackLists {
  int16_t head[kEdlTracks] = {};
  int16_t tail[kEdlTracks] = {};
  int16_t parkedHead[kEdlTracks] = {};  // 1-6 used
  int16_t parkedTail[kEdlTracks] = {};
  int16_t nextNumber = 1;
  int32_t edlStart = 0;
  int16_t lastInserted = 0;
};

extern EdlEventArray gEdlEvents;
extern EdlTrackLists gEdlLists;

// The window of a 64 KB event bank holds this many slots.
constexpr int16_t kEdlBankSlots = 1260;
// Edits that add events start only while nextNumber is at most this.
constexpr int16_t kEdlRoomLimit = 998;

// Binds the engine to `capacity` slots at `window`, sets nextNumber to 1 and
// the EDL start to 0. The lists are not touched.
void EdlReset(EdlEvent* window, int16_t capacity);

// Slot n (1 <= n < capacity); any other n is an engine fault.
EdlEvent& EdlAt(int16_t n);
// True when n names a slot of the bank (1 <= n < capacity).
bool EdlIsSlot(int n);
// Slots still free above nextNumber.
int EdlFreeSlots();

// Stores a new event at slot nextNumber and links it after `after` on its
// track(s), or at the head when after is 0. Returns its number (also through
// `out`), or 0 with nothing changed when the bank is full.
int16_t EdlInsertEvent(int16_t* out, int16_t roll, uint8_t kind, uint8_t channel, uint16_t transition_word,
                       int16_t length, int32_t source_in, int32_t source_out, int32_t record_in, int32_t record_out,
                       int16_t after);
// Takes the event off the video list (track 0) or off its own channel list
// (any other track).
void EdlUnlinkEvent(int16_t event, int16_t track);

int16_t EdlFindEventAt(int16_t track, int32_t time);
int16_t EdlFindVideoEventAt(int32_t time);
int16_t EdlFindChannelEventAt(int32_t time, int16_t track);
int16_t EdlVideoTail();
int16_t EdlChannelTail(int16_t track);
// Next and previous event of a track's list (0 at the ends, or negative).
int16_t EdlNextOnTrack(int16_t event, int16_t track);
int16_t EdlPrevOnTrack(int16_t event, int16_t track);

// The merge iterator over six channel cursors and one video cursor.
bool EdlNextInTimeOrder(int16_t* c1, int16_t* c2, int16_t* c3, int16_t* c4, int16_t* c5, int16_t* c6, int16_t* video,
                        int16_t* out);

// Cursors for EdlNextInTimeOrder over every event that is written out (undo
// snapshots, EDL tables): c[0] the video head, c[1..6] the channel heads, a
// channel above the audio track count on its parked events.
void EdlStartWriteCursors(int16_t cursors[kEdlTracks]);

void EdlRebuildLists();
void EdlRecountEvents();
void EdlClearMarks();
bool EdlHasRoom();
void EdlClampPosition();
// The EDL's end: the latest record out of the tracks' tails (the EDL start
// for an empty EDL).
int32_t EdlEndTime();
// The span [start, end) between the lift mark and the record position; a
// span marked up to the EDL's last frame reaches the EDL's end. False when
// mark and position are the same frame.
bool EdlMarkedSpan(int32_t* start, int32_t* end);
int32_t EdlEventLength(int16_t event);
void EdlMoveEventEdge(int32_t new_out, int32_t new_in, int16_t event);
bool EdlSourceAtPosition();

// Marks an event changed, except a 'D' mark, which no rule overwrites.
void EdlMarkChanged(EdlEvent& e);

std::string EdlNumberDigits(int n);
std::string EdlJoinName(size_t capacity, std::string_view p1, std::string_view p2, std::string_view p3 = {},
                        std::string_view p4 = {});

// Tests the invariants above; "" when they hold, else what is wrong.
std::string EdlCheckLists();
