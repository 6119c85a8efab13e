// The kit's primitives: lines, rectangles, ovals, pixel read, scroll.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <utility>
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
  int pw, ph;
  GfxGetPenSize(&pw, &ph);
  int x0 = State().pen_x, y0 = State().pen_y;
  // The line's own pixels, as the x run of each of its rows (a line has one
  // run a row: its steps move x by at most 1).
  int top = std::min(y0, y), rows = std::abs(y - y0) + 1;
  std::vector<std::pair<int, int>> run(size_t(rows), {INT32_MAX, INT32_MIN});
  int dx = std::abs(x - x0), sx = x0 < x ? 1 : -1;
  int dy = -std::abs(y - y0), sy = y0 < y ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    auto& r = run[size_t(y0 - top)];
    r.first = std::min(r.first, x0);
    r.second = std::max(r.second, x0);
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
  // The pen's top-left corner follows the line: row Y is covered by the pen
  // placed on the line's rows Y - ph + 1 .. Y, one span from the leftmost
  // run start to the rightmost run end + pw - 1 (the runs of neighbouring
  // rows touch, so the union has no gap). Each pixel is drawn once.
  for (int row = top; row < top + rows + ph - 1; ++row) {
    int a = INT32_MAX, b = INT32_MIN;
    for (int k = std::max(top, row - ph + 1); k <= std::min(row, top + rows - 1); ++k) {
      a = std::min(a, run[size_t(k - top)].first);
      b = std::max(b, run[size_t(k - top)].second);
    }
    SpanPattern(a, b + pw - 1, row, State().pen_pattern, State().rop);
  }
  GfxMoveTo(x, y);
}

void GfxFrameRect(const GfxRect& rect) {
  GfxRect r = Norm(rect);
  int pw, ph;
  GfxGetPenSize(&pw, &ph);
  const int pattern = State().pen_pattern, rop = State().rop;
  for (int y = r.y1; y <= r.y2; ++y) {
    // Top and bottom bands take whole rows; the rows between them the pen
    // width at each side (one span when the sides meet).
    if (y < r.y1 + ph || y > r.y2 - ph || r.x2 - r.x1 + 1 <= 2 * pw) {
      SpanPattern(r.x1, r.x2, y, pattern, rop);
    } else {
      SpanPattern(r.x1, r.x1 + pw - 1, y, pattern, rop);
      SpanPattern(r.x2 - pw + 1, r.x2, y, pattern, rop);
    }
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

void GfxFrameOval(const GfxRect& rect) {
  GfxRect r = Norm(rect);
  int pw, ph;
  GfxGetPenSize(&pw, &ph);
  if (pw == 1 && ph == 1) {
    OvalOutline(r, PenPixel);
    return;
  }
  // A thicker pen: the ring between the oval and the oval inscribed in the
  // rectangle inset by the pen size (the whole oval when that is empty).
  GfxRect in = r;
  GfxInsetRect(&in, pw, ph);
  bool hole = in.x1 <= in.x2 && in.y1 <= in.y2;
  const int pattern = State().pen_pattern, rop = State().rop;
  for (int y = r.y1; y <= r.y2; ++y) {
    int a, b, c, d;
    OvalSpan(r, y, &a, &b);
    if (hole && OvalSpan(in, y, &c, &d)) {
      if (a < c) SpanPattern(a, c - 1, y, pattern, rop);
      if (d < b) SpanPattern(d + 1, b, y, pattern, rop);
    } else {
      SpanPattern(a, b, y, pattern, rop);
    }
  }
}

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
