// Start, screen, bitmaps, ports and the drawing state of the kit.
#include <algorithm>
#include <cstring>
#include <new>

#include "platform/gfx/gfx_internal.h"
#include "platform/gfx/vga.h"
#include "platform/machine/arena.h"
#include "platform/machine/machine.h"

namespace {

// Holds the one screen bitmap and screen port of the process and the pointer to the current port,
// and turns port coordinates into clipped pixel writes. Port() runs EnsureStarted, which attaches
// the adaptor on first use and later rebinds the screen bitmap if display memory or mode changed.
// State(), the setters and the span writers work through Port(), so they act on whichever port
// GfxSetPort chose last. The span writers take port coordinates and clip through CurrentClip;
// GfxCopyBits takes bitmap coordinates and uses that clip only when it writes to the current
// port's bitmap.
GfxBitmap g_screen_bitmap;
GfxPort g_screen_port;
GfxPort* g_current = nullptr;
bool g_started = false;

void BindScreenBitmap() {
  const VgaMode& m = VgaCurrentMode();
  g_screen_bitmap.width = m.width;
  g_screen_bitmap.height = m.height;
  g_screen_bitmap.planes = m.planes;
  g_screen_bitmap.bpp = m.bpp;
  g_screen_bitmap.row_bytes = int16_t(m.bpp == 8 ? m.width : m.width / 8);
  for (int p = 0; p < 4; ++p) g_screen_bitmap.plane[p] = VgaPlane(p);
}

// The screen bitmap follows the display memory: after a spawned child
// returns, the devices attach again and the planes may be mapped elsewhere,
// or the child may have set another mode.
void CheckScreenBitmap() {
  const VgaMode& m = VgaCurrentMode();
  // Only the bitmap is refreshed: the ports keep their size and clip, and CurrentClip cuts drawing
  // to the new bitmap size.
  if (g_screen_bitmap.plane[0] != VgaPlane(0) || g_screen_bitmap.width != m.width ||
      g_screen_bitmap.height != m.height || g_screen_bitmap.planes != m.planes || g_screen_bitmap.bpp != m.bpp)
    BindScreenBitmap();
}

void EnsureStarted() {
  if (g_started) {
    CheckScreenBitmap();
    return;
  }
  // Set before the calls below because GfxPortInit calls EnsureStarted again; with the flag still
  // false that would recurse without end.
  g_started = true;
  VgaAttach();
  BindScreenBitmap();
  GfxPortInit(&g_screen_port);
  g_current = &g_screen_port;
}

// Pattern cells 2 and 4-255: a fixed set of hatches, then a family made
// from the number's bits, so that every number a scheme file may name draws
// something defined.
const uint8_t kPatterns[16][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0},                                  // 0 back colour
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},          // 1 solid
    {0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22},          // 2 25 %
    {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55},          // 3 50 %
    {0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD},          // 4 75 %
    {0xFF, 0, 0, 0, 0xFF, 0, 0, 0},                            // 5 horizontal lines
    {0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88},          // 6 vertical lines
    {0xFF, 0x88, 0x88, 0x88, 0xFF, 0x88, 0x88, 0x88},          // 7 grid
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},          // 8 diagonal down
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},          // 9 diagonal up
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},          // 10 cross hatch
    {0x80, 0, 0x08, 0, 0x80, 0, 0x08, 0},                      // 11 sparse dots
    {0xCC, 0xCC, 0x33, 0x33, 0xCC, 0xCC, 0x33, 0x33},          // 12 coarse check
    {0xF0, 0xF0, 0xF0, 0xF0, 0x0F, 0x0F, 0x0F, 0x0F},          // 13 large check
    {0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0},                      // 14 thick lines
    {0x55, 0, 0x55, 0, 0x55, 0, 0x55, 0},                      // 15 fine dots
};

}  // namespace

// Both arguments wrap, so callers can pass a bitmap y as the row, which is what aligns the cells
// to the bitmap and not to the shape drawn.
uint8_t GfxPatternRow(int n, int row) {
  n &= 0xFF;
  row &= 7;
  if (n < 16) return kPatterns[n][row];
  // 16-255: rows from the number's bits, rotated row by row.
  uint8_t seed = uint8_t(n);
  // The | 1 makes the step odd, so the eight rows pass through all eight rotations. Pattern 35h
  // has step 3: row 2 rotates left by 6, giving 40h | 0Dh = 4Dh.
  int r = (row * ((n >> 4) | 1)) & 7;
  return uint8_t((seed << r) | (seed >> ((8 - r) & 7)));
}

