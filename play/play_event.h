// The play event: one span of one stream of the play list, a 40-byte record
// in the engine's own EMS store (play_ems.h: PlayEventRecord), and its
// overlay form for stream 7 (the overlay track's events live in the same
// store, overlay slot k at play-event slot 1900 + k).
//
//   OFFSET SIZE FIELD         PlayEvent                  EdOverlayEvent
//    0      4   start         first timeline frame       first record frame
//    4      4   end           frame after the span       frame after the event
//    8      4   source        source frame at start      start x, start y
//   12      4   tc offset     added to the caption's     travel-in, middle x
//                             time code
//   16      2   file          file id (FileRec)          picture (still n, or
//                                                         3500 + n while a
//                                                         play runs)
//   18      4   first offset  frame header of the first  middle y, hold
//                             source frame
//   22      4   last offset   frame header of the last   travel-out, end x
//   26      4   end offset    just after the last frame  end y, in duration
//   30      2   prev          previous slot, 0 = none    (the same)
//   32      2   next          next slot, 0 = none        (the same)
//   34      2   left          left level in percent      transition
//   36      2   right         right level in percent     out duration
//   38      2   status        (table below)              (the same)
//
// Frame numbers are signed 32-bit frame positions, offsets unsigned byte
// offsets into the media file; all fields little-endian. Frame n of a span
// shows source frame source + (n - start).
//
// Statuses: 0 plays; 1 black, silence or empty; 3 media missing; 4 hold
// (the span's first source frame on every frame); 6 video missing, the
// reel's audio present; 7 a frame failed its check while read ahead (stays
// for the rest of the play); 8 the span runs past the file's last frame;
// 9 matte. The readers open the file of an event only when its status is 0
// or 4; the file id of any other event is only what the presenter names.
//
// Slots (one number space of 3272, 0 = none):
//   1-998        the EDL event with that number (a transition may take it)
//   1900 + k     overlay event k of the overlay track
//   2500-2991    transition events, handed out upward by each EDL build
//   2990 down    the pieces of a source played with tape time code
//   2999 - s     stream s's black filler, or the single-source list
//                (2999 video, 2998 left or mono audio, 2997 right audio,
//                2996-2992 black for streams 3-7; 2992 the still of a
//                still source)
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/machine/le.h"
#include "play/play_ems.h"

struct PlayEvent {
  Le32s start;
  Le32s end;
  Le32s source;
  Le32s tc_offset;
  Le16s file;
  Le32 first_offset;
  Le32 last_offset;
  Le32 end_offset;
  Le16s prev;
  Le16s next;
  Le16s left;
  Le16s right;
  Le16s status;
};
static_assert(sizeof(PlayEvent) == kPlayEventSize && alignof(PlayEvent) == 1);
static_assert(offsetof(PlayEvent, source) == 8 && offsetof(PlayEvent, tc_offset) == 12 &&
              offsetof(PlayEvent, file) == 16 && offsetof(PlayEvent, first_offset) == 18 &&
              offsetof(PlayEvent, last_offset) == 22 && offsetof(PlayEvent, end_offset) == 26 &&
              offsetof(PlayEvent, prev) == kPlayEventPrev && offsetof(PlayEvent, next) == kPlayEventNext &&
              offsetof(PlayEvent, left) == 34 && offsetof(PlayEvent, right) == 36 && offsetof(PlayEvent, status) == 38);

