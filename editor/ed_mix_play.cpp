/*
 * Turns the editor's linked points into flat arrays of left and right amplitudes for the playback
 * engine. Each of the six tracks first gets a plain two-point list; a present track then has it
 * overwritten by a walk of its slots from 0 along next. Source and target lie in the same pair of
 * mapped pages, so a point is read and written in one step, and the event bank is mapped back at
 * the end.
 */
#include "editor/ed_mix_play.h"

#include "editor/ed_mix.h"
#include "editor/ed_state.h"
#include "platform/machine/arena.h"
#include "ui/ems_services.h"

namespace {

// Amplitudes by level, 256 unity (level 70); 107-127 give 16384.
constexpr uint16_t kAmp[128] = {
    0,     0,     1,     1,     1,     1,     1,     2,     2,     2,     2,     2,     2,     3,     3,     3,
    4,     4,     4,     5,     5,     5,     6,     6,     7,     8,     8,     9,     10,    11,    11,    12,
    13,    14,    16,    17,    18,    20,    21,    23,    25,    27,    29,    32,    34,    37,    40,    43,
    47,    51,    55,    59,    64,    69,    74,    80,    87,    94,    101,   110,   118,   128,   138,   149,
    161,   174,   188,   203,   219,   237,   256,   287,   322,   362,   406,   456,   511,   574,   645,   724,
    812,   912,   1023,  1149,  1290,  1448,  1625,  1824,  2047,  2298,  2580,  2896,  3250,  3649,  4095,  4597,
    5160,  5792,  6501,  7298,  8191,  9195,  10321, 11585, 13003, 14596, 16383, 16384, 16384, 16384, 16384, 16384,
    16384, 16384, 16384, 16384, 16384, 16384, 16384, 16384, 16384, 16384, 16384, 16384, 16384, 16384, 16384, 16384,
};

constexpr int16_t kResetLevel = 70;

// The engine's points of track t (physical page 0), with its pages mapped.
MixPoint* EnginePoints(int16_t track) {
  const EmsBankLayout& b = EmsBanks();
  if (b.mix < 0 || b.frame == 0 || track < 1 || track > 6) return nullptr;
  EmsMapMixPages(track);
  return reinterpret_cast<MixPoint*>(ArenaPtr(uint32_t(b.frame) * 16, 16384));
}

void Put(MixPoint* p, uint32_t frame, int32_t left, int32_t right) {
  p->frame = frame;
  p->left = int16_t(left);
  p->right = int16_t(right);
}

}  // namespace

int32_t EdMixLevelToAmp(int16_t level, int16_t percent, int32_t* amplitude) {
  int l = level < 0 ? 0 : level > 127 ? 127 : level;
  // Level 70 at 50 percent gives 256 * 50 / 100 = 128.
  int32_t a = int32_t(kAmp[l]) * percent / 100;
  if (amplitude) *amplitude = a;
  return a;
}

void EdPlayMixReset(int16_t track) {
  if (MixPoint* p = EnginePoints(track)) {
    Put(&p[0], 0, kResetLevel, kResetLevel);
    Put(&p[1], uint32_t(kMixEndTime), kResetLevel, kResetLevel);
  }
}

void EdMixToPlayLevels() {
  for (int16_t t = 1; t <= 6; ++t) {
    EdPlayMixReset(t);
    if (!EdAudioPresent(t)) continue;
    EdMixPoint* s = EdMixSlots(t);
    MixPoint* p = EnginePoints(t);  // the same two pages: both stay valid
    if (!s || !p) continue;
    int n = 0;
    for (int16_t c = 0; n < kMixPointsPerPage && c >= 0 && c < kMixUsedSlots;) {
      const EdMixPoint& e = s[c];
      uint32_t frame = uint32_t(int32_t(e.time)) & ~kMixRampBit;
      if (e.fade) frame |= kMixRampBit;
      // The last point of the list, or the one filling entry 2048, is moved to frame 1079999 so
      // that the engine's list has its end mark. That also drops its ramp bit, as no point follows
      // to glide to.
      bool last = int16_t(e.next) == 0 || n == kMixPointsPerPage - 1;
      if (last) frame = uint32_t(kMixEndTime);
      // At level 70, pan 50 gives 128 on both sides and pan 0 gives 256 left and 0 right.
      Put(&p[n++], frame, EdMixLevelToAmp(e.level, int16_t(100 - e.pan)), EdMixLevelToAmp(e.level, e.pan));
      if (last) break;
      c = e.next;
    }
  }
  EmsMapEventBank();
}
