// The resident audio driver's data: the marker word and the command entry
// in front of its state, in a DOS memory block that `audres` keeps when it
// stays resident. Its segment is recorded in the machine record "AUDRES".
//
// Resident block (segment S):
//   OFFSET SIZE DESCRIPTION
//   00h     2   marker 1289h (callers test the word at entry - 2)
//   02h     8   command entry thunk (INT B+2 points here)
//   10h     -   AdState
#pragma once
#include <cstdint>

#include "platform/machine/arena.h"
#include "platform/machine/le.h"

constexpr uint16_t kAdMarker = 0x1289;
constexpr uint16_t kAdMarkerOffset = 0x00, kAdEntryOffset = 0x02, kAdStateOffset = 0x10;
constexpr uint32_t kAdClock = 529200;

// Status words of the audio driver.
constexpr uint16_t kAdBadChannel = 0x8A07;
constexpr uint16_t kAdUnsupported = 0x8A0E;  // a command without a handler, nothing on INT 60h
constexpr uint16_t kAdTimeout = 0x8A10;      // the audio processor did not take a word in time

struct AdState {
  Le16 board;
  Le16 base_int;
  Le16 port;  // page register of the window's start
  Le16 window_seg;
  Le16 variant;
  Le16 irq_vector;    // the audio interrupt, kept but not hooked
  Le16 save_area[8];  // VRAM mapping state around board-memory commands
  Le16 frame[8];      // the call frame of command 20
  char msg[96];
};

constexpr uint32_t kAdResidentBytes = kAdStateOffset + sizeof(AdState);

uint16_t AdSegment();
void AdSetSegment(uint16_t seg);
AdState* Ad();
// Maps the control page and reads the reply word once (start-up).
void AdTouchReply();
