// The EDL event record: one event of the edit decision list, exactly as it
// lies in the editor's event bank and in undo snapshot files.
//
// OFFSET SIZE FIELD        DESCRIPTION
//      0    2 number       slot of the event (from 1); 32767 ends a snapshot file
//      2    2 roll         source reel; 999 is black
//      4    4 playFirst    play cache, owned by the player (valid while mark is 'R')
//      8    4 playLast     play cache
//     12    1 kind         'V' video only, 'A' audio channel only, 'B' video + channel 1
//     13    1 reserved     left alone by the engine (the on-line list writer's own mark)
//     14    1 transition   'C' cut, 'D' dissolve, 'W' wipe; 'I', 'O', 'F' carried from tables
//     15    1 wipe         wipe pattern for 'W'; transition and wipe move as one word
//     16    2 length       transition length in frames, centred on the cut
//     18    4 sourceIn     first source frame
//     22    4 sourceOut    source frame after the last one
//     26    4 recordIn     first record frame
//     30    4 recordOut    record frame after the last one
//     34    1 mark         ' ' changed, 'R' converted by the player, 'J' trim piece, 'D' kept
//     35    1 channel      0 for 'V', 1-6 for 'A', 1 for 'B'
//     36    2 videoNext    video list links; 0 none, negative once unlinked
//     38    2 videoPrev
//     40    2 channelNext  channel list links, same rules
//     42    2 channelPrev
//     44    4 playEnd      play cache
//     48    2 effectFile   rendered transition-effect file, 0 none
//     50    2 flags        bit 15 hold (freeze), bit 0 the table record was marked 'D'
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/machine/le.h"

struct EdlEvent {
  Le16s number;
  Le16s roll;
  Le32s playFirst;
  Le32s playLast;
  uint8_t kind;
  uint8_t reserved;
  uint8_t transition;
  uint8_t wipe;
  Le16s length;
  Le32s sourceIn;
  Le32s sourceOut;
  Le32s recordIn;
  Le32s recordOut;
  uint8_t mark;
  uint8_t channel;
  Le16s videoNext;
  Le16s videoPrev;
  Le16s channelNext;
  Le16s channelPrev;
  Le32s playEnd;
  Le16s effectFile;
  Le16 flags;
};
static_assert(sizeof(EdlEvent) == 52 && alignof(EdlEvent) == 1);
static_assert(offsetof(EdlEvent, roll) == 2);
static_assert(offsetof(EdlEvent, playFirst) == 4);
static_assert(offsetof(EdlEvent, kind) == 12);
static_assert(offsetof(EdlEvent, reserved) == 13);
static_assert(offsetof(EdlEvent, transition) == 14);
static_assert(offsetof(EdlEvent, wipe) == 15);
static_assert(offsetof(EdlEvent, length) == 16);
static_assert(offsetof(EdlEvent, sourceIn) == 18);
static_assert(offsetof(EdlEvent, sourceOut) == 22);
static_assert(offsetof(EdlEvent, recordIn) == 26);
static_assert(offsetof(EdlEvent, recordOut) == 30);
static_assert(offsetof(EdlEvent, mark) == 34);
static_assert(offsetof(EdlEvent, channel) == 35);
static_assert(offsetof(EdlEvent, videoNext) == 36);
static_assert(offsetof(EdlEvent, channelPrev) == 42);
static_assert(offsetof(EdlEvent, playEnd) == 44);
static_assert(offsetof(EdlEvent, effectFile) == 48);
static_assert(offsetof(EdlEvent, flags) == 50);

constexpr int16_t kEdlBlackReel = 999;
constexpr int32_t kEdlBlackSourceIn = 150;
constexpr int16_t kEdlEndOfSnapshot = 32767;
constexpr uint16_t kEdlHoldBit = 0x8000;
constexpr uint16_t kEdlDeletedBit = 0x0001;
constexpr int kEdlTracks = 7;  // 0 video, 1-6 audio channels

// The transition word: the transition letter in the low byte, the wipe code
// in the high byte, as the two bytes lie in the record.
inline uint16_t EdlTransitionWord(uint8_t transition, uint8_t wipe) { return uint16_t(transition | (wipe << 8)); }
