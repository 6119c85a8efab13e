// Colour schemes: 65 ten-byte records that give every box, border, label
// and fill its look. Schemes 0-59 can be replaced from a scheme file of 600
// decimal numbers (ten a scheme, in the byte order of TkScheme); 60-64 keep
// their built-in values.
#pragma once
#include <cstdint>

// OFFSET SIZE DESCRIPTION
//   0    1   pen: kit colour of text and lines
//   1    1   fill: kit colour of backgrounds and fills
//   2    1   border code: 1 solid, 2 triple, 4 bevel, 16 shadow, 32 raised,
//            64 stacked; anything else draws no border
//   3    1   border width in pixels
//   4    1   margin between content rectangle and border
//   5    1   text flags: 80h title band, 10h mark the hot key, 08h fill the
//            text box, 04h frame it, 01h rule above, 02h double rule below
//   6    1   orientation: 1 horizontal, 2 vertical
//   7    1   placement: bits 0-1 1 top 2 bottom; bits 2-3 1 left 2 right;
//            20h text outside the frame
//   8    1   direction: arrow 1 up 2 down 4 left 8 right; bits 0-1 turn text
//   9    1   the kit's fill pattern of the content area
struct TkScheme {
  uint8_t pen, fill, border, border_width, margin, text_flags, orientation, placement, direction, pattern;
};
static_assert(sizeof(TkScheme) == 10);

constexpr int kTkSchemeCount = 65;
constexpr int kTkSchemesFromFile = 60;
constexpr int kTkNoScheme = -1;

// Replaces schemes 0-59 from `path` (a DOS path). 1 when all 600 values
// were read; 0 with 0x704 when the file cannot be opened, ends early or
// holds a token that is not a decimal number (the bytes from that token on
// keep their values). A value outside 0..255 stores 0, sets 0x702 and the
// reading goes on.
int TkLoadSchemes(const char* path);
// The same for a file of 200 values that replace schemes 40-59.
int TkLoadSchemes40(const char* path);

// Scheme n (0-64); null for other numbers.
TkScheme* TkSchemePtr(int n);
// Copies a whole record into scheme n (0-64; others are ignored).
void TkSetScheme(int n, const uint8_t bytes[10]);
// Puts every scheme back to its built-in values.
void TkResetSchemes();
// Sets pen and fill of all 65 schemes (the two-colour display).
void TkResetSchemeColours(int pen, int fill);

// Field readers: scheme -1 (no scheme) and numbers outside the table give
// 0, except TkSchemeTextFlags(-1) which gives 16 (mark the hot key).
int16_t TkSchemePen(int n);
int16_t TkSchemeFill(int n);
int16_t TkSchemeBorder(int n);
int16_t TkSchemeBorderWidth(int n);
int16_t TkSchemeMargin(int n);
int16_t TkSchemeTextFlags(int n);
int16_t TkSchemeOrientation(int n);
int16_t TkSchemePlacement(int n);
int16_t TkSchemeDirection(int n);
int16_t TkSchemePattern(int n);

// The built-in value of byte `field` (0-9) of scheme n.
uint8_t TkBuiltinSchemeByte(int n, int field);
