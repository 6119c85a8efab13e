// The video-driver interface library (Vid): up to four boards found through
// their "VRAM" devices and resident video drivers, a host-side model of
// display ports and screens that becomes the driver's screens and ports
// when a screen is shown, settings through VidSet/VidGet codes, colour
// packing, the ports' colour tables and thin wrappers of the driver's
// parameter, display-processor and colour services.
//
// Objects. A port (VidPort) and a screen (VidScreen) are host records named
// by a VidHandle, a 32-bit reference (board/vid/obj_ref.h); a handle of a
// freed object no longer resolves and is refused like any invalid object.
// What the driver reads or writes through far pointers (screen and port
// descriptors, the status block, the copies of services 10 and 38,
// conversion outputs, parameter results) lives in the program's DOS memory.
//
// Codes of VidSet and VidGet: bits 15-14 the kind of value (01b a 16-bit
// value, 10b 32-bit, 11b a far pointer), bit 8 (100h) a code of a port,
// bit 10 (400h) a VidGet code answered from the driver's status block.
// VidGet writes an int16_t for kind 01b and a uint32_t for 10b and 11b; a
// far pointer travels as a 32-bit value, offset in the low word.
//
// Hooks. The four pointers of driver service 0 (frame callback, reserved,
// enter hook, leave hook) are set with VidSet C201h-C204h; the library
// calls the enter hook before and the leave hook after every walk or change
// of its port list, its shown screen and its board selection.
//
// Every failure is returned as a status word (library 3) and logged through
// the support layer's error log; nothing is printed.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/machine/arena.h"
#include "platform/machine/le.h"
#include "qvf/std_status.h"

using VidHandle = uint32_t;

// The library's status words (the driver's own pass through unchanged).
constexpr StdStatus kVidNoMemory = StdStat(0x8305);      // no library memory
constexpr StdStatus kVidBadValue = StdStat(0x8308);      // bad code, value or board number
constexpr StdStatus kVidBadObject = StdStat(0x830A);     // not a valid port (or screen) object
constexpr StdStatus kVidPortOwned = StdStat(0x830B);     // the port belongs to a screen
constexpr StdStatus kVidShown = StdStat(0x830D);         // the object is shown
constexpr StdStatus kVidNoTable = StdStat(0x830E);       // list node missing; port without a colour table
constexpr StdStatus kVidVersion = StdStat(0xC301);       // version text other than the library's
constexpr const char* kVidVersionText = "2.20.14";
constexpr int kVidMaxBoards = 4;

// VidPort: 28 bytes.
//   OFFSET SIZE DESCRIPTION
//   0      4    tag "PRTS" (words ADAFh, ACABh once freed)
//   4      2    28 while valid, 0 once freed
//   6      2    1
//   8      2    the driver's screen handle
//   10     2    the driver's port handle
//   12     2    set while the driver screen exists
//   14     2    set while the driver port exists
//   16     4    far pointer: the screen descriptor (138 bytes, DOS memory)
//   20     4    far pointer: the port descriptor (22 bytes, DOS memory)
//   24     4    the VidScreen that owns the port (handle), 0 none
struct VidPort {
  char tag[4];
  Le16 size;
  Le16 one;
  Le16 screen_handle;
  Le16 port_handle;
  Le16 has_screen;
  Le16 has_port;
  Le32 screen_desc;
  Le32 port_desc;
  Le32 owner;
};
static_assert(sizeof(VidPort) == 28 && offsetof(VidPort, screen_desc) == 16 && offsetof(VidPort, owner) == 24);

// VidScreen: 16 bytes.
//   OFFSET SIZE DESCRIPTION
//   0      4    tag "NRCS" (words ADB1h, ACBCh once freed)
//   4      2    1
//   6      2    16 while valid, 0 once freed
//   8      2    number of ports (1)
//   10     2    0
//   12     4    the array of port handles (a reference)
struct VidScreen {
  char tag[4];
  Le16 one;
  Le16 valid;
  Le16 ports;
  Le16 zero;
  Le32 array;
};
static_assert(sizeof(VidScreen) == 16 && offsetof(VidScreen, array) == 12);

// Port list node: 12 bytes, "LDIV" (" DIV" once unlinked), the port, the
// next node (references).
struct VidListNode {
  char tag[4];
  Le32 port;
  Le32 next;
};
static_assert(sizeof(VidListNode) == 12);

// Descriptor sizes and the fields the library sets (word offsets in bytes).
constexpr uint16_t kVidScreenDescBytes = 138;  // 42-byte header, 16 colour entries
constexpr uint16_t kVidPortDescBytes = 22;
constexpr uint16_t kVidStatusBytes = 64;

// A far pointer as the 32-bit value of a record field (offset low).
inline uint32_t FarValue(FarPtr p) { return uint32_t(p.seg) << 16 | p.off; }
inline FarPtr FarOfValue(uint32_t v) { return MakeFar(uint16_t(v >> 16), uint16_t(v)); }

// --- Boards ---------------------------------------------------------------

