// The mix points of the six audio tracks: for each track a list of points
// along the record timeline (level, pan, whether the mix glides to the next
// point), its mix-point files and the list operations every edit uses.
//
// Store: track n (1-6) is an array of 1365 EdMixPoint slots in page n + 5 of
// the editor's mix handle, mapped into physical page 1 together with the
// engine's page n - 1 in physical page 0 (EmsMapMixPages). Slots 0-1363 are
// used; slot 1364 is never given out.
//
//   OFFSET SIZE FIELD  DESCRIPTION
//        0    4 time   record frame of the point
//        4    1 level  0-100, 70 unity gain (signed 8-bit)
//        5    1 pan    0-100, 50 centre; left takes 100 - pan
//        6    1 fade   nonzero: level and pan glide to the next point
//        7    1 (unused)
//        8    2 next   slot of the following point; 0 ends; 1365 free slot
//       10    2 prev   slot of the preceding point (0 after the start)
//
// Invariants (EdMixCheck tests them):
//   1. Slot 0 is the start point at time 0; never removed or moved.
//   2. The list runs from slot 0 along next to the end point (time 1079999,
//      next 0); no point lies beyond it and none moves or removes it.
//   3. Along the list times never decrease, and prev agrees with next.
//   4. Every slot off the list has next = 1365.
//   5. No operation takes a point to time 1079999 or beyond: insert, split
//      and paste there do nothing (-1), a shift removes the points it would
//      carry there.
//
// MixPointFile: one line a point in list order from the start point to the
// end point, "%ld %d %d %d" (ed_mix_line.h), CR LF. Reading always gives a
// whole list: lines are read with a bound; a line without four numbers is
// skipped; level and pan are held within 0-100 and the fade flag is 0 or 1;
// a time below the previous point's is dropped; the first point is the
// start point at time 0; reading stops at the slots' end or after the end
// line (any time from 1079999 on), and an end point (1079999, 70, 50, 0) is
// added when the file has none.
//
// Files, relative to the job directory; tracks 1 up to the audio track
// count have them:
//   "AUD%1d%03d.MIX"       EdSaveMix, EdLoadMix (EDL 1-999)
//   "UNDO\UNDO%1d%03d.MIX" EdSaveUndoMix, EdLoadUndoMix (undo slot)
//   "UNDO\RCVR%1d.MIX"     EdLoadUndoMix of a slot of 20 or more
//   "AUD%1dLIFT.MIX"       EdMixLiftToFile, EdMixPasteFromFile: times relative
//                          to the span's start, no end point
// Every file is replaced whole (ed_files.h); an undo companion is deleted
// before it is written, so a failed write never leaves a stale one.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine/le.h"

struct EdMixPoint {
  Le32s time;
  int8_t level;
  int8_t pan;
  uint8_t fade;
  uint8_t unused;
  Le16s next;
  Le16s prev;
};
static_assert(sizeof(EdMixPoint) == 12 && alignof(EdMixPoint) == 1);
static_assert(offsetof(EdMixPoint, level) == 4 && offsetof(EdMixPoint, pan) == 5 && offsetof(EdMixPoint, fade) == 6 &&
              offsetof(EdMixPoint, next) == 8 && offsetof(EdMixPoint, prev) == 10);

constexpr int16_t kMixPageSlots = 1365;  // slots a 16 KB page holds
constexpr int16_t kMixUsedSlots = 1364;  // slots 0-1363
constexpr int16_t kMixFreeSlot = 1365;   // next of a slot off the list
constexpr int32_t kMixEndTime = 1079999;
constexpr int16_t kMixUnity = 70, kMixCentre = 50;

// A point's values without its links.
struct EdMixValue {
  int32_t time;
  int16_t level;
  int16_t pan;
  int16_t fade;
  friend bool operator==(const EdMixValue&, const EdMixValue&) = default;
};

// Maps track t's pages and returns its slots (physical page 1), or null
// without the mix handle or for a track outside 1-6. Valid until the page
// frame is mapped again.
EdMixPoint* EdMixSlots(int16_t track);

void EdMixReset(int16_t track);
// All six tracks and the engine's lists of all six (EdPlayMixReset).
void EdMixResetAll();

// True when every file was written.
bool EdSaveMix(int16_t edl);
void EdLoadMix(int16_t edl);
bool EdSaveUndoMix(int16_t slot);
void EdLoadUndoMix(int16_t slot);

// Links a point into the track; the point before it gets the fade flag
// `prev_fade`. The new slot, -1 for a time of 1079999 or more, -2 when the
// track is full.
int16_t EdMixInsertPoint(const EdMixValue& point, int16_t track, int16_t prev_fade);
// Level, pan and fade flag of the point in `slot` (its time stays); when the
// slot is not 0 its preceding point gets `prev_fade`.
void EdMixSetPoint(const EdMixValue& point, int16_t slot, int16_t track, int16_t prev_fade);
// 0, -1 for the start point, -2 for the end point, -3 for a slot that is not
// on the list.
int16_t EdMixRemovePoint(int16_t slot, int16_t track);
// The last point at or before `time`, never the end point; the start point
// when no other qualifies.
int16_t EdMixFindPoint(int32_t time, int16_t track);

// The list operations over the armed tracks; each maps the event bank back.
// EdMixSplitAt gives -1 when a point could not be placed on some track (the
// time is 1079999 or more, or a track is full), else 0.
int16_t EdMixSplitAt(int32_t time);
void EdMixShift(int32_t time, int32_t frames);
void EdMixCompact();
// The span [time, time + length) of every present track to its lift file
// (false when one could not be written), and back into the armed tracks.
bool EdMixLiftToFile(int32_t time, int32_t length);
void EdMixPasteFromFile(int32_t time, int32_t length);

// One track's file: read into the (reset) track, false when it does not
// open; written from the track, false when it could not be written whole.
bool EdReadMixFile(const std::string& name, int16_t track);
bool EdWriteMixFile(const std::string& name, int16_t track);

// The points of a track in list order (empty without the mix handle).
std::vector<EdMixValue> EdMixList(int16_t track);
// "" when the invariants hold for the track, else what is wrong.
std::string EdMixCheck(int16_t track);
