// The board assets of the preparer (see qvfprep_board.h).
#include "standins/qvfprep_board.h"

#include <cstring>
#include <string>
#include <vector>

#include "board/znv_board.h"
#include "platform/board/board_assets.h"
#include "platform/board/dp.h"
#include "platform/dos/dos_memory.h"
#include "platform/dos/dos_process.h"
#include "platform/gfx/gfx_font.h"
#include "platform/machine/arena.h"
#include "platform/machine/le.h"

namespace {

constexpr uint32_t kPiece = 16384;
constexpr uint16_t kPitch = 512, kChromaPitch = 256;
constexpr uint8_t kBand = 80, kActive = 128, kInk = 235, kScale = 180, kMark = 60, kNeutral = 128;

// Areas of board memory other parts of the system use at fixed addresses:
// the audio block and display buffers up to the indicator images and the
// pointer, the layout images, the decoders' and the renderer's work areas
// and still slots, and our fonts, routine records and entry array.
struct Area {
  uint32_t start, end;  // end exclusive
};
constexpr Area kFixed[] = {
    {0x000000, 0x100000},
    {kPrepLayoutLuma, kPrepLayoutChroma + kPrepLayouts * kPrepLayoutChromaStep},
    {0x158000, 0x1DF000},
    {kBoardFontBase, kPrepAssetsBelow},
};

uint16_t g_block = 0;  // a DOS block the transfers go through

// VRAM function 6, host to board, through the DOS block.
bool Write(int /*n*/, uint32_t addr, const void* src, uint32_t len) {
  if (!g_block) {
    uint16_t largest = 0;
    if (DosAllocMem(uint16_t(kPiece / 16), DosCurrentPsp(), &g_block, &largest) != 0) return false;
  }
  const uint8_t* p = static_cast<const uint8_t*>(src);
  for (uint32_t done = 0; done < len;) {
    uint32_t k = len - done < kPiece ? len - done : kPiece;
    ArenaWrite(uint32_t(g_block) * 16, p + done, k);
    uint32_t a = addr + done;
    if (VramIntXfer(0, g_block, uint16_t(a), uint16_t(a >> 16), uint16_t(k), 0x8000) != 0) return false;
    done += k;
  }
  return true;
}

// A picture of w x h bytes with its pitch, drawn in host memory.
struct Image {
  int w, h;
  std::vector<uint8_t> px;
  Image(int width, int height, uint8_t fill) : w(width), h(height), px(size_t(width) * height, fill) {}
  void Put(int x, int y, uint8_t v) {
    if (x >= 0 && x < w && y >= 0 && y < h) px[size_t(y) * w + x] = v;
  }
  void Box(int x, int y, int bw, int bh, uint8_t v) {
    for (int j = y; j < y + bh; ++j)
      for (int i = x; i < x + bw; ++i) Put(i, j, v);
  }
  // Row by row at `pitch` from `addr`.
  bool Store(uint32_t addr, uint32_t pitch) const {
    if (uint32_t(w) == pitch) return Write(0, addr, px.data(), uint32_t(px.size()));
    for (int y = 0; y < h; ++y)
      if (!Write(0, addr + uint32_t(y) * pitch, &px[size_t(y) * w], uint32_t(w))) return false;
    return true;
  }
};

// Text in the built-in font (the board font of every slot), `scale` times.
void Text(Image* im, int x, int y, int scale, const std::string& s) {
  const uint8_t* font = kGfxBuiltinFont;
  int cw = GfxFontCellWidth(font), ch = GfxFontCellHeight(font);
  for (size_t i = 0; i < s.size(); ++i)
    for (int row = 0; row < ch; ++row) {
      const uint8_t* bits = GfxFontGlyphRow(font, uint8_t(s[i]), row);
      for (int col = 0; col < cw; ++col)
        if (bits[col / 8] & (0x80 >> (col % 8))) im->Box(x + (int(i) * cw + col) * scale, y + row * scale, scale, scale, kInk);
    }
}

int TextWidth(const std::string& s, int scale) { return int(s.size()) * GfxFontCellWidth(kGfxBuiltinFont) * scale; }

// The five layout strips: top bands of the two-picture layout with the left
// and the right picture active, the bottom band they share, and the top
// bands of the picture page and of the full picture.
bool LoadLayouts() {
  struct Strip {
    const char* left;
    const char* right;  // null: one title across the band
    int active;         // 0 left, 1 right, -1 none
  };
  const Strip strips[kPrepLayouts] = {
      {"SOURCE", "RECORD", 0}, {"NORRIK", nullptr, -1}, {"SOURCE", "RECORD", 1},
      {"PICTURE PAGE", nullptr, -1}, {"FULL PICTURE", nullptr, -1},
  };
  for (int i = 0; i < kPrepLayouts; ++i) {
    Image luma(kPitch, 120, kBand);
    const Strip& s = strips[i];
    int ty = 120 / 2 - 16;
    if (s.right) {
      if (s.active >= 0) luma.Box(s.active * 256 + 40, ty - 8, 176, 48, kActive);
      Text(&luma, (256 - TextWidth(s.left, 2)) / 2, ty, 2, s.left);
      Text(&luma, 256 + (256 - TextWidth(s.right, 2)) / 2, ty, 2, s.right);
    } else {
      Text(&luma, (kPitch - TextWidth(s.left, 2)) / 2, ty, 2, s.left);
    }
    Image chroma(kChromaPitch, 31, kNeutral);
    if (!luma.Store(kPrepLayoutLuma + uint32_t(i) * kPrepLayoutLumaStep, kPitch) ||
        !chroma.Store(kPrepLayoutChroma + uint32_t(i) * kPrepLayoutChromaStep, kChromaPitch))
      return false;
  }
  return true;
}

// One set of indicator images: 0 the shuttle scale, 1 pause, 2 play.
bool LoadIndicators(uint32_t luma, uint32_t chroma, int w, int h, int cell) {
  for (int i = 0; i < 3; ++i) {
    Image im(w, h, kScale);
    for (int x = 0; x < w; x += cell) {
      im.Put(x, 0, kMark);
      im.Put(x, h - 1, kMark);
    }
    int mid = w / 2, half = h / 2;
    if (i == 1) {
      im.Box(mid - 4, 1, 2, h - 2, kMark);
      im.Box(mid + 2, 1, 2, h - 2, kMark);
    } else if (i == 2) {
      for (int y = 1; y < h - 1; ++y) {
        int d = y <= half ? y : h - 1 - y;
        im.Box(mid - 3, y, d + 1, 1, kMark);
      }
    }
    Image c((w + 3) / 4, (h + 3) / 4, kNeutral);
    if (!im.Store(luma + 8192u * uint32_t(i), kPitch) || !c.Store(chroma + 1024u * uint32_t(i), kChromaPitch))
      return false;
  }
  return true;
}

// The routine-entry array of video driver service 20h.
bool LoadEntryArray(SysHeader* h) {
  uint16_t count = uint16_t(kBoardFunctionCount - 1);
  std::vector<uint8_t> a(6u * count);
  for (uint16_t f = 1; f <= count; ++f) {
    uint32_t addr = BoardRoutineAddress(kBoardRoutineBase, f);
    Put16(&a[6u * (f - 1)], uint16_t(addr >> 16));
    Put16(&a[6u * (f - 1) + 2], uint16_t(addr));
    Put16(&a[6u * (f - 1) + 4], f);
  }
  if (!Write(0, kPrepEntryArray, a.data(), uint32_t(a.size()))) return false;
  h->SetDword(kShRoutineEntries, kPrepEntryArray);
  h->SetWord(kShRoutineEntryFirst, 0);
  h->SetWord(kShRoutineEntryCount, count);
  h->SetWord(kShRunEntry, uint16_t(kDpInterp - 1));
  return true;
}

bool Overlaps(uint32_t a, uint32_t b) {
  for (const Area& f : kFixed)
    if (a < f.end && f.start < b) return true;
  return false;
}

}  // namespace

