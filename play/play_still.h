// The still cache: the last three stills in board memory, in the still
// slots of the overlay stream (play_stream.h: slot i's luma at 1B0000h +
// 64 KB x i, its chroma, the file's two 64 x 60 planes one after the other,
// at 0E1000h + 8 KB x i), loaded from disk into the least recently used
// slot, and the stills' titles.
//
// Still n is file id 3500 + n (n 0-595); 999 means no picture; still 0 is
// "Empty Overlay". A still file is 69120 bytes of planes (luma 61440, then
// chroma 7680) and a trailer; its record's status 'X', 'e' or 'd' means no
// usable file.
//
// Invariants:
//   1. A slot's still number is -1 or the still its picture holds: a read
//      that fails leaves the slot empty (-1) with a black picture, never
//      half-filled, and the oldest, so the next load takes it.
//   2. Ages: 1 after a reset; the slot just used 0, every other grows by 1.
#pragma once
#include <cstdint>

constexpr int kStillSlots = 3;
constexpr int kTitleMax = 30;

// Every slot empty (still -1) with age 1.
void PlayResetStillCache();
// Makes still n's picture present in a slot and returns the slot: a hit,
// or the slot with the largest age (the lowest on equal ages) loaded from
// disk; still 0 without a usable file is black (luma 16, chroma 128); any
// other still without one, or above 595, is all zeros and, unless n is
// 999, gets the missing-overlay caption (the hook below).
int PlayLoadStill(int n);
// "Empty Overlay" for still 0; the title of a still 1-595 whose file is
// usable (bytes 0-3, 5-23 and 33-39 of its record, at most 30 characters,
// ending at the first byte that is not printable); "" otherwise. The text
// is overwritten by the next call.
const char* PlayGetStillTitle(int n);

// The still in slot i (-1 empty) and its age, for the tools and tests.
int16_t PlayStillInSlot(int slot);
int16_t PlayStillAge(int slot);

// Draws "Missing Overlay %03d" into a slot's picture (the presentation
// code installs it; without one nothing is drawn).
using PlayMissingStillFn = void (*)(int slot, int n);
void PlaySetMissingStillCaption(PlayMissingStillFn fn);