namespace gfx {

GfxPort* Port() {
  EnsureStarted();
  return g_current;
}

// The reference belongs to the port current at this moment; after GfxSetPort it still names the
// old port's state.
GfxState& State() { return Port()->state; }

// Intersects clip, port and bitmap, in bitmap coordinates with inclusive corners. With origin 100,
// width 30 and clip columns 10 to 50, the columns are 110 to 150, cut to 129. An empty
// intersection comes back with x1 > x2 or y1 > y2, which the span writers must turn into no
// pixels.
Clip CurrentClip() {
  GfxPort* p = Port();
  Clip c{p->ox + p->clip.x1, p->oy + p->clip.y1, p->ox + p->clip.x2, p->oy + p->clip.y2};
  int px2 = p->ox + p->width - 1, py2 = p->oy + p->height - 1;
  if (c.x1 < p->ox) c.x1 = p->ox;
  if (c.y1 < p->oy) c.y1 = p->oy;
  if (c.x2 > px2) c.x2 = px2;
  if (c.y2 > py2) c.y2 = py2;
  if (c.x1 < 0) c.x1 = 0;
  if (c.y1 < 0) c.y1 = 0;
  if (c.x2 > p->bitmap->width - 1) c.x2 = p->bitmap->width - 1;
  if (c.y2 > p->bitmap->height - 1) c.y2 = p->bitmap->height - 1;
  return c;
}

// Takes bitmap coordinates and does no clipping, so the caller must have clipped already. The
// colours come from the current port, whatever bitmap is passed.
void PlotPattern(GfxBitmap* bm, int bx, int by, int pattern, int rop) {
  const GfxState& s = State();
  bool one = GfxPatternRow(pattern, by) & (0x80 >> (bx & 7));
  int src = one ? s.pen : s.back;
  int mask = DepthMask(bm);
  SetPixel(bm, bx, by, Combine(rop, GetPixel(bm, bx, by), src, mask));
}

// The raster op is a parameter and is not read from the state; pen and back colours are.
void SpanPattern(int x1, int x2, int y, int pattern, int rop) {
  GfxPort* p = Port();
  Clip c = CurrentClip();
  int by = y + p->oy;
  // An empty vertical clip is caught here too, since no row can lie between y1 and a smaller y2.
  if (by < c.y1 || by > c.y2) return;
  int a = x1 + p->ox, b = x2 + p->ox;
  // The ends are ordered before clipping. Swapping afterwards would turn a span that lies wholly
  // outside the clip into a visible one.
  if (a > b) std::swap(a, b);
  if (a < c.x1) a = c.x1;
  if (b > c.x2) b = c.x2;
  GfxBitmap* bm = p->bitmap;
  if (bm->bpp != 1) {
    for (int bx = a; bx <= b; ++bx) PlotPattern(bm, bx, by, pattern, rop);
    return;
  }
  // Planar: a byte (eight pixels) of each plane at a time; the raster ops
  // are bitwise, so they apply to plane bytes as to colours.
  const GfxState& s = State();
  uint8_t pat = GfxPatternRow(pattern, by);
  for (int byte = a >> 3; byte <= b >> 3; ++byte) {
    uint8_t mask = 0xFF;
    // The two masks trim the end bytes and combine when the span fits in one byte: columns 2 to 5
    // give 3Fh & FCh = 3Ch. If clipping left a > b within one byte, the masks share no bit and
    // nothing changes.
    if (byte == a >> 3) mask = uint8_t(mask & (0xFF >> (a & 7)));
    if (byte == b >> 3) mask = uint8_t(mask & (0xFF << (7 - (b & 7))));
    int at = by * bm->row_bytes + byte;
    for (int pl = 0; pl < bm->planes; ++pl) {
      // Spreads the two colours over the planes. With pen 5, back 12 and pattern row F0h, plane 0
      // gets F0h, plane 1 gets 0, plane 2 gets FFh and plane 3 gets 0Fh.
      uint8_t src = uint8_t(((s.pen >> pl) & 1 ? pat : 0) | ((s.back >> pl) & 1 ? ~pat : 0));
      uint8_t d = bm->plane[pl][at];
      // The depth mask is FFh here because each bit of the byte is a separate pixel; bits outside
      // the span are put back from d on the next line.
      uint8_t r = uint8_t(Combine(rop, d, src, 0xFF));
      bm->plane[pl][at] = uint8_t((d & ~mask) | (r & mask));
    }
  }
}

// Ignores pen, pattern and raster op. XOR with the full depth mask flips each colour bit, so a
// second call over the same span restores it.
void SpanInvert(int x1, int x2, int y) {
  GfxPort* p = Port();
  Clip c = CurrentClip();
  int by = y + p->oy;
  if (by < c.y1 || by > c.y2) return;
  int a = x1 + p->ox, b = x2 + p->ox;
  if (a > b) std::swap(a, b);
  if (a < c.x1) a = c.x1;
  if (b > c.x2) b = c.x2;
  int mask = DepthMask(p->bitmap);
  for (int bx = a; bx <= b; ++bx) SetPixel(p->bitmap, bx, by, GetPixel(p->bitmap, bx, by) ^ mask);
}

}  // namespace gfx