uint32_t PrepListArea(uint32_t available) {
  for (uint32_t at = kPrepListArea; at >= kPrepListBytes; at -= kPrepListBytes)
    if (at + kPrepListBytes <= available && !Overlaps(at, at + kPrepListBytes)) return at;
  return 0;
}

std::string PrepLoadBoardAssets(SysHeader* h) {
  uint32_t available = 0;
  if (VramIntInfo(kVramInfoAvailable, &available) != 0) return "no board information block";
  if (available < kPrepAssetsBelow)
    return "board memory below 1F8000h is taken (available to " + std::to_string(available) + ")";
  uint32_t list = PrepListArea(available);
  if (!list) return "no room for the display-list area";
  BoardSetAssetWriter(Write);
  bool ok = BoardLoadPlayAssets(0, h->bytes) && LoadEntryArray(h) && LoadLayouts() &&
            LoadIndicators(0x0E9000, 0x0F7400, 65, 5, 4) && LoadIndicators(0x0EF000, 0x0F8000, 130, 12, 8);
  BoardSetAssetWriter(nullptr);
  if (g_block) DosFreeMem(g_block);
  g_block = 0;
  if (!ok) return "a transfer to board memory failed";
  uint32_t end = list + kPrepListBytes - 1;
  h->SetDword(kShListStart, list);
  h->SetDword(kShListEnd, end);
  return "";
}
