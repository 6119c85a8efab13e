// The graphics kit: every screen of the system is drawn through it, on the
// VGA adaptor (platform/gfx/vga.h). The settled rules (coordinates, raster
// ops, patterns, text alignment, image format, pointer overlay) are listed
// once in docs/platform.md, "Graphics kit and VGA".
//
// Definitions:
//   bitmap   pixel memory with a width, height, plane count and bits per
//            pixel: the screen (VGA display memory) or an off-screen bitmap
//            over memory the caller supplies.
//   port     a drawing surface on a bitmap: an origin (the bitmap position
//            of the port's (0, 0)), a size, a clip rectangle in port
//            coordinates, and the drawing state. Coordinates given to the
//            drawing calls are port-local; rectangles are inclusive on both
//            corners; nothing is drawn outside the clip rectangle or the
//            bitmap.
//   current  the port every drawing call uses (GfxSetPort).
//
// Invariants:
//   1. Drawing changes only pixels inside clip ∩ port ∩ bitmap.
//   2. Each primitive touches each of its pixels once, so drawing it twice
//      with raster op 2 (XOR) restores the pixels.
//   3. The pointer is an overlay: no pixel of any bitmap ever holds it, so
//      pixel reads, image reads and screen saves never contain it.
//   4. The drawing state record holds no host pointer (fonts are kept by
//      index in the kit's font table).
#pragma once
#include <cstdint>
#include <string>

#include "platform/machine/le.h"

