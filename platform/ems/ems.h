// Expanded memory: the typed procedures behind INT 67h, as every program of
// the machine reaches them (the register adapter is ems_int67.cpp).
//
// Handles are machine-wide: they live in ems.bin of the machine directory,
// outlive the program that allocated them (exec and spawn keep them, as on
// DOS) and keep their numbers, so programs may store a handle and use it
// later. Handle 0 is the system handle: always open, no pages.
//
// The page frame is four 16 KB physical pages at E000h. Mapping a page makes
// the frame range alias the page in ems.bin, so a pointer into the frame sees
// whatever is mapped there now; the mapping registers are machine state and
// are put back when a program attaches and after a spawned child returns.
//
// Every procedure returns an EMS status byte (kEmsOk or one of the errors
// below); with no driver installed every procedure returns kEmsSoftwareError.
#pragma once
#include <cstdint>

#include "platform/machine/le.h"

// Status bytes (AH after INT 67h).
constexpr uint8_t kEmsOk = 0x00;
constexpr uint8_t kEmsSoftwareError = 0x80;  // no driver, or ems.bin unusable
constexpr uint8_t kEmsBadHandle = 0x83;
constexpr uint8_t kEmsBadFunction = 0x84;
constexpr uint8_t kEmsNoHandles = 0x85;
constexpr uint8_t kEmsMoreThanTotal = 0x87;  // more pages than the machine has
constexpr uint8_t kEmsMoreThanFree = 0x88;   // more pages than are free
constexpr uint8_t kEmsZeroPages = 0x89;
constexpr uint8_t kEmsBadLogicalPage = 0x8A;
constexpr uint8_t kEmsBadPhysicalPage = 0x8B;
constexpr uint8_t kEmsBadSubfunction = 0x8F;
constexpr uint8_t kEmsNameNotFound = 0xA0;
constexpr uint8_t kEmsNameExists = 0xA1;  // also: searched for the empty name

constexpr uint32_t kEmsPageSize = 16384;
constexpr uint16_t kEmsFrameSegment = 0xE000;
constexpr int kEmsPhysicalPages = 4;
constexpr uint16_t kEmsMaxHandles = 255;  // handle numbers 0-254
constexpr uint16_t kEmsMaxPages = 16384;  // largest [ems] pages
constexpr uint16_t kEmsDefaultPages = 2048;
constexpr uint16_t kEmsNoPage = 0xFFFF;  // logical page that unmaps
constexpr uint8_t kEmsVersion = 0x40;    // 4.0, BCD
constexpr int kEmsNameSize = 8;          // no terminator

// Extended memory reserved for physically addressed handles (EmsSetPhysical).
constexpr uint32_t kEmsPhysicalBase = 0x800000;
constexpr uint32_t kEmsPhysicalEnd = 0xFE0000;

// One row of the handle-pages table (function 4Dh), as stored in the arena.
struct EmsHandlePagesRow {
  Le16 handle;
  Le16 pages;
};
static_assert(sizeof(EmsHandlePagesRow) == 4);

// Registers the INT 67h handler, the driver's boot step and the device model.
void EmsRegister();

// True when the machine has an EMS driver and this program is attached to it.
bool EmsPresent();

// Total pages of the machine and pages not allocated to any handle.
uint8_t EmsPageCounts(uint16_t* total, uint16_t* free);
// A new handle with `pages` zero-filled pages, the lowest free number.
uint8_t EmsAllocate(uint16_t pages, uint16_t* handle);
// Frees the handle's pages and its name; a frame page showing one of them is
// unmapped. Handle 0 stays open.
uint8_t EmsFree(uint16_t handle);
// Shows logical page `logical` of `handle` in physical page `physical` (0-3);
// kEmsNoPage unmaps the physical page (the handle must still be valid).
uint8_t EmsMapPage(uint16_t handle, uint16_t logical, uint8_t physical);
// How many times this process has called EmsMapPage (INT 67h 44h goes
// through it), whatever the result: tests count the maps a walk costs.
uint32_t EmsMapCalls();
// Open handles, the system handle included.
uint16_t EmsOpenHandles();
uint8_t EmsHandlePages(uint16_t handle, uint16_t* pages);
// Fills `rows` (room for kEmsMaxHandles) with every open handle in number
// order and returns how many.
uint16_t EmsAllHandlePages(EmsHandlePagesRow* rows);
uint8_t EmsGetName(uint16_t handle, char name[kEmsNameSize]);
// An all-zero name clears the handle's name; another handle's name is
// kEmsNameExists.
uint8_t EmsSetName(uint16_t handle, const char name[kEmsNameSize]);
// kEmsNameNotFound, kEmsNameExists for the all-zero name, or kEmsOk.
uint8_t EmsSearchName(const char name[kEmsNameSize], uint16_t* handle);

// Makes `handle` physically addressed: its pages appear, in order, also at a
// fixed linear address in extended memory (aliasing the same bytes as the
// frame), until the handle is freed. Calling it again returns the same
// address. kEmsMoreThanFree when the extended-memory window has no room.
uint8_t EmsSetPhysical(uint16_t handle, uint32_t* linear);
// The linear address of a physically addressed handle, 0 otherwise.
uint32_t EmsPhysicalAddress(uint16_t handle);

// The segment of the driver's block (device header at offset 0), 0 when the
// machine has no EMS driver.
uint16_t EmsDriverSegment();

// Checks the invariants of ems.bin and of the mapping registers; "" when
// they hold, else a description of the first one broken.
const char* EmsCheck();