using namespace gfx;

// Accepts the code with either sign. On an unknown device it returns before the ports are touched,
// so the current port stays as it was.
int GfxInit(int device) {
  int code = device < 0 ? -device : device;
  if (code == 0) code = 562;
  EnsureStarted();
  if (!VgaSetMode(code)) return -1;
  // Must come before GfxPortInit, which copies its size and clip from the screen bitmap. Ports
  // allocated earlier keep their old size.
  BindScreenBitmap();
  GfxPortInit(&g_screen_port);
  g_current = &g_screen_port;
  InputScreenChanged();
  return 0;
}

// Works without an attached machine and does not start the kit; a failed read of the setting gives
// the default.
uint16_t GfxQueryGraphics() {
  int64_t v = 0x0300;
  if (MachineAttached()) {
    std::string err;
    if (!IniGetInt(MachineIni(), "gfx", "adaptor", 0x0300, &v, &err)) v = 0x0300;
  }
  return uint16_t(v);
}

void GfxScreenRect(GfxRect* r) {
  EnsureStarted();
  r->x1 = 0;
  r->y1 = 0;
  r->x2 = int16_t(g_screen_bitmap.width - 1);
  r->y2 = int16_t(g_screen_bitmap.height - 1);
}

int GfxMaxColour() {
  EnsureStarted();
  return VgaCurrentMode().colours - 1;
}
int GfxPlanes() {
  EnsureStarted();
  return g_screen_bitmap.planes;
}
int GfxBitsPerPixel() {
  EnsureStarted();
  return g_screen_bitmap.bpp;
}

// Values other than kGfxDisplayGraphics all select text.
void GfxSetDisplay(int mode) {
  EnsureStarted();
  VgaSetGraphics(mode == kGfxDisplayGraphics);
}

int GfxWritePalette(int first, int count, const uint16_t* rgb) {
  EnsureStarted();
  if (first < 0 || count < 0 || first + count > 256) return -1;
  // The shift by 10 keeps the top 6 of 16 bits: FFFFh becomes 63, 8000h becomes 32.
  for (int i = 0; i < count; ++i)
    VgaSetDac(first + i, uint8_t(rgb[3 * i] >> 10), uint8_t(rgb[3 * i + 1] >> 10), uint8_t(rgb[3 * i + 2] >> 10));
  return 0;
}

int GfxReadPalette(int first, int count, uint16_t* rgb) {
  EnsureStarted();
  if (first < 0 || count < 0 || first + count > 256) return -1;
  for (int i = 0; i < count; ++i) {
    uint8_t r, g, b;
    VgaGetDac(first + i, &r, &g, &b);
    // Repeats the 6 bits downward so that full scale comes back as full scale: 63 gives FFFFh, 32
    // gives 8208h. Writing the result back yields the same DAC value.
    auto up = [](uint8_t c) { return uint16_t((c << 10) | (c << 4) | (c >> 2)); };
    rgb[3 * i] = up(r);
    rgb[3 * i + 1] = up(g);
    rgb[3 * i + 2] = up(b);
  }
  return 0;
}

void GfxSetRect(GfxRect* r, int x1, int y1, int x2, int y2) {
  *r = GfxRect{int16_t(x1), int16_t(y1), int16_t(x2), int16_t(y2)};
}

