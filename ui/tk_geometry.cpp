// Scaling arithmetic and rectangle geometry.
#include "ui/tk_draw.h"

int16_t SysMulDivRound(int16_t a, int16_t b, int16_t c) {
  // A divisor of 0 (a level bar whose maximum equals its minimum) gives 0
  // instead of a division fault.
  if (c == 0) return 0;
  // The product of two 16-bit values fits 32 bits, so only the quotient needs limiting.
  int32_t product = int32_t(a) * b;
  int32_t q = product / c, rem = product % c;
  // With 7 x 1 / 2 the remainder is 1 and 3 > 2 raises 3 to 4; with 100 / 3 it is 1 and 3 > 3
  // fails, leaving 33.
  if (uint16_t(2 * rem + 1) > uint16_t(c)) ++q;
  if (q > 32767) return 32767;
  if (q < -32768) return -32768;
  return int16_t(q);
}

int16_t TkPercentOf(int16_t a, int16_t b) { return SysMulDivRound(a, 100, b); }

// Corners are rounded separately, so the width can change unevenly: halving 1 to 2 gives 1 to 1.
void TkScaleRect(GfxRect* r, int x_mul, int x_div, int y_mul, int y_div) {
  r->x1 = SysMulDivRound(r->x1, int16_t(x_mul), int16_t(x_div));
  r->x2 = SysMulDivRound(r->x2, int16_t(x_mul), int16_t(x_div));
  r->y1 = SysMulDivRound(r->y1, int16_t(y_mul), int16_t(y_div));
  r->y2 = SysMulDivRound(r->y2, int16_t(y_mul), int16_t(y_div));
}

int TkAlignCoord(int point, int extent, int anchor) {
  if (anchor == -1) return point;
  if (anchor == 1) return point - extent;
  return point - extent / 2;
}

// Corners are inclusive, so 0 to 5 and 5 to 9 overlap.
int TkSpansOverlapX(const GfxRect& a, const GfxRect& b) { return a.x1 <= b.x2 && b.x1 <= a.x2 ? 1 : 0; }
int TkSpansOverlapY(const GfxRect& a, const GfxRect& b) { return a.y1 <= b.y2 && b.y1 <= a.y2 ? 1 : 0; }
int TkRectsIntersect(const GfxRect& a, const GfxRect& b) { return TkSpansOverlapX(a, b) && TkSpansOverlapY(a, b); }

// Nothing is clamped: insetting 0 to 3 by 2 gives 2 to 1.
GfxRect TkInset(const GfxRect& r, int dx, int dy) {
  return GfxRect{int16_t(r.x1 + dx), int16_t(r.y1 + dy), int16_t(r.x2 - dx), int16_t(r.y2 - dy)};
}
