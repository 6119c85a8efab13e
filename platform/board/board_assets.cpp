// Loading the board assets (board_assets.h).
#include "platform/board/board_assets.h"

#include <cstring>

#include "platform/board/board.h"
#include "platform/gfx/gfx_font.h"
#include "platform/machine/le.h"

// Puts the microcode signature records, a font and the pointer shape into board memory, and
// records their addresses in a system header image. Each board write goes through one replaceable
// writer, so the same loaders serve the direct bus and a program's own transfer. Writing records
// and filling the header are separate steps that agree only if given the same base. The full load
// runs the board writes first and fills the header once they have succeeded.
const BoardRoutinePair kBoardRoutinePairs[] = {
    {0x166, kDpIdle},        {0x16A, kDpDtoV16},
    {0x16E, kDpJump},        {0x172, kDpParm},
    {0x17E, kDpFill},        {0x182, kDpText},
    {0x186, kDpCopy},        {0x18A, kDpScaledCopy},
    {0x18E, kDpMix},         {0x192, kDpMaskCopy},
    {0x196, kDpShape},       {0x19A, kDpOverlay},
    {0x1AE, kDpDecodeIntra}, {0x1B2, kDpDecodePredicted},
    {0x1C2, kDpDecodeKind5}, {0x1C6, kDpEncode0},
    {0x1CA, kDpEncode1},     {0x1CE, kDpCopyPlanes},
};
// Counted here because the header declares the array without a size, so other files cannot apply
// sizeof to it.
const int kBoardRoutinePairCount = int(sizeof kBoardRoutinePairs / sizeof kBoardRoutinePairs[0]);

namespace {
// Shared by all boards; a replacement stays in force until the next set call.
BoardAssetWriter g_writer = BoardWriteBlock;
}  // namespace

void BoardSetAssetWriter(BoardAssetWriter writer) { g_writer = writer ? writer : BoardWriteBlock; }

bool BoardLoadRoutines(int n, uint32_t base) {
  // Numbering starts at 1, so the first record lies at base + 8 (1F7008h by default) and the slot
  // at base stays unwritten.
  for (uint16_t f = 1; f < kBoardFunctionCount; ++f) {
    uint8_t sig[kDpSignatureBytes];
    DpSignature(f, sig);
    if (!g_writer(n, BoardRoutineAddress(base, f), sig, sizeof sig)) return false;
  }
  return true;
}

void BoardFillRoutinePairs(uint8_t* header, uint32_t base) {
  for (int i = 0; i < kBoardRoutinePairCount; ++i) {
    uint32_t addr = BoardRoutineAddress(base, kBoardRoutinePairs[i].function);
    // Low word first: 1F7008h is stored as 7008h, then 001Fh.
    Put16(header + kBoardRoutinePairs[i].header_offset, uint16_t(addr));
    Put16(header + kBoardRoutinePairs[i].header_offset + 2, uint16_t(addr >> 16));
  }
}

bool BoardLoadFont(int n, uint32_t addr, const uint8_t* font, uint32_t length) {
  // Checked before writing, so a rejected font leaves board memory unchanged.
  if (GfxFontCheck(font, length) != kGfxFontOk) return false;
  return g_writer(n, addr, font, length);
}

bool BoardLoadBuiltinFont(int n, uint32_t addr, uint16_t* height) {
  if (!BoardLoadFont(n, addr, kGfxBuiltinFont, kGfxBuiltinFontSize)) return false;
  if (height) *height = uint16_t(GfxFontCellHeight(kGfxBuiltinFont));
  return true;
}

bool BoardLoadPointer(int n) {
  static const char* const kArrow[16] = {
      "X               ", "XX              ", "X#X             ", "X##X            ",
      "X###X           ", "X####X          ", "X#####X         ", "X######X        ",
      "X#######X       ", "X####XXXX       ", "X#X##X          ", "XX X##X         ",
      "X  X##X         ", "    X##X        ", "    X##X        ", "     XX         ",
  };
  for (int y = 0; y < 16; ++y) {
    uint8_t row[16];
    for (int x = 0; x < 16; ++x) row[x] = kArrow[y][x] == 'X' ? 16 : kArrow[y][x] == '#' ? 235 : 128;
    // Only 16 bytes of each 512-byte row change; row 15 lands at 0F6E00h.
    if (!g_writer(n, kBoardPointerShape + uint32_t(y) * 512, row, sizeof row)) return false;
  }
  return true;
}

bool BoardLoadPlayAssets(int n, uint8_t* header) {
  uint16_t height = 0;
  // A failure returns with the header untouched, though earlier board writes remain.
  if (!BoardLoadRoutines(n) || !BoardLoadBuiltinFont(n, kBoardFontBase, &height) || !BoardLoadPointer(n)) return false;
  BoardFillRoutinePairs(header);
  for (int i = 0; i < kBoardFontSlots; ++i) {
    Put32(header + kBoardFontSlotAt + 4 * i, kBoardFontBase);
    Put16(header + kBoardFontHeightAt + 2 * i, height);
  }
  return true;
}
