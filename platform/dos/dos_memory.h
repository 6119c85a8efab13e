// DOS memory blocks: the MCB chain in conventional memory.
//
// Definitions:
//   MCB     the 16-byte arena header in the paragraph before each block.
//   block   `size` paragraphs after its MCB; its segment is MCB + 1.
//   owner   the PSP segment of the program the block belongs to; 0 free,
//           8 DOS itself.
//
// Invariants (DosMcbCheck):
//   1. The chain starts at kDosFirstMcb; every MCB is 'M' except the last,
//      which is 'Z'; each next MCB is at MCB + 1 + size.
//   2. The last block ends at the top of conventional memory (A000h).
//   3. After a free or a resize no two free blocks are neighbours once the
//      next allocation has walked the chain (allocation merges them).
//
// State machine of a block: free --DosAllocMem--> owned --DosFreeMem--> free;
// owned --DosResizeMem--> owned (the tail split off becomes free).
#pragma once
#include <cstdint>
#include <string>

#include "platform/machine/le.h"

// OFFSET SIZE DESCRIPTION
//   0     1   'M' (more follow) or 'Z' (last)
//   1     2   owner PSP segment (0 free, 8 DOS)
//   3     2   size in paragraphs, the MCB not counted
//   5     3   reserved
//   8     8   program name, zero-padded when shorter
struct DosMcb {
  uint8_t sig;
  Le16 owner;
  Le16 size;
  uint8_t reserved[3];
  char name[8];
};
static_assert(sizeof(DosMcb) == 16);

constexpr uint16_t kDosOwnerFree = 0;
constexpr uint16_t kDosOwnerDos = 8;
constexpr uint16_t kDosMemTop = 0xA000;

// Lays out one free block over conventional memory (at boot).
void DosMemoryInit();
// Allocates `paras` paragraphs for `owner` (first fit). 0 with the block's
// segment, or 8 with the largest free block in *largest (allocation faults
// injected count here), or 7 when the chain is damaged.
int DosAllocMem(uint16_t paras, uint16_t owner, uint16_t* seg, uint16_t* largest);
// Frees the block at `seg`: 0, or 9 (not a block).
int DosFreeMem(uint16_t seg);
// Resizes the block at `seg`: 0, 8 with the largest size it could have in
// *largest, 9 when `seg` is not a block.
int DosResizeMem(uint16_t seg, uint16_t paras, uint16_t* largest);
// Frees every block owned by `owner`.
void DosFreeOwnedBy(uint16_t owner);
// Names the block (its MCB name field).
void DosMcbSetName(uint16_t seg, const std::string& name);
// Sets a block's owner.
void DosMcbSetOwner(uint16_t seg, uint16_t owner);
uint16_t DosMcbOwner(uint16_t seg);
// True when the chain keeps invariants 1 and 2; tests call it.
bool DosMcbCheck();