// Initialises once (later calls run only the version check and the free of
// every screen): finds up to four boards, selects board 0, keeps the packed
// black and status word 24, and adopts the screen the driver shows unless
// it is its default screen 0 or port 1. Null: no version check. 0, C301h
// for a version text other than "2.20.14" (the work is still done), E303h
// no "VRAM" device, E302h no board with the driver's signature, or the
// error of VidScrFreeAll.
StdStatus VidBoardInit(const char* version);
// Board n becomes current: its video entry (VidDrvSetEntry) and VRAM entry
// (VramSetEntry). 0, or 8308h for a board not found.
StdStatus VidBoardSelect(int n);
// The current board (-1 before initialisation) and the number found.
int VidBoardCurrent();
int VidBoardCount();
// For every board: select it, the four hooks to null, VidScrFreeAll. The
// first error, or 0.
StdStatus VidResetAll();
// Packed black: Y | V << 8 | U << 16 of RGB 0, 0, 0 (driver service 28).
uint32_t VidBlack();

// --- Ports and screens ------------------------------------------------------

// A new port, reset to the driver's default screen 0 and port 1, at the end
// of the port list. 0 or 8305h (nothing left allocated; *out 0).
StdStatus VidPortCreate(VidHandle* out);
// The default descriptors again (the driver objects released first).
StdStatus VidPortReset(VidHandle port);
// Attribute flags (as VidSet 8105h), width, height, depth and the first
// bitmap address; with attribute bit 2 or 4 also the second address and two
// bitmaps in the port descriptor.
StdStatus VidPortAttach(VidHandle port, uint32_t first, uint32_t second, uint16_t width, uint16_t height,
                        uint16_t depth, uint16_t attr);
// 830Ah invalid, 830Bh while a screen owns it, 830Dh shown, 830Eh its list
// node missing; else 0 with the object, its descriptors and node freed.
StdStatus VidPortFree(VidHandle port);
// A screen of `count` (must be 1) ports; 8308h, 8305h, 830Ah.
StdStatus VidScrCreate(VidHandle* out, int count, const VidHandle* ports);
// The driver screen (service 4) and port (service 8) of the first port.
StdStatus VidScrBuild(VidHandle screen);
// Shows the screen (building it when needed); 0 (null) shows the driver's
// port 1 and forgets the shown screen. Service 9's result (1 or 2), or an
// error.
StdStatus VidScrShow(VidHandle screen);
// 830Dh while shown; else its port loses its owner and the screen is freed.
StdStatus VidScrFree(VidHandle screen);
// Frees every port but the first of the shown screen (their screens
// first), then driver service 1. The first error, or 0.
StdStatus VidScrFreeAll();

// --- Settings -------------------------------------------------------------

StdStatus VidSet(VidHandle port, uint16_t code, uint32_t value);
StdStatus VidGet(VidHandle port, uint16_t code, void* out);

// --- Colours, colour tables, wrappers ---------------------------------------

// Colour value: Y bits 0-7, V 8-15, U 16-23. 0 or 8308h (nothing written).
StdStatus VidColorPack(uint32_t* out, int bits, int kind, uint32_t value);
StdStatus VidColorUnpack(uint16_t low, uint16_t high, int bits, int unused, uint32_t* out);
// Entry `index` (0-15) of the port's colour table. Every argument is
// checked before the driver objects are released: 8308h for an index
// outside 0-15 or a value above FFFFFFh, 830Ah, 830Eh without a 16-entry
// table, 830Dh for a port of the shown screen.
StdStatus VidPortSetClut(VidHandle port, int index, uint32_t value);
StdStatus VidPortGetClut(VidHandle port, int index, uint32_t* out);

// Driver services with their arguments in the library's order; each
// returns the service's status. Components are words of 0-255; results
// are written only on success.
StdStatus VidRgbToYvu(uint16_t* y, uint16_t* v, uint16_t* u, uint16_t r, uint16_t g, uint16_t b);
StdStatus VidYvuToRgb(uint16_t y, uint16_t v, uint16_t u, uint16_t* r, uint16_t* g, uint16_t* b);
StdStatus VidYiqToYvu(uint16_t* y, uint16_t* v, uint16_t* u, uint16_t yy, uint16_t i, uint16_t q);
StdStatus VidYvuToYiq(uint16_t y, uint16_t v, uint16_t u, uint16_t* yy, uint16_t* i, uint16_t* q);
StdStatus VidYvuIn(uint16_t* y, uint16_t* v, uint16_t* u, uint16_t c1, uint16_t c2, uint16_t c3);
StdStatus VidYvuOut(uint16_t c1, uint16_t c2, uint16_t c3, uint16_t* y, uint16_t* v, uint16_t* u);
StdStatus VidParmGet(uint16_t n, uint32_t* out);
StdStatus VidParmSet(uint16_t n, uint16_t low, uint16_t high);
StdStatus VidRoutineGet(uint16_t index, uint16_t words[3]);
StdStatus VidRoutineSet(uint16_t index, const uint16_t words[3]);
StdStatus VidRoutineLoad(uint16_t first, uint32_t board_addr, uint16_t count);
StdStatus VidParmGetIdx(uint16_t index, uint32_t* out);
StdStatus VidParmSetIdx(uint16_t index, uint16_t low, uint16_t high);
StdStatus VidDLRun(uint16_t entry);
StdStatus VidDLHalt();
StdStatus VidDLHaltPulse();

// Forgets the library's state (tests that run several programs' worth).
void VidResetForTest();
