// EdOverlayEvent: one event of the editor's overlay track, as it lies in the
// playback engine's play-event store (overlay slot k is play-event slot
// 1900 + k): the overlay form of the player's play event, defined with it
// in play/play_event.h (its byte table and offset checks are there). The
// player reads the same 40 bytes as a stream-7 play event: the fields
// between end and the links are the overlay's placement and phases, the
// two level words hold the transition word and the out duration; status is
// 1 when picture is 999, else 0, and the player rewrites it while it plays.
#pragma once
#include <cstdint>

#include "play/play_event.h"

constexpr int16_t kOverlayPlaySlotBase = kSlotOverlayBase;  // overlay slot k is play-event slot 1900 + k
constexpr int16_t kOverlayEmptyPicture = kPictureNone;
constexpr int16_t kOverlayDissolve = 255;
constexpr int16_t kOverlayFade = 254;
constexpr int16_t kOverlayFadeOld = 253;  // treated as a fade
