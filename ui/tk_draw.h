// The drawing layer: borders, boxed labels, scheme-placed text, scales,
// arrows, marks, round buttons, pointer-safe inversion and filling, and the
// geometry and arithmetic every layout uses. Rectangles are inclusive on
// both corners; every routine protects what it draws from the pointer.
#pragma once
#include <cstdint>

#include "platform/gfx/gfx.h"

struct TkItem;

// Settings.
void TkSetBevelColours(int light, int dark);
void TkGetBevelColours(int* light, int* dark);
void TkSetMarkStyle(int style);
int TkGetMarkStyle();
void TkSetHotKeyColour(int colour);
int TkGetHotKeyColour();
void TkSetLabelJustify(int h, int v);
void TkGetLabelJustify(int* h, int* v);
int TkGetLabelJustifyH();
int TkGetLabelJustifyV();
void TkSetTabWidth(int cells);
int TkGetTabWidth();

// The kit's drawing state stack (8 deep): non-zero when pushed.
int TkPushGraphicsState();
void TkPopGraphicsState();
int TkGraphicsStateDepth();

// Borders and boxes (`r` is the content rectangle).
void TkDrawBorder(const GfxRect& r, int scheme);
void TkDrawSolidBorder(const GfxRect& r, int w, int m);
void TkDrawTripleBorder(const GfxRect& r, int w, int m);
void TkDrawBevelBorder(const GfxRect& r, int w, int m);
void TkDrawShadowBorder(const GfxRect& r, int w, int m);
void TkDrawRaisedBorder(const GfxRect& r, int w, int m);
void TkDrawStackedBorder(const GfxRect& r, int w, int m);
void TkDrawTwoToneFrame(const GfxRect& r, int colour_a, int colour_b);
void TkDrawBox(const GfxRect& r, const char* text, int scheme, uint16_t hot_key);
void TkDrawText(const char* text, const GfxRect& r, int scheme, uint16_t hot_key);
void TkDrawTextH(const char* text, const GfxRect& r, int scheme, uint16_t hot_key);
void TkDrawTextV(const char* text, const GfxRect& r, int scheme, uint16_t hot_key);
const int16_t* TkDrawLabel(const char* text, const GfxRect& r);
const int16_t* TkLastLabelPos();
int TkMarkHotKey(const char* line, uint16_t hot_key, int x, int y);
void TkTextCursorStep(int c, int* x, int* y, const GfxRect& area);

// Scales and bars.
void TkDrawTicksH(const GfxRect& r, int scheme, int divisions, int minor, int centre);
void TkDrawTicksV(const GfxRect& r, int scheme, int divisions, int minor, int centre);
void TkDrawScaleH(const GfxRect& r, const char* labels, int scheme, int divisions);
void TkDrawScaleV(const GfxRect& r, const char* labels, int scheme, int divisions);
void TkDrawLevelBar(TkItem* item);

// Arrows and marks.
void TkDrawArrow(const GfxRect& r, int direction, int outline, int fill, int bar, int stem, int stem_width);
void TkDrawArrowUp(const GfxRect& r, int outline, int fill, int bar, int stem, int stem_width);
void TkDrawArrowDown(const GfxRect& r, int outline, int fill, int bar, int stem, int stem_width);
void TkDrawArrowLeft(const GfxRect& r, int outline, int fill, int bar, int stem, int stem_width);
void TkDrawArrowRight(const GfxRect& r, int outline, int fill, int bar, int stem, int stem_width);
int TkArrowStem(const GfxRect& r);
void TkDrawMark(const GfxRect& r);
void TkDrawMarkDot(const GfxRect& r);
void TkDrawMarkSquare(const GfxRect& r);
void TkDrawMarkCheck(const GfxRect& r);
void TkDrawMarkCross(const GfxRect& r);
void TkDrawRoundButton(TkItem* item, int pressed);
void TkInvertRoundButton(TkItem* item);
void TkDrawRadioDot(TkItem* item);
void TkEraseRadioDot(TkItem* item);

// Pointer-safe operations: mode 1 hides the pointer around the operation,
// 2 protects the rectangle from it, anything else takes no precaution.
void TkInvertRectSafe(const GfxRect& r, int mode);
void TkInvertOvalSafe(const GfxRect& r, int mode);
void TkFillRectSafe(const GfxRect& r, int pattern, int mode);

// Geometry and arithmetic.
// a x b / c rounded: the quotient is raised by one when twice the remainder
// plus one exceeds c (unsigned 16-bit). c = 0 gives 0; a quotient outside
// 16 bits saturates at -32768 or 32767.
int16_t SysMulDivRound(int16_t a, int16_t b, int16_t c);
int16_t TkPercentOf(int16_t a, int16_t b);
void TkScaleRect(GfxRect* r, int x_mul, int x_div, int y_mul, int y_div);
int TkAlignCoord(int point, int extent, int anchor);
int TkRectsIntersect(const GfxRect& a, const GfxRect& b);
int TkSpansOverlapX(const GfxRect& a, const GfxRect& b);
int TkSpansOverlapY(const GfxRect& a, const GfxRect& b);
GfxRect TkInset(const GfxRect& r, int dx, int dy);  // positive values shrink

// The item model's geometry that the drawing layer uses.
// The rectangle the content rectangle covers with its margin and border.
void TkFrameRect(const GfxRect& content, GfxRect* out, int scheme);
// Non-empty fields of `text` separated by `separator`.
int TkCountFields(const char* text, char separator);
