// The picture functions of our microcode: fill, copy (plain, keyed,
// inverting), scaled copy, text, overlay keying, mix, mask copy and filled
// shape. Parameters are read from the parameter memory as the list's
// parameter loader left them (words documented in docs/board-microcode.md).
//
// Invariants:
//   1. Every function checks its whole source and destination rectangles
//      before it writes a byte; a rectangle outside the DRAM fails the call.
//   2. Sources are read into a scratch copy first where source and
//      destination may overlap, so any overlap gives the result of a copy
//      from the untouched source.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/board/dp_internal.h"
#include "platform/gfx/gfx_font.h"
#include "platform/machine/le.h"

namespace {

constexpr uint16_t kOpFill = 648, kOpCopy = 640, kOpInvert = 1152;

struct Plane {
  uint32_t addr, pitch;
};

// A plane given as (address, pitch, step) at parameter i; the step must be 1.
bool PlaneAt(DpCall& c, int i, Plane* p) {
  p->addr = DpParam32(c.n, i);
  p->pitch = DpParam(c.n, i + 2);
  if (DpParam(c.n, i + 3) != 1) {
    c.error = "pixel step other than 1";
    return false;
  }
  return true;
}

uint8_t* RectOf(DpCall& c, const Plane& p, uint32_t w, uint32_t h, const char* what) {
  uint8_t* q = DpRect(c.n, p.addr, p.pitch, w, h);
  DpNeed(c, q, what);
  return q;
}

std::vector<uint8_t> Gather(const uint8_t* src, uint32_t pitch, uint32_t w, uint32_t h) {
  std::vector<uint8_t> out(size_t(w) * h);
  for (uint32_t y = 0; y < h; ++y) std::memcpy(out.data() + size_t(y) * w, src + size_t(y) * pitch, w);
  return out;
}

void Written(DpCall& c, const Plane& p, uint32_t w, uint32_t h) { DpTextForget(c.n, p.addr, p.pitch, w, h); }

// (addr, pitch, 1, w, h, value, 1, 0, 648)
void Fill(DpCall& c) {
  Plane d;
  if (!PlaneAt(c, 0, &d)) return;
  uint32_t w = DpParam(c.n, 4), h = DpParam(c.n, 5);
  uint8_t value = uint8_t(DpParam(c.n, 6));
  if (DpParam(c.n, 9) != kOpFill) {
    c.error = "fill operation unknown";
    return;
  }
  uint8_t* q = RectOf(c, d, w, h, "fill");
  if (!q || DpDry(c, w * h)) return;
  for (uint32_t y = 0; y < h; ++y) std::memset(q + size_t(y) * d.pitch, value, w);
  Written(c, d, w, h);
}

// (src, pitch, 1, dst, pitch, 1, w, rows, 2, op, k1, k2, k3)
void Copy(DpCall& c) {
  Plane s, d;
  if (!PlaneAt(c, 0, &s) || !PlaneAt(c, 4, &d)) return;
  uint32_t w = DpParam(c.n, 8), h = DpParam(c.n, 9);
  uint16_t op = DpParam(c.n, 11), k1 = DpParam(c.n, 12), k2 = DpParam(c.n, 13), k3 = DpParam(c.n, 14);
  if (op != kOpCopy && op != kOpInvert) {
    c.error = "copy operation unknown";
    return;
  }
  uint8_t* sp = RectOf(c, s, w, h, "copy source");
  uint8_t* dp = RectOf(c, d, w, h, "copy destination");
  if (!sp || !dp || DpDry(c, w * h)) return;
  std::vector<uint8_t> src = Gather(sp, s.pitch, w, h);
  bool keyed = op == kOpCopy && k2 == 1;
  uint16_t lo = std::min(k1, k3), hi = std::max(k1, k3);
  for (uint32_t y = 0; y < h; ++y) {
    uint8_t* row = dp + size_t(y) * d.pitch;
    const uint8_t* from = src.data() + size_t(y) * w;
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t v = from[x];
      if (op == kOpInvert)
        row[x] = uint8_t(255 - v);
      else if (!keyed || v < lo || v > hi)
        row[x] = v;
    }
  }
  Written(c, d, w, h);
}

// (src, pitch, 1, dst, pitch, 1, w, h, w', h', 0)
void ScaledCopy(DpCall& c) {
  Plane s, d;
  if (!PlaneAt(c, 0, &s) || !PlaneAt(c, 4, &d)) return;
  uint32_t w = DpParam(c.n, 8), h = DpParam(c.n, 9), w2 = DpParam(c.n, 10), h2 = DpParam(c.n, 11);
  uint8_t* sp = RectOf(c, s, w, h, "scale source");
  uint8_t* dp = RectOf(c, d, w2, h2, "scale destination");
  if (!sp || !dp || w == 0 || h == 0 || DpDry(c, w2 * h2)) return;
  std::vector<uint8_t> src = Gather(sp, s.pitch, w, h);
  for (uint32_t y = 0; y < h2; ++y)
    for (uint32_t x = 0; x < w2; ++x) dp[size_t(y) * d.pitch + x] = src[size_t(y * h / h2) * w + x * w / w2];
  Written(c, d, w2, h2);
}

