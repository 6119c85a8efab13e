// The video driver's board memory: a pool of blocks with a small allocator
// and, growing down from the reserved area, the table of handle records.
//
// Pool block (board memory):
//   OFFSET SIZE DESCRIPTION
//   00h     2   in use (0 free, 1 used)
//   02h     2   tag 14E5h
//   04h     4   length in bytes, header included
//   ...         (used) alignment gap, then a dword at data - 4 holding the
//               distance from the header to the data, then the data
// Handle record h at (mem_end - 64) - 10 x (h + 1):
//   00h     2   kind (0 free, 1 screen, 3 port, 99 being created)
//   02h     2   flags (bit 0 shown or recently shown, bit 1 freed)
//   04h     4   board address of the object's block data
//   08h     2   link (screen: its newest port; port: the next port; 0 ends)
//
// Invariants:
//   1. Blocks follow each other from mem_start to table_bottom without gaps.
//   2. tail is the free block that ends at table_bottom, or 0.
//   3. A failed allocation changes neither the pool nor the table.
#pragma once
#include <cstdint>
#include <string>

constexpr uint16_t kVdBlockTag = 0x14E5;
constexpr uint16_t kVdKindFree = 0, kVdKindScreen = 1, kVdKindPort = 3, kVdKindBusy = 99;
constexpr uint16_t kVdFlagShown = 1, kVdFlagFreed = 2;

struct VdRecord {
  uint16_t kind = 0, flags = 0;
  uint32_t addr = 0;
  uint16_t link = 0;
};

// One free block over the whole driver memory, no handles.
void VdPoolInit();
// d data bytes that do not cross a 2 KB boundary within their first c bytes;
// runs the reclaim pass first. False when no block fits.
bool VdPoolAlloc(uint32_t d, uint32_t c, uint32_t* data);
// Gives a block back; 0 or E307h (with its message) for a damaged block.
uint16_t VdPoolFree(uint32_t data);

int VdHandleCount();
uint32_t VdHandleAddr(int h);
bool VdHandleValid(int h);
VdRecord VdHandleGet(int h);
void VdHandlePut(int h, const VdRecord& r);
// A free record (kind 99 from now on), -1 when the table cannot grow.
int VdHandleAlloc();
void VdHandleFree(int h);
// Releases every freed record that is not shown; 0 or the first error.
uint16_t VdReclaim();

// Checks invariants 1 and 2 and that every live record names a used block:
// true, or false with the first fault in *why.
bool VdPoolCheck(std::string* why);
