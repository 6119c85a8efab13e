// Memory blocks of the board libraries and the generic field access.
//
// A memory block is a run of 16-byte paragraphs whose first paragraph is a
// StdMemBlock header; the caller gets the address of the paragraph behind
// it. The header's guards and its three equal size words are checked
// before a block is resized or freed, so a stray or twice-freed pointer
// gives a status instead of corrupting the heap.
#pragma once
#include <cstdint>

#include "platform/machine/le.h"
#include "qvf/std_status.h"

// OFFSET SIZE DESCRIPTION
//  0     2    guard 58F1h
//  2     2    guard 8AB4h
//  4     6    the block's byte size, three times
//  10    6    zero
struct StdMemBlock {
  Le16 Guard1;
  Le16 Guard2;
  Le16 Size[3];
  uint8_t Zero[6];
};
static_assert(sizeof(StdMemBlock) == 16);
constexpr uint16_t StdMemGuard1 = 0x58F1;
constexpr uint16_t StdMemGuard2 = 0x8AB4;

// Paragraphs a block of `bytes` takes, its header included.
constexpr uint32_t StdMemParagraphs(uint32_t bytes) { return bytes / 16 + (bytes % 16 ? 1 : 0) + 1; }

// A zeroed block of `bytes`, or null with 8108h logged.
void* StdMemAlloc(uint16_t bytes);
// Resizes a block: the same address when it can grow in place, else a new
// block holding the old contents. Null with 8115h logged for a damaged or
// unknown header, with 8108h when no memory is left (the old block stays).
void* StdMemRealloc(void* address, uint16_t bytes);
// Frees a block: 256, or 8109h (logged) when the address is not a live block
// or its header is damaged.
StdStatus StdMemFree(void* address);
// The run-time heaps: zeroed, null with -1 and 8108h logged on failure.
void* StdNearAlloc(uint32_t bytes);
void StdNearFree(void* p);
void* StdFarAlloc(uint32_t bytes);
void StdFarFree(void* p);
void StdMemUsePrint();
// True when `address` is a live block (StdMemAlloc returned it, not freed).
bool StdMemIsBlock(const void* address);

// Copies a field between `record` and `*value`: `code` bits 15-14 give the
// form (0 byte, 1 16-bit word, 2 32-bit word; `value` points to an integer
// of that width), bits 13-0 the byte offset. `direction` 0 reads the field
// into *value, 1 writes *value into the field. Form 3 or another direction:
// 810Dh (logged). The caller bounds the offset by the record's size.
StdStatus StdFieldAccess(void* record, uint16_t code, void* value, int direction);