// (font, text, dst, pitch, 1, 0, scale, colour, 255, 32, height)
void Text(DpCall& c) {
  uint32_t font_at = DpParam32(c.n, 0), text_at = DpParam32(c.n, 2);
  Plane d;
  if (!PlaneAt(c, 4, &d)) return;
  uint32_t scale = std::max<uint32_t>(1, DpParam(c.n, 9));
  uint8_t colour = uint8_t(DpParam(c.n, 10));
  uint32_t height = DpParam(c.n, 13);
  const uint8_t* font = DpMem(c.n, font_at, kGfxFontHeaderSize);
  if (!DpNeed(c, font, "font")) return;
  if (!GfxFontSane(font) || !DpMem(c.n, font_at, Get32(font + 8))) {
    c.error = "no font at the font address";
    return;
  }
  std::string text;
  for (uint32_t i = 0;; ++i) {
    const uint8_t* ch = DpMem(c.n, text_at + i, 1);
    if (!DpNeed(c, ch, "text")) return;
    if (*ch == 0) break;
    if (i >= 1024) {
      c.error = "text without its terminating zero";
      return;
    }
    text.push_back(char(*ch));
  }
  int cw = GfxFontCellWidth(font), ch = GfxFontCellHeight(font);
  uint32_t rows = std::min<uint32_t>(height ? height : uint32_t(ch), uint32_t(ch));
  uint32_t w = uint32_t(text.size()) * uint32_t(cw) * scale;
  uint8_t* q = RectOf(c, d, w, rows, "text destination");
  if (!q || DpDry(c, w * rows)) return;
  for (size_t k = 0; k < text.size(); ++k)
    for (uint32_t y = 0; y < rows; ++y) {
      const uint8_t* bits = GfxFontGlyphRow(font, uint8_t(text[k]), int(y));
      for (int x = 0; x < cw; ++x) {
        if (!(bits[x / 8] & (0x80 >> (x % 8)))) continue;
        uint8_t* px = q + size_t(y) * d.pitch + (k * uint32_t(cw) + uint32_t(x)) * scale;
        std::memset(px, colour, scale);
      }
    }
  DpTextAdd(c.n, d.addr, text);
}

// (dst luma, dst chroma 1, dst chroma 2, still luma, still chroma, x, y)
void Overlay(DpCall& c) {
  constexpr uint32_t kW = 256, kH = 240, kCW = 64, kCH = 60, kLumaPitch = 512, kChromaPitch = 256;
  uint32_t dl = DpParam32(c.n, 0), dc1 = DpParam32(c.n, 2), dc2 = DpParam32(c.n, 4);
  uint32_t sl = DpParam32(c.n, 6), sc = DpParam32(c.n, 8);
  int ox = int16_t(DpParam(c.n, 10)), oy = int16_t(DpParam(c.n, 11));
  uint8_t* py = DpRect(c.n, dl, kLumaPitch, kW, kH);
  uint8_t* pv = DpRect(c.n, dc1, kChromaPitch, kCW, kCH);
  uint8_t* pu = DpRect(c.n, dc2, kChromaPitch, kCW, kCH);
  const uint8_t* s = DpMem(c.n, sl, kW * kH);
  const uint8_t* sv = DpMem(c.n, sc, 2 * kCW * kCH);
  if (!DpNeed(c, py, "overlay picture") || !DpNeed(c, pv, "overlay picture") || !DpNeed(c, pu, "overlay picture") ||
      !DpNeed(c, s, "overlay still") || !DpNeed(c, sv, "overlay still") || DpDry(c, kW * kH))
    return;
  const uint8_t* su = sv + kCW * kCH;
  for (int y = 0; y < int(kH); ++y)
    for (int x = 0; x < int(kW); ++x) {
      int tx = x + ox, ty = y + oy;
      if (tx < 0 || ty < 0 || tx >= int(kW) || ty >= int(kH)) continue;
      uint8_t v = s[y * int(kW) + x];
      if (v > 16) py[ty * int(kLumaPitch) + tx] = v;
      if (x % 4 == 0 && y % 4 == 0 && v > 16) {
        pv[(ty / 4) * int(kChromaPitch) + tx / 4] = sv[(y / 4) * int(kCW) + x / 4];
        pu[(ty / 4) * int(kChromaPitch) + tx / 4] = su[(y / 4) * int(kCW) + x / 4];
      }
    }
}