void GfxOffsetRect(GfxRect* r, int dx, int dy) {
  GfxSetRect(r, r->x1 + dx, r->y1 + dy, r->x2 + dx, r->y2 + dy);
}

// Insetting by more than half the size crosses the corners: (0, 0, 4, 4) inset by 3 becomes (3, 3,
// 1, 1), which GfxPointInRect still treats as a rectangle, as it takes corners in either order.
void GfxInsetRect(GfxRect* r, int dx, int dy) {
  GfxSetRect(r, r->x1 + dx, r->y1 + dy, r->x2 - dx, r->y2 - dy);
}

bool GfxPointInRect(int x, int y, const GfxRect& r) {
  return x >= std::min(r.x1, r.x2) && x <= std::max(r.x1, r.x2) && y >= std::min(r.y1, r.y2) &&
         y <= std::max(r.y1, r.y2);
}

GfxBitmap* GfxScreenBitmap() {
  EnsureStarted();
  return &g_screen_bitmap;
}

int GfxBitmapInit(GfxBitmap* bm, int width, int height, int planes, int bpp, uint8_t* mem, uint32_t size) {
  bool planar = bpp == 1 && planes >= 1 && planes <= 4;
  bool packed = bpp == 8 && planes == 1;
  // The size limit keeps the dimensions within int16_t and the byte counts below within 32 bits.
  // Nothing in `bm` is written until all checks pass.
  if (!bm || !mem || width <= 0 || height <= 0 || width > 4096 || height > 4096 || !(planar || packed)) return -1;
  int row_bytes = packed ? width : (width + 7) / 8;
  uint32_t plane_size = uint32_t(row_bytes) * uint32_t(height);
  if (plane_size * uint32_t(planes) > size) return -1;
  bm->width = int16_t(width);
  bm->height = int16_t(height);
  bm->planes = uint8_t(planes);
  bm->bpp = uint8_t(bpp);
  bm->row_bytes = int16_t(row_bytes);
  // The planes point into the caller's memory, which is neither cleared nor owned and must outlive
  // the bitmap. For 640 x 60 with 4 planes they start 4800 bytes apart, 19200 bytes in all.
  for (int p = 0; p < 4; ++p) bm->plane[p] = p < planes ? mem + p * plane_size : nullptr;
  return 0;
}

void GfxCopyBits(const GfxBitmap* src, const GfxRect& sr, GfxBitmap* dst, int x, int y, int rop) {
  EnsureStarted();
  Clip c{0, 0, dst->width - 1, dst->height - 1};
  if (dst == Port()->bitmap) c = CurrentClip();
  int mask = DepthMask(dst);
  // Within one bitmap (the same pixel memory) the copy runs away from the
  // destination: bottom-up when it moves down, right-to-left when it moves
  // right, so that no source pixel is overwritten before it is read.
  bool same = src->plane[0] == dst->plane[0];
  // Moving columns 0-9 to column 3 in one bitmap starts with 9 to 12; starting with 0 to 3 would
  // destroy column 3 before it is read. The test compares pixel memory, so two GfxBitmap records
  // over the same planes count as one.
  int ystep = same && y > sr.y1 ? -1 : 1, xstep = same && x > sr.x1 ? -1 : 1;
  int rows = sr.y2 - sr.y1 + 1, cols = sr.x2 - sr.x1 + 1;
  for (int i = 0; i < rows; ++i) {
    int oy = ystep > 0 ? i : rows - 1 - i;
    int sy = sr.y1 + oy, dy = y + oy;
    // Source and destination are tested separately, so pixels missing from the source leave the
    // destination unchanged.
    if (sy < 0 || sy >= src->height || dy < c.y1 || dy > c.y2) continue;
    for (int j = 0; j < cols; ++j) {
      int ox = xstep > 0 ? j : cols - 1 - j;
      int sx = sr.x1 + ox, dx = x + ox;
      if (sx < 0 || sx >= src->width || dx < c.x1 || dx > c.x2) continue;
      SetPixel(dst, dx, dy, Combine(rop, GetPixel(dst, dx, dy), GetPixel(src, sx, sy), mask));
    }
  }
}

GfxPort* GfxPortAlloc() {
  GfxPort* p = new (std::nothrow) GfxPort;
  if (p) GfxPortInit(p);
  return p;
}

