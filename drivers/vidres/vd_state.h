// The resident video driver's data: the 12-byte driver header in front of
// its service entry, the interrupt-sharing header of its board interrupt
// handler, and everything the services and the interrupt share. It lives in
// a DOS memory block that `vidres` allocates and keeps when it stays
// resident; its segment is recorded in the machine record "VIDRES" so that
// the service code linked into any later program finds it (the role the
// code segment plays on the PC).
//
// Resident block (segment S, offsets in bytes):
//   OFFSET SIZE DESCRIPTION
//   000h    12  VidDrvHdr: IRQ vector, previous INT B handler (off, seg),
//               service entry (off, seg), signature ABCDh
//   00Ch     8  service entry thunk (INT B points here)
//   014h     2  2BDBh, the mark of this driver in front of its IRQ handler
//   016h     8  sharing board interrupt handler thunk
//   01Eh    16  interrupt-sharing fields: previous handler, "KB", flags (80h
//               first in chain), reserved
//   02Eh     8  plain board interrupt handler thunk
//   040h     -  VdState
//
// Definitions:
//   driver memory  [mem_start, mem_end) of board memory, from the VRAM
//                  driver; the last 64 bytes are reserved, the handle table
//                  grows down from mem_end - 64, the pool lies below it.
//   shown          the port and screen the display processor shows (-1: none)
//
// Invariants:
//   1. The interrupt handler writes only the counters, the error flags, the
//      pending pointer, the pending mode, the countdowns and the current mode
//      word; services change those with interrupts disabled.
//   2. Hooks and the frame callback are far pointers of the program that set
//      them; one that is no longer callable (its program ended) is cleared
//      instead of being called.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/machine/arena.h"
#include "platform/machine/le.h"

constexpr uint16_t kVdSignature = 0xABCD;
constexpr uint16_t kVdIrqMark = 0x2BDB;
constexpr uint16_t kVdRunValue = 0x803C;
constexpr int kVdSlots = 20;
constexpr int kVdPendingPairs = 12;
constexpr uint32_t kVdReserved = 64;
constexpr uint32_t kVdStaging = 2048;

// Status words of the driver.
constexpr uint16_t kVdNoRoom = 0x8306;
constexpr uint16_t kVdBadArg = 0x8308;
constexpr uint16_t kVdNotAllowed = 0x8309;
constexpr uint16_t kVdUnsupported = 0x830E;
constexpr uint16_t kVdNoMode = 0x8310;
constexpr uint16_t kVdCorrupt = 0xE307;

inline bool VdFailed(uint16_t st) { return (st & 0x8000) != 0; }

struct VidDrvHdr {
  Le16 irq_vector;  // 00h
  Le16 prev_off;    // 02h  previous INT B handler
  Le16 prev_seg;
  Le16 entry_off;  // 06h  the service entry
  Le16 entry_seg;
  Le16 signature;  // 0Ah  ABCDh
};
static_assert(sizeof(VidDrvHdr) == 12);

struct VdShareHdr {
  Le16 prev_off, prev_seg;  // previous handler of the board's vector
  char sig[2];              // "KB"
  uint8_t flags;            // 80h: first in the chain
  uint8_t reserved[9];
};
static_assert(sizeof(VdShareHdr) == 16);

struct VdSlot {
  Le32 record;     // board address of the handle record, 0 = empty
  Le16 countdown;  // frames left
};
static_assert(sizeof(VdSlot) == 6);

struct VdState {
  // Board and VRAM driver.
  Le16 board;     // board number the VRAM driver reports
  Le16 base_int;  // B
  Le16 info_off, info_seg;
  Le16 window_seg;  // window + 8 KB: direct register access
  Le16 page_port;   // base port + 2
  Le16 control_port;
  Le16 irq_vector;  // 70h + line
  Le16 variant;
  Le16 dos_busy_off, dos_busy_seg;
  // Options.
  Le16 monitor_kind;  // 1 video monitor, 2 VGA
  Le16 yc, pal, single;
  Le16 option_flags;  // bit 0: feature-connector keying allowed
  Le16 key_index;
  Le16 cmd_monitor_kind, cmd_single, cmd_yc, cmd_pal;
  // Driver memory.
  Le32 mem_size, mem_start, mem_end;
  Le32 table_bottom;  // lowest handle record
  Le32 tail;          // the free block ending at table_bottom, 0 = none
  // Modes.
  Le16 mode_word, pending_mode, pending_mode_set;
  Le16 display_mode, key_mode;
  Le16 frame_mask, run_value, last_start, hbase;
  Le16 mode_change, mode_change_error;
  // Interrupt-time counters and flags.
  Le16 frame_count, second_count, other_count;
  Le16 dp_error;
  Le16 pending_off, pending_seg;  // far pointer to pending, null = none
  Le16 pending[2 * kVdPendingPairs];
  VdSlot slots[kVdSlots];
  Le16s shown_port, shown_screen;
  // Hooks of service 0: frame callback, reserved, enter, leave.
  Le16 hook[8];
  Le32 hook_gen[4];                 // generation word of each hook's thunk
  Le16 orig_irq_off, orig_irq_seg;  // the board vector before this driver
  Le16 call_frame[8];               // argument words of a hook call
  Le16 save_depth;
  Le16 save_area[4][4];         // VRAM mapping save areas, nested
  uint8_t staging[kVdStaging];  // routine entries of service 32
  char msg[256];                // a text for DOS function 09h
};

constexpr uint16_t kVdHdrOffset = 0x00;
constexpr uint16_t kVdEntryOffset = 0x0C;
constexpr uint16_t kVdMarkOffset = 0x14;
constexpr uint16_t kVdShareIrqOffset = 0x16;
constexpr uint16_t kVdShareHdrOffset = 0x1E;
constexpr uint16_t kVdPlainIrqOffset = 0x2E;
constexpr uint16_t kVdStateOffset = 0x40;
constexpr uint32_t kVdResidentBytes = kVdStateOffset + sizeof(VdState);

// The resident block's segment (0 when the driver is not installed).
uint16_t VdSegment();
void VdSetSegment(uint16_t seg);
// The driver's state; faults when the driver is not installed.
VdState* Vd();
inline uint32_t VdLinear(uint16_t off) { return uint32_t(VdSegment()) * 16 + off; }
// Far pointer to a field of the state (`p` points into Vd()).
FarPtr VdFar(const void* p);

// Hooks of service 0 (0 frame callback, 1 reserved, 2 enter, 3 leave).
// A hook is kept with the generation its thunk record had when it was set:
// VdHook gives it only while that same thunk is callable in this program
// (null in a child that a caller spawned, so it works again when the caller
// resumes), and forgets it for good once the record belongs to a later
// program image.
void VdSetHook(int slot, FarPtr p);
FarPtr VdHook(int slot);

// Prints `text` through DOS function 09h (the "$" is added and removed).
void VdPrint(const char* text);
