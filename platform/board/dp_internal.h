// Shared by the display processor's files: the call of one function and the
// board-memory helpers the functions use.
//
// Invariants:
//   1. A function touches board memory only through DpMem/DpRect, which
//      fail for anything outside the board's DRAM; a failure stops the
//      processor with the error interrupt.
//   2. A function reads its parameters only from the parameter memory (the
//      indexed parameters of the parameter page), never from the list.
//   3. A work function called dry checks its words and counts its bytes as
//      the real call will, and writes nothing.
#pragma once
#include <cstdint>
#include <string>

#include "platform/board/dp.h"

struct DpCall {
  int n;
  uint32_t pc;         // the routine entry's board address
  uint32_t next;       // where the list goes on (set by the function)
  uint32_t bytes = 0;  // board memory the function touches (its time)
  std::string error;   // set when the function fails
  bool wait = false;   // stays at this entry (vidle)
  bool dry = false;    // a work function only measures itself: no writes
};
using DpHandler = void (*)(DpCall& c);

// Parameter memory (the indexed parameters).
uint16_t DpParam(int n, int i);
uint32_t DpParam32(int n, int i);  // low word first
void DpSetParam(int n, int i, uint16_t v);

// Host pointer to [addr, addr + len) of board n's DRAM, or null.
uint8_t* DpMem(int n, uint32_t addr, uint32_t len);
// Bytes of DRAM from addr on (0 outside).
uint32_t DpAvail(int n, uint32_t addr);
// Host pointer to a rectangle of `h` rows of `w` bytes `pitch` apart, or
// null (an empty rectangle is the DRAM start and always valid).
uint8_t* DpRect(int n, uint32_t addr, uint32_t pitch, uint32_t w, uint32_t h);
// Fails the call unless `p` is valid; returns p != null.
bool DpNeed(DpCall& c, const void* p, const char* what);
// A work function counts the bytes it touches and asks whether it only
// measures itself (then it returns before writing anything).
bool DpDry(DpCall& c, uint32_t bytes);

// Text log upkeep: a rectangle was written (its texts are gone) / a text
// was drawn.
void DpTextForget(int n, uint32_t addr, uint32_t pitch, uint32_t w, uint32_t h);
void DpTextAdd(int n, uint32_t addr, const std::string& text);

// The handlers of each file.
DpHandler DpListHandler(uint16_t function);     // dp_core.cpp
DpHandler DpPictureHandler(uint16_t function);  // dp_draw.cpp
DpHandler DpCodecHandler(uint16_t function);    // dp_codec.cpp
