// The engine's mix points: the editor's points of each audio track turned
// into the playback engine's level points before an EDL plays.
//
// MixPoint (8 bytes), one list a channel from the start of page n - 1 of the
// editor's mix handle (physical page 0 under EmsMapMixPages), at most 2048:
//
//   OFFSET SIZE FIELD  DESCRIPTION
//        0    4 frame  bits 0-30 the record frame; bit 31 set: the level
//                      ramps linearly to the next point
//        4    2 left   left level, 256 unity
//        6    2 right  right level
//
// A list ends with a point at frame 1079999.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/machine/le.h"

struct MixPoint {
  Le32 frame;
  Le16s left;
  Le16s right;
};
static_assert(sizeof(MixPoint) == 8 && offsetof(MixPoint, left) == 4 && offsetof(MixPoint, right) == 6);

constexpr int kMixPointsPerPage = 2048;
constexpr uint32_t kMixRampBit = 0x80000000u;

// table[level] x percent / 100 (32-bit, truncated); the level is held
// within 0-127. Also stored in *amplitude when it is given.
int32_t EdMixLevelToAmp(int16_t level, int16_t percent, int32_t* amplitude = nullptr);
// Builds the engine's points of all six tracks (present tracks from their
// editor points, the others flat); maps the event bank back.
void EdMixToPlayLevels();
// One track's engine list: frame 0 and frame 1079999, each at 70 and 70.
void EdPlayMixReset(int16_t track);
