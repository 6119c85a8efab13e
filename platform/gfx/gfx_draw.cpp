// The kit's primitives: lines, rectangles, ovals, pixel read, scroll.
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/gfx/gfx_internal.h"

using namespace gfx;

namespace {

GfxRect Norm(const GfxRect& r) {
  GfxRect n = r;
  if (n.x1 > n.x2) std::swap(n.x1, n.x2);
  if (n.y1 > n.y2) std::swap(n.y1, n.y2);
  return n;
}

void PenPixel(int x, int y) {
  GfxPort* p = Port();
  Clip c = CurrentClip();
  int bx = x + p->ox, by = y + p->oy;
  if (Inside(c, bx, by)) PlotPattern(p->bitmap, bx, by, State().pen_pattern, State().rop);
}

// The x extent of an oval's row y: false when the row is outside it.
bool OvalSpan(const GfxRect& r, int y, int* x1, int* x2) {
  if (y < r.y1 || y > r.y2) return false;
  double cx = (r.x1 + r.x2) / 2.0, cy = (r.y1 + r.y2) / 2.0;
  double rx = (r.x2 - r.x1) / 2.0 + 0.5, ry = (r.y2 - r.y1) / 2.0 + 0.5;
  double t = (y - cy) / ry;
  double hw = rx * std::sqrt(std::max(0.0, 1.0 - t * t));
  int a = int(std::lround(cx - hw + 0.5)), b = int(std::lround(cx + hw - 0.5));
  a = std::max<int>(a, r.x1);
  b = std::min<int>(b, r.x2);
  if (a > b) a = b = int(std::lround(cx));
  *x1 = a;
  *x2 = b;
  return true;
}

template <class Fn>
void OvalOutline(const GfxRect& r, Fn plot) {
  for (int y = r.y1; y <= r.y2; ++y) {
    int a, b;
    OvalSpan(r, y, &a, &b);
    // Interior: inside this row's span and both neighbours' spans.
    int ia = a + 1, ib = b - 1, na, nb;
    if (OvalSpan(r, y - 1, &na, &nb)) {
      ia = std::max(ia, na);
      ib = std::min(ib, nb);
    } else {
      ib = ia - 1;
    }
    if (OvalSpan(r, y + 1, &na, &nb)) {
      ia = std::max(ia, na);
      ib = std::min(ib, nb);
    } else {
      ib = ia - 1;
    }
    for (int x = a; x <= b; ++x)
      if (x < ia || x > ib) plot(x, y);
  }
}

}  // namespace

void GfxMoveTo(int x, int y) {
  State().pen_x = int16_t(x);
  State().pen_y = int16_t(y);
}

void GfxLineTo(int x, int y) {
  int x0 = State().pen_x, y0 = State().pen_y;
  int dx = std::abs(x - x0), sx = x0 < x ? 1 : -1;
  int dy = -std::abs(y - y0), sy = y0 < y ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    PenPixel(x0, y0);
    if (x0 == x && y0 == y) break;
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
  GfxMoveTo(x, y);
}

void GfxFrameRect(const GfxRect& rect) {
  GfxRect r = Norm(rect);
  for (int x = r.x1; x <= r.x2; ++x) {
    PenPixel(x, r.y1);
    if (r.y2 != r.y1) PenPixel(x, r.y2);
  }
  for (int y = r.y1 + 1; y < r.y2; ++y) {
    PenPixel(r.x1, y);
    if (r.x2 != r.x1) PenPixel(r.x2, y);
  }
}

void GfxFillRect(const GfxRect& rect, int pattern) {
  GfxRect r = Norm(rect);
  for (int y = r.y1; y <= r.y2; ++y) SpanPattern(r.x1, r.x2, y, pattern, State().rop);
}

void GfxPaintRect(const GfxRect& r) { GfxFillRect(r, State().pen_pattern); }

void GfxInvertRect(const GfxRect& rect) {
  GfxRect r = Norm(rect);
  for (int y = r.y1; y <= r.y2; ++y) SpanInvert(r.x1, r.x2, y);
}

void GfxFrameOval(const GfxRect& rect) { OvalOutline(Norm(rect), PenPixel); }

void GfxFillOval(const GfxRect& rect, int pattern) {
  GfxRect r = Norm(rect);
  for (int y = r.y1; y <= r.y2; ++y) {
    int a, b;
    if (OvalSpan(r, y, &a, &b)) SpanPattern(a, b, y, pattern, State().rop);
  }
}

void GfxInvertOval(const GfxRect& rect) {
  GfxRect r = Norm(rect);
  for (int y = r.y1; y <= r.y2; ++y) {
    int a, b;
    if (OvalSpan(r, y, &a, &b)) SpanInvert(a, b, y);
  }
}

int GfxGetPixel(int x, int y) {
  GfxPort* p = Port();
  int bx = x + p->ox, by = y + p->oy;
  if (bx < 0 || by < 0 || bx >= p->bitmap->width || by >= p->bitmap->height) return -1;
  return GetPixel(p->bitmap, bx, by);
}

void GfxScrollRect(const GfxRect& rect, int dx, int dy) {
  GfxRect r = Norm(rect);
  GfxPort* p = Port();
  Clip c = CurrentClip();
  // The area that takes part: the rectangle inside the clip, in bitmap
  // coordinates; contents come only from inside it.
  int x1 = std::max<int>(r.x1 + p->ox, c.x1), x2 = std::min<int>(r.x2 + p->ox, c.x2);
  int y1 = std::max<int>(r.y1 + p->oy, c.y1), y2 = std::min<int>(r.y2 + p->oy, c.y2);
  if (x1 > x2 || y1 > y2) return;
  int w = x2 - x1 + 1, h = y2 - y1 + 1;
  std::vector<uint8_t> old(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) old[size_t(y) * w + x] = uint8_t(GetPixel(p->bitmap, x1 + x, y1 + y));
  const GfxState& s = State();
  int mask = DepthMask(p->bitmap);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int sx = x - dx, sy = y - dy;
      if (sx >= 0 && sx < w && sy >= 0 && sy < h) {
        SetPixel(p->bitmap, x1 + x, y1 + y, old[size_t(sy) * w + sx]);
      } else {
        int bx = x1 + x, by = y1 + y;
        bool one = GfxPatternRow(s.fill_pattern, by) & (0x80 >> (bx & 7));
        SetPixel(p->bitmap, bx, by, (one ? s.pen : s.back) & mask);
      }
    }
}
