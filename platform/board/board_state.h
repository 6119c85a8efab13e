// The board's machine record and register file, shared by the board's
// modules (not by programs).
//
// Definitions:
//   record     BoardRecOf(n): what outlives one program (configuration as
//              booted, allocation floor, window slots, transfer channels,
//              field clock, audio FIFO), a named machine-state record.
//   reg file   "board<n>.reg": the true register pages, the routine and
//              indexed-parameter tables, then the shadow pages that window
//              slots show, then a zero page (layout below).
//
// Invariants:
//   1. A register's value is what the reg file's true page holds, or for a
//      computed register what a bus read gives; a shadow page shows those
//      values after every refresh (a slot mapped, a register accessed
//      through the bus, a HostYield) but for words written through a window
//      since; a display field writes its status words into both.
//   2. DRAM holds exactly record.dram_size bytes; alloc_floor <= dram_size
//      and [alloc_floor, dram_size) is allocated.
#pragma once
#include <cstdint>

#include "platform/board/board.h"
#include "platform/machine/le.h"

struct BoardChannelRec {
  Le32 addr;       // next board byte address of the data register
  uint8_t active;  // started by the high-byte control word
  uint8_t pad[3];
};
static_assert(sizeof(BoardChannelRec) == 8);

struct BoardRec {
  Le16 present;
  Le16 base_int;
  Le16 port;
  Le16 irq;
  Le16 fps;
  Le16 single_monitor;
  Le16 display_block;
  Le16 driver_segment;
  Le32 dram_size;
  Le32 alloc_floor;
  Le16 slot[kBoardSlots];  // page shown by each slot (board address >> 13)
  Le16 control;            // board control port
  Le16 audio_reply;
  Le16 audio_status;
  Le16 fifo_words;                    // command words taken since boot
  Le32 field_base_lo, field_base_hi;  // machine time of field 0
  Le32 fields;                        // fields raised since boot
  Le32 ready_at_lo, ready_at_hi;      // display block ready again at (0: ready)
  BoardChannelRec chan[4];
  Le16 start_word;  // last start word written to parameter 128
  Le16 boot_bytes;  // audio boot bytes taken since boot
  uint8_t reserved[28];
};

// Reg file layout (byte offsets).
constexpr uint32_t kRegTrue = 0x00000;      // four true pages: F8, FA, FC, FE
constexpr uint32_t kRegRoutines = 0x08000;  // kRoutineEntries x 3 words
constexpr uint32_t kRegIndexed = 0x0C000;   // kIndexedParams words
constexpr uint32_t kRegShadow = 0x0E000;    // four shadow pages
constexpr uint32_t kRegZero = 0x16000;      // reserved (a page of zeros once)
constexpr uint32_t kRegFileSize = 0x18000;
static_assert(kRegRoutines + kRoutineEntries * 6 <= kRegIndexed);
static_assert(kRegIndexed + kIndexedParams * 2 <= kRegShadow);

BoardRec* BoardRecOf(int n);
// The process's view of board n's files (opened at attach).
int BoardDramFd(int n);
int BoardRegFd(int n);
uint8_t* BoardRegFile(int n);  // host mapping of the reg file
uint8_t* BoardDram(int n);     // host mapping of the DRAM

// Register page index (0-3) of a page number (board address >> 13), or -1.
int BoardRegisterPageIndex(uint32_t page);
// Copies true page i to its shadow, with the words computed on a read.
void BoardRefreshShadow(int n, int i);
void BoardRefreshAllShadows(int n);
// Writes the words computed on a read (audio reply and status, the display
// line, the indexed parameter) into the shadows of the control and parameter
// pages, without a read's side effects.
void BoardShadowComputed(int n);

// Opens and maps the board files (creating them at boot); false when board
// n is absent.
bool BoardFilesOpen(int n, bool create);
void BoardFilesClose(int n);
// Shows every slot again from the record (attach).
void BoardWindowsApply(int n);
// Field clock (board_fields.cpp).
void BoardFieldsStart(int n);
void BoardFieldsStop(int n);
// Port ranges (board_ports.cpp).
void BoardPortsAttach(int n);
void BoardPortsDetach(int n);
// An interrupt of the board (a display field, the display processor's
// error or vint): the board status word takes the new value and the causes
// (bits 12-15) are latched in parameter 128 until a read of it takes them.
void BoardSetStatus(int n, uint16_t status, uint16_t causes);
// Registers as at power-on: zero, the display register block ready.
void BoardRegistersReset(int n);
// The display register block's ready bit becomes set again.
void BoardDisplayReadyEvent(int n);
