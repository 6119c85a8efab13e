// Between the files of the graphics kit only: pixel access on bitmaps and
// the kit's process state.
#pragma once
#include <cstdint>
#include <string>

#include "platform/gfx/gfx.h"

namespace gfx {

// A colour with all bits of the bitmap's depth set.
inline int DepthMask(const GfxBitmap* bm) {
  return bm->bpp == 8 ? 0xFF : (1 << bm->planes) - 1;
}

inline int GetPixel(const GfxBitmap* bm, int x, int y) {
  if (bm->bpp == 8) return bm->plane[0][y * bm->row_bytes + x];
  int at = y * bm->row_bytes + (x >> 3), bit = 0x80 >> (x & 7), c = 0;
  for (int p = 0; p < bm->planes; ++p)
    if (bm->plane[p][at] & bit) c |= 1 << p;
  return c;
}

inline void SetPixel(GfxBitmap* bm, int x, int y, int c) {
  if (bm->bpp == 8) {
    bm->plane[0][y * bm->row_bytes + x] = uint8_t(c);
    return;
  }
  int at = y * bm->row_bytes + (x >> 3);
  uint8_t bit = uint8_t(0x80 >> (x & 7));
  for (int p = 0; p < bm->planes; ++p) {
    if (c & (1 << p)) bm->plane[p][at] |= bit;
    else bm->plane[p][at] &= uint8_t(~bit);
  }
}

inline int Combine(int rop, int d, int s, int mask) {
  switch (rop) {
    case kGfxOr: return (d | s) & mask;
    case kGfxXor: return (d ^ s) & mask;
    case kGfxAndNot: return d & ~s & mask;
    case kGfxNotReplace: return ~s & mask;
    case kGfxOrNot: return (d | ~s) & mask;
    case kGfxXorNot: return (d ^ ~s) & mask;
    case kGfxAnd: return d & s & mask;
    default: return s & mask;
  }
}

// The current port, never null once the kit is used.
GfxPort* Port();
GfxState& State();

// Drawing on the current port, port coordinates, clipped.
struct Clip {
  int x1, y1, x2, y2;  // bitmap coordinates
};
Clip CurrentClip();
inline bool Inside(const Clip& c, int x, int y) { return x >= c.x1 && x <= c.x2 && y >= c.y1 && y <= c.y2; }

// Plots one pixel of a patterned primitive at bitmap (bx, by): the pattern
// bit picks pen or back colour, then the raster op.
void PlotPattern(GfxBitmap* bm, int bx, int by, int pattern, int rop);
// A horizontal span [x1, x2] at row y, port coordinates, clipped.
void SpanPattern(int x1, int x2, int y, int pattern, int rop);
void SpanInvert(int x1, int x2, int y);

// Font table (invariant 4 of gfx.h).
const uint8_t* FontAt(int index);
int FontIndex(const uint8_t* font);

// A mode was started: the mouse's limits follow the screen.
void InputScreenChanged();

// Screen pictures: the pointer over an RGB picture of the screen, and a
// picture written as a PNG (0 or -1).
void DrawPointer(uint32_t* rgb, int width, int height);
int WritePng(const std::string& path, const uint32_t* rgb, int width, int height);

// Text trace (state/text.log).
void TraceText(const char* s, int count, int bx, int by);

}  // namespace gfx
