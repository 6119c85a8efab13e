// Board assets that must be in board memory before a play: the routine
// entries of our microcode (signature records), the board fonts and the
// monitor pointer shape. The shared-state preparer and the tests load them.
#pragma once
#include <cstdint>

#include "platform/board/dp.h"

// What the loaders below write board memory with: the board's bus by
// default; a preparer that runs as a program passes its own (the VRAM
// driver's block transfer). Null puts the default back.
using BoardAssetWriter = bool (*)(int n, uint32_t addr, const void* src, uint32_t len);
void BoardSetAssetWriter(BoardAssetWriter writer);

// The header offset of the routine pair (low word at off, high at off + 2)
// that names each function in the system header, and the function.
struct BoardRoutinePair {
  uint16_t header_offset;
  DpFunction function;
};
extern const BoardRoutinePair kBoardRoutinePairs[];
extern const int kBoardRoutinePairCount;

// Writes the signature record of every function of our microcode at `base`
// (8 bytes apart, in DpFunction order from 1); the board address of
// function f is BoardRoutineAddress(base, f).
constexpr uint32_t kBoardRoutineBase = 0x1F7000;  // default place: below the suggested list area
constexpr uint16_t kBoardFunctionCount = 32;
bool BoardLoadRoutines(int n, uint32_t base = kBoardRoutineBase);
constexpr uint32_t BoardRoutineAddress(uint32_t base, uint16_t f) { return base + uint32_t(f) * kDpSignatureBytes; }
// Fills a system header image's routine pairs (at the offsets above) with
// the addresses of the functions loaded at `base`.
void BoardFillRoutinePairs(uint8_t* header, uint32_t base = kBoardRoutineBase);

// Copies a font file image (the kit's font format) to board memory.
bool BoardLoadFont(int n, uint32_t addr, const uint8_t* font, uint32_t length);
// The built-in font at `addr`; its cell height through `height`.
bool BoardLoadBuiltinFont(int n, uint32_t addr, uint16_t* height);

// System header fields of the fonts: slot i's board address at 136h + 4i
// (low word first) and its cell height at 14Eh + 2i, six slots.
constexpr uint16_t kBoardFontSlotAt = 0x136, kBoardFontHeightAt = 0x14E;
constexpr int kBoardFontSlots = 6;
constexpr uint32_t kBoardFontBase = 0x1F4000;  // default place of the built-in font (below the routines)

// Everything of ours a play needs in board memory: the routine records at
// kBoardRoutineBase, the built-in font at kBoardFontBase in every font
// slot, and the pointer shape; `header` (a system header image) gets the
// routine pairs and the font slots. False when board memory is too small.
bool BoardLoadPlayAssets(int n, uint8_t* header);

// The monitor pointer shape (16 x 16, pitch 512) at 0F5000h: an arrow in
// luma 235 outlined with 16, the rest 128 (transparent to the keyed copy).
constexpr uint32_t kBoardPointerShape = 0x0F5000;
bool BoardLoadPointer(int n);