// (A, p, 1, B, p, 1, dst, p, 1, w, h, level)
void Mix(DpCall& c) {
  Plane a, b, d;
  if (!PlaneAt(c, 0, &a) || !PlaneAt(c, 4, &b) || !PlaneAt(c, 8, &d)) return;
  uint32_t w = DpParam(c.n, 12), h = DpParam(c.n, 13), level = std::min<uint32_t>(255, DpParam(c.n, 14));
  uint8_t* pa = RectOf(c, a, w, h, "mix A");
  uint8_t* pb = RectOf(c, b, w, h, "mix B");
  uint8_t* pd = RectOf(c, d, w, h, "mix destination");
  if (!pa || !pb || !pd || DpDry(c, w * h)) return;
  std::vector<uint8_t> va = Gather(pa, a.pitch, w, h), vb = Gather(pb, b.pitch, w, h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint32_t A = va[size_t(y) * w + x], B = vb[size_t(y) * w + x];
      pd[size_t(y) * d.pitch + x] = uint8_t((A * (255 - level) + B * level + 127) / 255);
    }
  Written(c, d, w, h);
}

// (A, p, 1, B, p, 1, mask, p, 1, dst, p, 1, w, h): B where bit 0 of the mask is clear
void MaskCopy(DpCall& c) {
  Plane a, b, m, d;
  if (!PlaneAt(c, 0, &a) || !PlaneAt(c, 4, &b) || !PlaneAt(c, 8, &m) || !PlaneAt(c, 12, &d)) return;
  uint32_t w = DpParam(c.n, 16), h = DpParam(c.n, 17);
  uint8_t* pa = RectOf(c, a, w, h, "mask copy A");
  uint8_t* pb = RectOf(c, b, w, h, "mask copy B");
  uint8_t* pm = RectOf(c, m, w, h, "mask");
  uint8_t* pd = RectOf(c, d, w, h, "mask copy destination");
  if (!pa || !pb || !pm || !pd || DpDry(c, w * h)) return;
  std::vector<uint8_t> va = Gather(pa, a.pitch, w, h), vb = Gather(pb, b.pitch, w, h), vm = Gather(pm, m.pitch, w, h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      size_t i = size_t(y) * w + x;
      pd[size_t(y) * d.pitch + x] = (vm[i] & 1) ? va[i] : vb[i];
    }
  Written(c, d, w, h);
}

// (plane, pitch, 1, w, h, 0, 22, n, list, value, 0, 22, 0, 22, 0); the list
// holds n (y, x) word pairs. Pixels whose centre lies inside the polygon
// (even-odd rule) take the value.
void Shape(DpCall& c) {
  Plane d;
  if (!PlaneAt(c, 0, &d)) return;
  uint32_t w = DpParam(c.n, 4), h = DpParam(c.n, 5), count = DpParam(c.n, 8);
  uint32_t list = DpParam32(c.n, 9);
  uint8_t value = uint8_t(DpParam(c.n, 11));
  uint8_t* q = RectOf(c, d, w, h, "shape");
  const uint8_t* pts = DpMem(c.n, list, 4 * count);
  if (!q || !DpNeed(c, pts, "point list") || DpDry(c, w * h)) return;
  std::vector<double> px(count), py(count);
  for (uint32_t i = 0; i < count; ++i) {
    py[i] = int16_t(Get16(pts + 4 * i));
    px[i] = int16_t(Get16(pts + 4 * i + 2));
  }
  std::vector<double> xs;
  for (uint32_t y = 0; y < h && count >= 3; ++y) {
    double cy = y + 0.5;
    xs.clear();
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t j = (i + 1) % count;
      if ((py[i] <= cy) == (py[j] <= cy)) continue;
      xs.push_back(px[i] + (cy - py[i]) * (px[j] - px[i]) / (py[j] - py[i]));
    }
    std::sort(xs.begin(), xs.end());
    for (size_t k = 0; k + 1 < xs.size(); k += 2)
      for (uint32_t x = 0; x < w; ++x) {
        double cx = x + 0.5;
        if (cx >= xs[k] && cx < xs[k + 1]) q[size_t(y) * d.pitch + x] = value;
      }
  }
  Written(c, d, w, h);
}

}  // namespace

DpHandler DpPictureHandler(uint16_t function) {
  switch (function) {
    case kDpFill:
      return Fill;
    case kDpCopy:
      return Copy;
    case kDpScaledCopy:
      return ScaledCopy;
    case kDpText:
      return Text;
    case kDpOverlay:
      return Overlay;
    case kDpMix:
      return Mix;
    case kDpMaskCopy:
      return MaskCopy;
    case kDpShape:
      return Shape;
    default:
      return nullptr;
  }
}
