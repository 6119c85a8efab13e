// EdOverlayEvent: one event of the editor's overlay track, as it lies in the
// playback engine's play-event store (overlay slot k is play-event slot
// 1900 + k). The player reads the same 40 bytes as a stream-7 play event:
// the fields between end and the links are the overlay's placement and
// phases, the two level words hold the transition word and the out
// duration. This header has no dependency on the editor, so that the
// player's play-event header can take it over.
//
//   OFFSET SIZE FIELD        DESCRIPTION
//        0    4 start        first record frame of the event
//        4    4 end          record frame after the last; start + travel-in
//                            + hold + travel-out
//        8    2 startX       picture offset at the first frame
//       10    2 startY
//       12    2 travelIn     frames from the start point to the middle point
//       14    2 middleX      picture offset while holding
//       16    2 picture      still n (file id 3500 + n); 999 empty
//       18    2 middleY
//       20    2 hold         frames at the middle point
//       22    2 travelOut    frames from the middle point to the end point
//       24    2 endX         picture offset at the last frame
//       26    2 endY
//       28    2 inDuration   frames of the entering transition
//       30    2 prev         overlay slot of the previous event, 0 none
//       32    2 next         overlay slot of the next event, 0 none
//       34    2 transition   0 cut, 255 dissolve, 254 (253) fade, else a wipe:
//                            low byte the pattern, high byte 1 reversed
//       36    2 outDuration  frames of the leaving fade
//       38    2 status       1 when picture is 999, else 0; the player
//                            rewrites it while it plays
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/machine/le.h"

struct EdOverlayEvent {
  Le32s start;
  Le32s end;
  Le16s startX;
  Le16s startY;
  Le16s travelIn;
  Le16s middleX;
  Le16s picture;
  Le16s middleY;
  Le16s hold;
  Le16s travelOut;
  Le16s endX;
  Le16s endY;
  Le16s inDuration;
  Le16s prev;
  Le16s next;
  Le16s transition;
  Le16s outDuration;
  Le16s status;
};
static_assert(sizeof(EdOverlayEvent) == 40 && alignof(EdOverlayEvent) == 1);
static_assert(offsetof(EdOverlayEvent, end) == 4 && offsetof(EdOverlayEvent, startX) == 8 &&
              offsetof(EdOverlayEvent, startY) == 10 && offsetof(EdOverlayEvent, travelIn) == 12 &&
              offsetof(EdOverlayEvent, middleX) == 14 && offsetof(EdOverlayEvent, picture) == 16 &&
              offsetof(EdOverlayEvent, middleY) == 18 && offsetof(EdOverlayEvent, hold) == 20 &&
              offsetof(EdOverlayEvent, travelOut) == 22 && offsetof(EdOverlayEvent, endX) == 24 &&
              offsetof(EdOverlayEvent, endY) == 26 && offsetof(EdOverlayEvent, inDuration) == 28 &&
              offsetof(EdOverlayEvent, prev) == 30 && offsetof(EdOverlayEvent, next) == 32 &&
              offsetof(EdOverlayEvent, transition) == 34 && offsetof(EdOverlayEvent, outDuration) == 36 &&
              offsetof(EdOverlayEvent, status) == 38);

constexpr int16_t kOverlayPlaySlotBase = 1900;  // overlay slot k is play-event slot 1900 + k
constexpr int16_t kOverlayEmptyPicture = 999;
constexpr int16_t kOverlayDissolve = 255;
constexpr int16_t kOverlayFade = 254;
constexpr int16_t kOverlayFadeOld = 253;  // treated as a fade
