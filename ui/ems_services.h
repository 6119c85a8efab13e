// The toolkit's expanded-memory calls (INT 67h, keeping the status byte of
// the last call) and the editor's three EMS handles with their banks.
//
// Handles are signed 16-bit here, -1 meaning none; the platform's typed
// procedures of the same names (platform/ems/ems.h) take unsigned handles.
#pragma once
#include <cstdint>

#include "platform/machine/arena.h"

int16_t EmsDetect();
uint8_t EmsStatus();
uint16_t EmsLastStatus();
uint8_t EmsVersion();
uint16_t EmsPageFrame();
FarPtr EmsPagePtr(int physical);
uint16_t EmsTotalPages();
uint16_t EmsFreePages();
int16_t EmsAlloc(uint16_t pages);
uint8_t EmsFree(int16_t handle);
uint8_t EmsMap(int16_t handle, int physical, uint16_t logical);
int16_t EmsHandleCount();
uint16_t EmsHandlePages(int16_t handle);
// Function 5401h: the handle that carries the 8-character name (no
// terminator), or -1 when none does (or no DOS memory holds the name).
int16_t EmsFindNamed(const char name[8]);

// The editor's banks.
constexpr uint16_t kEmsMainPages = 18, kEmsMixPages = 12, kEmsCachePages = 4;
struct EmsBankLayout {
  int16_t main = -1, mix = -1, cache = -1;
  uint16_t frame = 0, total = 0, free = 0;
  FarPtr events{}, page0{};  // physical page 0; null until the banks exist
};
const EmsBankLayout& EmsBanks();
// Allocates the three handles and maps the event bank. Without a driver,
// or when a handle cannot be had (what it took is given back), it beeps and
// ends the program through MnFatal with "EMS Memory Error:" and the reason:
// the editor never runs with banks that are not there.
void EmsInitEditor();
// Frees the three handles (before another program is started).
void EmsFreeEditor();
// Makes `handle` the work handle whose pages 0-17 the banks map (the shell
// keeps its label array in pages 4-7 of its own handle); -1 for none. The
// caller keeps ownership: EmsFreeEditor frees only what EmsInitEditor took.
void EmsUseWorkHandle(int16_t handle);
// Each maps nothing when its handle was never allocated.
void EmsMapEventBank();
void EmsMapImageBank();
void EmsMapLabelBank();
void EmsMapSpareBank();
void EmsMapCatalogBank();
void EmsMapMixPages(int track);
void EmsMapCachePage(int slot);