// Falls back to the screen port when the current one is freed, so g_current never points at
// deleted memory. The port's bitmap is left to its owner.
void GfxPortFree(GfxPort* port) {
  if (!port || port == &g_screen_port) return;
  if (g_current == port) g_current = &g_screen_port;
  delete port;
}

void GfxPortInit(GfxPort* port) {
  EnsureStarted();
  port->bitmap = &g_screen_bitmap;
  port->ox = port->oy = 0;
  port->width = g_screen_bitmap.width;
  port->height = g_screen_bitmap.height;
  port->clip = GfxRect{0, 0, int16_t(port->width - 1), int16_t(port->height - 1)};
  // Zeroing also sets angle, alignment, pen position and the reserved bytes, so only the other
  // defaults are listed below.
  memset(&port->state, 0, sizeof(port->state));
  port->state.pen = 15;
  port->state.back = 0;
  port->state.rop = kGfxReplace;
  port->state.pen_pattern = kGfxPatternSolid;
  port->state.fill_pattern = kGfxPatternSolid;
  port->state.font = 0;
  port->state.pen_w = 1;
  port->state.pen_h = 1;
}

// The clip is kept in port coordinates and so moves with the origin.
void GfxPortOrigin(GfxPort* port, int x, int y) {
  port->ox = int16_t(x);
  port->oy = int16_t(y);
}

void GfxPortSize(GfxPort* port, int width, int height) {
  port->width = int16_t(width);
  port->height = int16_t(height);
  port->clip = GfxRect{0, 0, int16_t(width - 1), int16_t(height - 1)};
}

// Keeps the pointer, so `bm` must live as long as the port draws into it. Size and clip are
// replaced, while origin and drawing state stay; a smaller size or clip has to be set afterwards.
void GfxPortBitmap(GfxPort* port, GfxBitmap* bm) {
  port->bitmap = bm ? bm : GfxScreenBitmap();
  port->width = port->bitmap->width;
  port->height = port->bitmap->height;
  port->clip = GfxRect{0, 0, int16_t(port->width - 1), int16_t(port->height - 1)};
}

// Stored as given; CurrentClip limits it to the port and bitmap at each use.
void GfxSetClip(const GfxRect& r) { Port()->clip = r; }

void GfxSetPort(GfxPort* port) {
  EnsureStarted();
  g_current = port ? port : &g_screen_port;
}

GfxPort* GfxGetPort() { return Port(); }
GfxPort* GfxScreenPort() {
  EnsureStarted();
  return &g_screen_port;
}

void GfxSetPen(int colour) { State().pen = uint16_t(colour); }
void GfxSetBack(int colour) { State().back = uint16_t(colour); }
void GfxSetRop(int rop) { State().rop = uint16_t(rop & 7); }
void GfxSetPenPattern(int n) { State().pen_pattern = uint16_t(n & 0xFF); }
void GfxSetFillPattern(int n) { State().fill_pattern = uint16_t(n & 0xFF); }
void GfxSetTextAngle(int angle) { State().angle = uint16_t(angle == 2700 ? 2700 : 0); }
void GfxSetTextAlign(int h, int v) {
  State().align_h = uint16_t(h & 3);
  State().align_v = uint16_t(v & 3);
}
// The upper bound keeps the size positive when read as a signed 16-bit value.
void GfxSetPenSize(int width, int height) {
  State().pen_w = uint16_t(std::clamp(width, 1, 0x7FFF));
  State().pen_h = uint16_t(std::clamp(height, 1, 0x7FFF));
}
// A record loaded by GfxSetState may hold 0, which reads as 1 here.
void GfxGetPenSize(int* width, int* height) {
  *width = std::max<int>(1, State().pen_w);
  *height = std::max<int>(1, State().pen_h);
}
void GfxGetState(GfxState* out) { memcpy(out, &State(), sizeof(GfxState)); }
// Replaces the whole record, including font and pen position, without the masks and clamps of the
// single setters.
void GfxSetState(const GfxState* in) { memcpy(&State(), in, sizeof(GfxState)); }
int GfxGetPen() { return State().pen; }
int GfxGetBack() { return State().back; }
void GfxGetPenPos(int* x, int* y) {
  *x = State().pen_x;
  *y = State().pen_y;
}