struct GfxRect {
  int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// Raster ops: how a source colour s combines with the pixel d.
constexpr int kGfxReplace = 0;    // s
constexpr int kGfxOr = 1;         // d | s
constexpr int kGfxXor = 2;        // d ^ s
constexpr int kGfxAndNot = 3;     // d & ~s
constexpr int kGfxNotReplace = 4; // ~s
constexpr int kGfxOrNot = 5;      // d | ~s
constexpr int kGfxXorNot = 6;     // d ^ ~s
constexpr int kGfxAnd = 7;        // d & s

// Patterns 0-255 (8 x 8 cells aligned to the bitmap): 1-bits take the pen
// colour, 0-bits the back colour, then the raster op applies.
constexpr int kGfxPatternBack = 0;     // all 0-bits: the back colour
constexpr int kGfxPatternSolid = 1;    // all 1-bits: the pen colour
constexpr int kGfxPatternStipple = 3;  // 50 %: 1-bits where x + y is even
// Row `row` (0-7) of pattern n; bit 7 is the cell's column 0.
uint8_t GfxPatternRow(int n, int row);

// Display modes of GfxSetDisplay.
constexpr int kGfxDisplayText = 0;
constexpr int kGfxDisplayGraphics = 256;

// The drawing state of a port, as GfxGetState saves it: 156 bytes.
struct GfxState {
  Le16 pen;           // pen colour
  Le16 back;          // back colour
  Le16 rop;           // raster op
  Le16 pen_pattern;   // lines, frames, GfxPaintRect
  Le16 fill_pattern;  // the part a scroll uncovers
  Le16 font;          // index in the kit's font table
  Le16 angle;         // text angle: 0, or 2700 (running upward)
  Le16 align_h;       // 0 left, 1 centre, 2 right
  Le16 align_v;       // 0 top, 1 bottom, 2 middle, 3 baseline
  Le16s pen_x, pen_y; // pen position
  Le16 pen_w, pen_h;  // pen size in pixels (0 reads as 1)
  uint8_t reserved[130];
};
static_assert(sizeof(GfxState) == 156);

struct GfxBitmap {
  int16_t width = 0, height = 0;
  uint8_t planes = 0, bpp = 0;   // planar: 1-4 planes of 1 bit; packed: 1 plane of 8 bits
  int16_t row_bytes = 0;
  uint8_t* plane[4] = {};
};

struct GfxPort {
  GfxBitmap* bitmap = nullptr;   // the bitmap it draws into (first member)
  int16_t ox = 0, oy = 0;        // bitmap position of the port's (0, 0)
  int16_t width = 0, height = 0; // port size
  GfxRect clip;                  // port coordinates
  GfxState state{};
};

// --- Start and screen -----------------------------------------------------
// Starts the kit on the adaptor: `device` is the device code negated (or 0
// for the detected adaptor): 562 VGA 640 x 480 x 16, 512 640 x 350 x 16,
// 563 640 x 480 x 2, 534 640 x 480 x 256, 627 800 x 600 x 16. The screen is
// cleared, the palette set to its default, the screen port initialised and
// made current. Returns 0, or -1 for an unknown device.
int GfxInit(int device);
// The adaptor detection word ([gfx] adaptor, default 0300h: VGA).
uint16_t GfxQueryGraphics();
// Input devices present: 20h mouse driver, 1 COM1, 2 COM2.
uint16_t GfxQueryInput();
void GfxScreenRect(GfxRect* r);
int GfxMaxColour();     // highest colour index (15 on a 16-colour screen)
int GfxPlanes();
int GfxBitsPerPixel();
void GfxSetDisplay(int mode);  // kGfxDisplayGraphics or kGfxDisplayText
// Palette entries first..first+count-1 from red, green, blue words, full
// scale FFFFh (the DAC keeps the top 6 bits). Returns 0, -1 for a bad range.
int GfxWritePalette(int first, int count, const uint16_t* rgb);
int GfxReadPalette(int first, int count, uint16_t* rgb);

// --- Rectangles -----------------------------------------------------------
void GfxSetRect(GfxRect* r, int x1, int y1, int x2, int y2);
void GfxOffsetRect(GfxRect* r, int dx, int dy);
void GfxInsetRect(GfxRect* r, int dx, int dy);  // positive values shrink
bool GfxPointInRect(int x, int y, const GfxRect& r);  // corners included

// --- Bitmaps --------------------------------------------------------------
GfxBitmap* GfxScreenBitmap();
// An off-screen bitmap over `size` bytes at `mem`: rows of (width + 7) / 8
// bytes (width bytes at 8 bits a pixel), plane p after plane p - 1.
// Returns 0, or -1 when the memory is too small or the shape is not one of
// the kit's.
int GfxBitmapInit(GfxBitmap* bm, int width, int height, int planes, int bpp, uint8_t* mem,
                  uint32_t size);
// Copies `src_rect` of `src` (bitmap coordinates) to (x, y) of `dst` with
// the raster op, clipped to both bitmaps (and to the current port's clip
// rectangle when `dst` is the current port's bitmap). Source and
// destination may overlap in one bitmap: every pixel is read before it is
// written over.
void GfxCopyBits(const GfxBitmap* src, const GfxRect& src_rect, GfxBitmap* dst, int x, int y, int rop);

// --- Ports ----------------------------------------------------------------
GfxPort* GfxPortAlloc();            // initialised; null when out of memory
void GfxPortFree(GfxPort* port);    // the screen port is never freed
// The screen bitmap, origin (0, 0), the screen's size, full clip, the
// default drawing state (pen 15, back 0, replace, patterns 1, built-in
// font, angle 0, alignment (0, 0), pen (0, 0)).
void GfxPortInit(GfxPort* port);
void GfxPortOrigin(GfxPort* port, int x, int y);
// Size of the port; the clip becomes the whole port.
void GfxPortSize(GfxPort* port, int width, int height);
void GfxPortBitmap(GfxPort* port, GfxBitmap* bm);
void GfxSetClip(const GfxRect& r);  // current port, port coordinates
void GfxSetPort(GfxPort* port);
GfxPort* GfxGetPort();
GfxPort* GfxScreenPort();

// --- Drawing state (current port) -----------------------------------------
void GfxSetPen(int colour);
void GfxSetBack(int colour);
void GfxSetRop(int rop);
void GfxSetPenPattern(int n);
void GfxSetFillPattern(int n);
void GfxSetTextAngle(int angle);
void GfxSetTextAlign(int h, int v);
// The pen: a width x height rectangle (1 x 1 by default; values below 1
// are 1). Lines are drawn by moving its top-left corner along the line;
// frames of rectangles and ovals are pen width columns and pen height
// rows thick, inside the rectangle.
void GfxSetPenSize(int width, int height);
void GfxGetPenSize(int* width, int* height);
void GfxGetState(GfxState* out);
void GfxSetState(const GfxState* in);
int GfxGetPen();
int GfxGetBack();
void GfxGetPenPos(int* x, int* y);

// --- Primitives (current port, port coordinates) --------------------------
void GfxMoveTo(int x, int y);
void GfxLineTo(int x, int y);  // in the pen pattern and size; the pen moves there
void GfxFrameRect(const GfxRect& r);
void GfxFillRect(const GfxRect& r, int pattern);
void GfxPaintRect(const GfxRect& r);  // in the pen pattern
void GfxInvertRect(const GfxRect& r); // every colour bit flipped
void GfxFrameOval(const GfxRect& r);
void GfxFillOval(const GfxRect& r, int pattern);
void GfxInvertOval(const GfxRect& r);
int GfxGetPixel(int x, int y);  // -1 outside the bitmap
// Moves the contents of `r` by (dx, dy) inside `r`; the part uncovered is
// filled in the fill pattern with the pen and back colours (replace).
void GfxScrollRect(const GfxRect& r, int dx, int dy);

// --- Text (current port) --------------------------------------------------
// Makes a font (a font file read whole) current. Returns 0, or -1 when the
// font fails its check (the current font stays).
int GfxSetFont(const uint8_t* font);
const uint8_t* GfxGetFont();
// Draws at the pen and advances it by the string width (upward at 2700).
// In replace mode a glyph's 0-bits take the back colour (opaque text); in
// the other raster ops only the 1-bits are drawn.
// GfxDrawText draws the characters start .. start + count - 1 that lie
// before the string's end (its NUL): it never reads past s[start + count -
// 1] nor beyond the NUL; a start past the end or below 0 draws nothing.
void GfxDrawString(const char* s);
void GfxDrawText(const char* s, int start, int count);
int GfxStringWidth(const char* s);  // characters x cell width
// The width of what GfxDrawText(s, start, count) draws.
int GfxTextWidth(const char* s, int start, int count);

// --- Images (current port) ------------------------------------------------
// Image: a 10-byte head (width, height, 0, row bytes R, bits per pixel
// byte, planes byte), then planes x height rows of R bytes, R = ((width -
// 2) x bpp + 16) / 8, first pixel in bit 7.
uint32_t GfxImageSize(const GfxRect& r);
// Reads `r` (pixels outside the bitmap read as 0). Returns the size.
uint32_t GfxImageRead(const GfxRect& r, uint8_t* buf);
// Writes an image with its top-left at (x, y) in replace mode, clipped.
// Planes the image lacks read as 0. Returns 0, or -1 for a bad head.
int GfxImageWrite(const uint8_t* buf, int x, int y);

// --- Pointer (positions in the current port's coordinates) ----------------
void GfxShowCursor();   // nesting count: shown while the count is 0
void GfxHideCursor();
void GfxProtectRect(const GfxRect& r);  // hidden while it lies over r
void GfxProtectEnd();
void GfxMoveCursor(int x, int y);
void GfxLimitCursor(const GfxRect& r);
void GfxTrackCursor(bool on);  // the pointer follows the mouse
void GfxCursorColours(const int16_t table[8]);
void GfxCursorStyle(int value);
// Starts the mouse through the mouse driver (device 32, or a serial mouse
// 17/18/1/2 which the driver stands for). Returns 0, or -1 without a mouse.
int GfxMouseStart(int device);
void GfxMouseStop();
void GfxMouseRatio(int x, int y);  // mickeys per 8 pixels
void GfxCursorPos(int* x, int* y);
// True when the pointer is drawn now (shown, and not over a protected
// rectangle), with its screen position.
bool GfxCursorDrawn(int* sx, int* sy);

// --- Raw input queue ------------------------------------------------------
struct GfxInputRecord {
  uint8_t ch = 0;     // character byte (0 for a mouse record)
  uint8_t scan = 0;   // scan byte as the enhanced keyboard service gives it
  uint16_t state = 0; // low byte shift flags; 100h right, 200h middle, 400h left
  int16_t x = 0, y = 0;  // pointer, current port coordinates
  uint16_t stamp = 0;    // BIOS tick count, low word
};
void GfxInputOn();
void GfxInputOff();
bool GfxInputIsOn();
// Takes the oldest record without waiting: 1; or 0 when there is none,
// with `out` holding no key, the pointer, the state and the stamp of now.
int GfxReadInput(GfxInputRecord* out);

// --- Screen pictures ------------------------------------------------------
// The VGA screen as RGB with the pointer drawn over it when `pointer`.
void GfxRenderScreen(uint32_t* rgb, int* width, int* height, bool pointer);
// Writes the screen (without the pointer) as a PNG. 0 or -1.
int GfxWriteSnapshot(const std::string& path);
// state/<name>.png of the machine, traced in state/snapshots.log.
int GfxSnapshot(const std::string& name);

// Registers the VGA device, the kit's handlers and its boot step.
void GfxRegister();
