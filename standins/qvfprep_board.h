// The board assets the preparer puts in board memory and names in the
// system header, all written through the VRAM driver's block transfer
// (function 6):
//
//   routine records, fonts, pointer   BoardLoadPlayAssets: signature records
//       at 1F7000h, the built-in font at 1F4000h in the six font slots
//       (136h/14Eh), the pointer shape at 0F5000h, the routine pairs
//       166h-1D0h
//   routine-entry array (service 20h)  at 1F7400h: one 6-byte entry a
//       function of our microcode (the record's address, high word then
//       low word, then the function number); 124h/126h its address, 12Ah
//       the first entry (0), 128h the count, 12Ch the run entry (vinterp's)
//   layout backgrounds   five luma strips of 512 x 120 from 100000h, F000h
//       apart, and five chroma strips of 256 x 31 from 14B000h, 1F00h
//       apart: grey bands with the titles of the layouts
//   play indicators      images 0 shuttle, 1 pause, 2 play, each 8192
//       bytes apart (their chroma 1024 apart): 65 x 5 at 0E9000h (chroma
//       0F7400h), 130 x 12 at 0EF000h (chroma 0F8000h), whose rows 6-7 are
//       the 128 x 2 indicator at 0EFC00h
//   list area (12Eh-134h)  32 KB inside one 64 KB bank: 1F8000h-1FFFFFh
//       when the board's available memory reaches past it, else the
//       highest such area below that memory, clear of the fixed areas
#pragma once
#include <cstdint>
#include <string>

#include "play/sys_header.h"

constexpr uint32_t kPrepEntryArray = 0x1F7400;
constexpr uint32_t kPrepListArea = 0x1F8000, kPrepListBytes = 0x8000;
constexpr uint32_t kPrepLayoutLuma = 0x100000, kPrepLayoutLumaStep = 0xF000;
constexpr uint32_t kPrepLayoutChroma = 0x14B000, kPrepLayoutChromaStep = 0x1F00;
constexpr int kPrepLayouts = 5;
constexpr uint32_t kPrepAssetsBelow = 0x1F8000;  // the assets of ours end here

// The list area's start for a board whose available memory (information
// block +28) ends at `available`, or 0 when there is none.
uint32_t PrepListArea(uint32_t available);

// Loads every asset into board 0 and fills the header's fields for them:
// "" or why they could not be loaded (the header's fields stay 0 then).
std::string PrepLoadBoardAssets(SysHeader* h);
