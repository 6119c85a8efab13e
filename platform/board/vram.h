// The board's VRAM driver: the DOS character device "VRAM" whose header
// word at 12h holds the board's base interrupt B, and the driver's services
// on software interrupt B+1 (the register adapter is vram_int.cpp).
//
// Driver block of board n (a block of the boot-time driver area named
// "VRAM<n>"):
//   OFFSET SIZE DESCRIPTION
//   00h    18   device header: next (DOS links it), attribute 8000h,
//               strategy 20h, interrupt 28h, name "VRAM" and four NULs
//   12h    2    B, the base interrupt
//   14h    2    board number
//   18h    8    INT B+1 thunk (handler 0610h + n; the vector points here)
//   20h    8    strategy entry thunk (0620h + n)
//   28h    8    interrupt entry thunk (0628h + n)
//   30h    4    far pointer to the last device request
//   40h    48   VramInfoBlock (function 8 returns its address)
//
// Functions (AH; carry and AX = an 8Bxxh status on failure, AX = 0 on success):
//   00h  DX:BX board address -> DX:BX far pointer in window 0
//   01h  the same in window 1 (board 0 only; 8B06h for a window the board
//        lacks: board 1 has window 0 alone, boards 2-3 neither)
//   02h  DX:BX far pointer to an 8-byte area <- the mapping state
//   03h  DX:BX the same area -> the mapping state (areas nest freely)
//   06h  AL = 0: block transfer (two register forms, see VramTransfer)
//   07h  reset hook before the video driver's hardware set-up
//   08h  DX:BX <- far pointer to the VramInfoBlock
//   0Bh  AL = 05h: allocate CX (low) + SI (high) bytes -> DX:BX board address
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/machine/arena.h"
#include "platform/machine/cpu.h"
#include "platform/machine/le.h"

// Driver statuses (library 11, board-memory access).
constexpr uint16_t kVramOk = 0;
constexpr uint16_t kVramBadFunction = 0x8B01;
constexpr uint16_t kVramBadAddress = 0x8B02;  // not DRAM nor a register page, or a range leaving DRAM
constexpr uint16_t kVramNoMemory = 0x8B03;
constexpr uint16_t kVramBadSaveArea = 0x8B04;  // not written by function 2
constexpr uint16_t kVramBadBuffer = 0x8B05;    // host range outside the address space
constexpr uint16_t kVramNoWindow = 0x8B06;     // the board has no such host window
constexpr uint16_t kVramBadArgument = 0x8B08;  // zero-byte allocation, no board

constexpr ThunkId kThunkVramInt = 0x0610;        // + board
constexpr ThunkId kThunkVramStrategy = 0x0620;   // + board
constexpr ThunkId kThunkVramInterrupt = 0x0628;  // + board

constexpr uint16_t kVramIntOffset = 0x18;
constexpr uint16_t kVramInfoOffset = 0x40;
constexpr uint16_t kVramWindowReach = 16384;       // bytes reachable from a returned pointer
constexpr uint16_t kVramTransferToBoard = 0x8000;  // SI bit of function 6

// The board information block. Both interrupt-line bytes hold the board's
// IRQ number (10 or 11): read as "low 3 bits counted from IRQ 8" or as
// "vector 70h + line - 8" they name the same line.
struct VramInfoBlock {
  Le16 size;                 // 00h  30h
  Le16 board;                // 02h
  Le16 base_int;             // 04h  B
  Le16 port;                 // 06h  base I/O port (page register of slot 0)
  Le16 irq_port;             // 08h  port whose bit 0 tells IRQ 11
  uint8_t irq;               // 0Ah  board interrupt line
  uint8_t field_rate;        // 0Bh  60 or 50
  uint8_t irq2;              // 0Ch  the same line (audio processor's reading)
  uint8_t variant;           // 0Dh  2: control port at base + 33h
  Le16 window_seg;           // 0Eh  window 0 segment (0: none)
  Le16 window2_seg;          // 10h  window 1 segment (0: none)
  Le16 page;                 // 12h  page shown at window + 8 KB, in 8 KB units
                             //      (written to the page register shifted left by 5)
  Le16 single_monitor;       // 14h
  Le16 display_block;        // 16h  1: display register block at FC0000h
  Le32 total;                // 18h  board memory in bytes
  Le32 available;            // 1Ch  not yet allocated
  Le16 fps;                  // 20h  30 or 25
  Le16 control_port;         // 22h
  Le16 window_size;          // 24h  16384
  Le16 port1, port2, port4;  // 26h transfer ports
  Le16 reserved[2];
};
static_assert(sizeof(VramInfoBlock) == 0x30);
static_assert(offsetof(VramInfoBlock, irq) == 10 && offsetof(VramInfoBlock, irq2) == 12);
static_assert(offsetof(VramInfoBlock, window_seg) == 14 && offsetof(VramInfoBlock, page) == 18);
static_assert(offsetof(VramInfoBlock, total) == 24 && offsetof(VramInfoBlock, window_size) == 36);

// The typed services (n = board number).
uint16_t VramMapWindow(int n, int window, uint32_t addr, FarPtr* out);
uint16_t VramSaveMapping(int n, FarPtr area);
uint16_t VramRestoreMapping(int n, FarPtr area);
// Moves `count` bytes between host memory at `host` and board DRAM.
uint16_t VramTransfer(int n, FarPtr host, uint32_t board, uint32_t count, bool to_board);
uint16_t VramResetHook(int n);
FarPtr VramInfo(int n);
uint16_t VramAllocate(int n, uint32_t bytes, uint32_t* addr);

// The INT B+1 register adapter of board n.
void VramInt(int n, Regs& r);
// Writes board n's driver block, its vector and its device header (boot).
void VramInstall(int n);
// Brings the information block up to date.
void VramInfoRefresh(int n);
// Registers the driver's persistent handlers for every board.
void VramRegisterHandlers();