// The overlay form: the editor's overlay event (overlay slot k at slot
// 1900 + k), the same 40 bytes; the editor's own names.
struct EdOverlayEvent {
  Le32s start;
  Le32s end;
  Le16s startX;
  Le16s startY;
  Le16s travelIn;
  Le16s middleX;
  Le16s picture;  // still n (file id 3500 + n while a play runs); 999 empty
  Le16s middleY;
  Le16s hold;
  Le16s travelOut;
  Le16s endX;
  Le16s endY;
  Le16s inDuration;
  Le16s prev;
  Le16s next;
  Le16s transition;  // 0 cut, 255 dissolve, 254 (253) fade, else a wipe
  Le16s outDuration;
  Le16s status;
};
static_assert(sizeof(EdOverlayEvent) == kPlayEventSize && alignof(EdOverlayEvent) == 1);
static_assert(offsetof(EdOverlayEvent, end) == 4 && offsetof(EdOverlayEvent, startX) == 8 &&
              offsetof(EdOverlayEvent, startY) == 10 && offsetof(EdOverlayEvent, travelIn) == 12 &&
              offsetof(EdOverlayEvent, middleX) == 14 && offsetof(EdOverlayEvent, picture) == 16 &&
              offsetof(EdOverlayEvent, middleY) == 18 && offsetof(EdOverlayEvent, hold) == 20 &&
              offsetof(EdOverlayEvent, travelOut) == 22 && offsetof(EdOverlayEvent, endX) == 24 &&
              offsetof(EdOverlayEvent, endY) == 26 && offsetof(EdOverlayEvent, inDuration) == 28 &&
              offsetof(EdOverlayEvent, prev) == 30 && offsetof(EdOverlayEvent, next) == 32 &&
              offsetof(EdOverlayEvent, transition) == 34 && offsetof(EdOverlayEvent, outDuration) == 36 &&
              offsetof(EdOverlayEvent, status) == 38);
static_assert(offsetof(EdOverlayEvent, picture) == offsetof(PlayEvent, file) &&
              offsetof(EdOverlayEvent, prev) == offsetof(PlayEvent, prev) &&
              offsetof(EdOverlayEvent, next) == offsetof(PlayEvent, next) &&
              offsetof(EdOverlayEvent, transition) == offsetof(PlayEvent, left) &&
              offsetof(EdOverlayEvent, outDuration) == offsetof(PlayEvent, right) &&
              offsetof(EdOverlayEvent, status) == offsetof(PlayEvent, status));

enum PlayStatus : int16_t {
  kPlayPlays = 0,
  kPlayBlack = 1,
  kPlayMissing = 3,
  kPlayHold = 4,
  kPlayAudioOnly = 6,
  kPlayBadFrame = 7,
  kPlayBoundary = 8,
  kPlayMatte = 9,
};
// The readers open the file of an event with these statuses only.
inline bool PlayStatusReads(int16_t status) { return status == kPlayPlays || status == kPlayHold; }

constexpr int kSlotOverlayBase = 1900;
constexpr int kOverlaySlotsMax = 594;  // overlay slots 1-594
constexpr int kSlotTransitionFirst = 2500;
constexpr int kSlotTransitionLast = 2991;
constexpr int kSlotPieceFirst = 2990;                 // downward
constexpr int kSlotPieceLast = kSlotTransitionFirst;  // pieces never reach the overlay slots
constexpr int kSlotChainMax = 2999;
constexpr int kPictureNone = 999;  // an empty overlay
constexpr int kStillsMax = 595;    // stills 0-595 (file ids 3500-4095)
constexpr int32_t kSourceLengthMissing = 1079999;
constexpr int32_t kStillSourceLength = 18000;
constexpr int kStreamVideo = 0, kStreamOverlay = 7;

constexpr int PlayFillerSlot(int stream) { return kSlotChainMax - stream; }
constexpr int kSlotSourceVideo = 2999, kSlotSourceLeft = 2998, kSlotSourceRight = 2997, kSlotSourceStill = 2992;

// Copies of a stored event (the record's pointer is valid only until the
// next map of the event page, so callers work on copies).
PlayEvent PlayGetEvent(int slot);
void PlayPutEvent(int slot, const PlayEvent& e);
EdOverlayEvent PlayGetOverlayEvent(int slot);
void PlayPutOverlayEvent(int slot, const EdOverlayEvent& e);
// True when `slot` names a record of the store a chain may hold (1-3271).
inline bool PlaySlotValid(int slot) { return slot > 0 && slot < kEventSlots; }
