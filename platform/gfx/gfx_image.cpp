// Images in the shared image format (see gfx.h): read and write rectangles
// of the current port.
#include <algorithm>
#include <cstring>

#include "platform/gfx/gfx_internal.h"
#include "platform/machine/le.h"

using namespace gfx;

namespace {

constexpr uint32_t kImageHead = 10;

// At 1 bit a pixel this is (w + 14) / 8, which can be a byte more than the pixels need: w = 8
// gives 2, w = 10 gives 3. At 8 bits it is exactly w.
int RowBytes(int w, int bpp) { return ((w - 2) * bpp + 16) / 8; }

// Planar fast paths: eight pixels of a plane a byte. `bx` is the bitmap
// column of the image's first pixel, `w` its width.
void ReadPlaneRow(const uint8_t* src, int row_bytes, int bx, int w, uint8_t* out) {
  for (int k = 0; k < (w + 7) / 8; ++k) {
    int at = (bx + 8 * k) >> 3, sh = (bx + 8 * k) & 7;
    // Two neighbouring bytes form a 16-bit window, so a column that is not a multiple of 8 can be
    // shifted into place. The last byte of a row has no neighbour and takes zeros.
    uint16_t v = uint16_t(src[at] << 8 | (at + 1 < row_bytes ? src[at + 1] : 0));
    int bits = std::min(8, w - 8 * k);
    out[k] = uint8_t(uint8_t(v << sh >> 8) & uint8_t(0xFF << (8 - bits)));
  }
}

void WritePlaneRow(uint8_t* dst, int bx, int w, const uint8_t* in) {
  for (int k = 0; k < (w + 7) / 8; ++k) {
    int at = (bx + 8 * k) >> 3, sh = (bx + 8 * k) & 7;
    int bits = std::min(8, w - 8 * k);
    uint8_t vmask = uint8_t(0xFF << (8 - bits));
    uint16_t v = uint16_t((in ? in[k] & vmask : 0) << (8 - sh));
    // The mask moves with the data, so bits outside the image survive. With sh = 3 and a full byte
    // it is 0x1FE0: 0x1F in the first byte, 0xE0 in the second. With sh = 0 the low half is 0 and
    // dst[at + 1] is left untouched.
    uint16_t m = uint16_t(vmask << (8 - sh));
    dst[at] = uint8_t((dst[at] & ~(m >> 8)) | (v >> 8));
    if (m & 0xFF) dst[at + 1] = uint8_t((dst[at + 1] & ~(m & 0xFF)) | (v & 0xFF));
  }
}

}  // namespace

// The result depends on the current port's depth, so size a buffer with the same port that
// GfxImageRead will use. Corners may come in either order.
uint32_t GfxImageSize(const GfxRect& r) {
  GfxBitmap* bm = Port()->bitmap;
  int w = std::abs(r.x2 - r.x1) + 1, h = std::abs(r.y2 - r.y1) + 1;
  return kImageHead + uint32_t(RowBytes(w, bm->bpp)) * uint32_t(h) * bm->planes;
}

uint32_t GfxImageRead(const GfxRect& rect, uint8_t* buf) {
  GfxPort* p = Port();
  GfxBitmap* bm = p->bitmap;
  GfxRect r = rect;
  if (r.x1 > r.x2) std::swap(r.x1, r.x2);
  if (r.y1 > r.y2) std::swap(r.y1, r.y2);
  int w = r.x2 - r.x1 + 1, h = r.y2 - r.y1 + 1, rb = RowBytes(w, bm->bpp);
  uint32_t size = GfxImageSize(r);
  // Pixels outside the bitmap are skipped below and so read as 0, as do the spare bits at the end
  // of each row.
  memset(buf, 0, size);
  Put16(buf, uint16_t(w));
  Put16(buf + 2, uint16_t(h));
  Put16(buf + 4, 0);
  Put16(buf + 6, uint16_t(rb));
  buf[8] = bm->bpp;
  buf[9] = bm->planes;
  uint8_t* rows = buf + kImageHead;
  int bx0 = r.x1 + p->ox, by0 = r.y1 + p->oy;
  // The fast path does no bounds tests of its own, so the whole rectangle must lie in the bitmap.
  // Rows are stored plane after plane: with h = 10 and rb = 3, row 2 of plane 1 starts at 12 * 3 =
  // 36.
  if (bm->bpp == 1 && bx0 >= 0 && by0 >= 0 && bx0 + w <= bm->width && by0 + h <= bm->height) {
    for (int pl = 0; pl < bm->planes; ++pl)
      for (int y = 0; y < h; ++y)
        ReadPlaneRow(bm->plane[pl] + (by0 + y) * bm->row_bytes, bm->row_bytes, bx0, w, rows + (pl * h + y) * rb);
    return size;
  }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int bx = r.x1 + x + p->ox, by = r.y1 + y + p->oy;
      if (bx < 0 || by < 0 || bx >= bm->width || by >= bm->height) continue;
      int c = GetPixel(bm, bx, by);
      if (bm->bpp == 8) {
        rows[y * rb + x] = uint8_t(c);
        continue;
      }
      for (int pl = 0; pl < bm->planes; ++pl)
        if (c & (1 << pl)) rows[(pl * h + y) * rb + (x >> 3)] |= uint8_t(0x80 >> (x & 7));
    }
  return size;
}

int GfxImageWrite(const uint8_t* buf, int x, int y) {
  GfxPort* p = Port();
  GfxBitmap* bm = p->bitmap;
  int w = int16_t(Get16(buf)), h = int16_t(Get16(buf + 2)), rb = int16_t(Get16(buf + 6));
  int bpp = buf[8], planes = buf[9];
  // Sizes are read as signed, so 0x8000 and above are refused here as negative. A row may be
  // tighter than RowBytes makes it, as long as it holds w pixels.
  if (w <= 0 || h <= 0 || (bpp != 1 && bpp != 8) || planes < 1 || planes > 4 || rb < (w * bpp + 7) / 8) return -1;
  Clip c = CurrentClip();
  int mask = DepthMask(bm);
  const uint8_t* rows = buf + kImageHead;
  int bx0 = x + p->ox, by0 = y + p->oy;
  // Both paths must agree: bitmap planes the image lacks are cleared through the null row, and
  // image planes the bitmap lacks are ignored, as the mask does below. Neither path applies the
  // raster op.
  if (bm->bpp == 1 && bpp == 1 && bx0 >= c.x1 && by0 >= c.y1 && bx0 + w - 1 <= c.x2 && by0 + h - 1 <= c.y2) {
    for (int pl = 0; pl < bm->planes; ++pl)
      for (int iy = 0; iy < h; ++iy)
        WritePlaneRow(bm->plane[pl] + (by0 + iy) * bm->row_bytes, bx0, w, pl < planes ? rows + (pl * h + iy) * rb : nullptr);
    return 0;
  }
  for (int iy = 0; iy < h; ++iy)
    for (int ix = 0; ix < w; ++ix) {
      int bx = x + ix + p->ox, by = y + iy + p->oy;
      if (!Inside(c, bx, by)) continue;
      int colour = 0;
      if (bpp == 8) {
        colour = rows[iy * rb + ix];
      } else {
        for (int pl = 0; pl < planes; ++pl)
          if (rows[(pl * h + iy) * rb + (ix >> 3)] & (0x80 >> (ix & 7))) colour |= 1 << pl;
      }
      // A colour deeper than the bitmap keeps its low bits: 0x1F on four planes becomes 0x0F.
      SetPixel(bm, bx, by, colour & mask);
    }
  return 0;
}
