// The item types that move or step: scroll thumbs (a box sliding along a
// track), scroll-bar items (four arrow buttons, a track and a thumb), level
// bars (a bar filled to a percentage) and spin fields (a value box between
// two arrow buttons stepping through a list of strings). Text blocks are
// hooks of the editor's build and do nothing.
//
// Definitions:
//   start, end  the lowest and highest coordinate of a thumb's leading
//               edge; position is its current one.
//   low, high   the ends of a level bar (x1 and x2, or y1 and y2).
//
// Invariants:
//   1. Percentages are of a range that may be empty: a thumb as long as its
//      track (end == start) or a one-pixel bar (high == low) is at 0 %,
//      and nothing divides by its length.
//   2. A spin field's index lies in 0..count-1 when count > 0 and is 0
//      otherwise; a field without values or with count 0 draws no value.
//   3. A level bar is never drawn outside its bar rectangle: percents are
//      taken within 0..100.
#pragma once
#include <cstdint>

#include "platform/gfx/gfx.h"
#include "ui/tk_dialog.h"

constexpr uint16_t kMnErrTypeMemory = 0x701;

// The spin field's side record (type 11): the loop's three rectangles
// first (ui/tk_dialog.h), then count, index and width, then the value
// array as a host pointer after the 34 bytes.
struct MnSpinFieldData {
  GfxRect box, first, second;
  int16_t count, index, width;
  uint8_t reserved[4];
};
static_assert(sizeof(MnSpinFieldData) == sizeof(TkSpinFieldData));

// Scroll thumbs (type 3).
void MnInitScrollThumb(TkItem* item, const GfxRect& track, int orientation, int length);
void MnDrawScrollThumb(TkItem* item);
int16_t MnDragScrollThumb(TkItem* item);
void MnMoveScrollThumb(TkItem* item, int percent);
// The thumb's position in percent of its travel.
int16_t MnThumbPercent(const TkScrollThumbData& d);

// Level bars (type 4, draw kind 16).
void MnInitProgressBar(TkItem* item, const GfxRect& bar, int orientation, int start_value);
void MnDrawBarLevel(TkItem* item, int percent);
int16_t MnClickBar(TkItem* item);

// Spin fields (type 11).
int MnInitSpinField(TkItem* item, int count, int width_chars);
void MnSetSpinValues(TkItem* item, const char* const* values);
const char* const* MnSpinValues(const TkItem* item);
MnSpinFieldData* MnSpinData(TkItem* item);
void MnDrawSpinField(TkItem* item);
void MnStepSpinField(TkItem* item, int delta);

// Scroll-bar items (type 14): parts 0 thumb, 1 track, 2-5 the buttons from
// the start of the bar (jump to start, step back, step forward, jump to
// end).
int MnInitScrollItem(TkItem* item, int orientation, int thickness, int length);
void MnLayoutScrollItemH(TkItem* item);
void MnLayoutScrollItemV(TkItem* item);
void MnDrawScrollItem(TkItem* item);
int16_t MnDragScrollItem(TkItem* item);
void MnSetScrollItemPos(TkItem* item, int percent);

// Text blocks (type 12): empty in the editor's build.
void MnSetTextBlockLines(TkItem* item);
void MnInitTextBlock(TkItem* item);
void MnDrawTextBlock(TkItem* item);
void MnEditTextBlock(TkItem* item, int arg);
