// List boxes: a column of rows onto an array of strings longer than the
// box, a vertical scroll bar with four buttons and a thumb, a row of
// buttons, and an edit line that shows the chosen string (single choice) or
// a mark column (check list).
//
// Items of a list dialog, R rows and B buttons:
//   0              edit line or mark column
//   1 .. R         rows
//   R + 1          frame around the rows
//   R + 2 ..       buttons
//   R + B + 2 ..   scroll bar: frame, first-row, up, thumb, down, last-row
//
// Invariants:
//   1. 0 <= top <= max(0, n - 1) for n strings; a row past the end has no
//      text and is inactive; an empty list shows empty rows.
//   2. The thumb's percent of top is 0 for lists of 0 or 1 strings: nothing
//      divides by n - 1.
#pragma once
#include <cstdint>

#include "ui/tk_dialog.h"

constexpr int16_t kTkListBox = 71, kTkCheckList = 72;

TkDialog* MnBuildListBox(const char* title, int rows, int buttons, int row_chars, int button_chars, int edit);
int16_t MnRunListBox(TkDialog* dialog, const char* const* strings, int n, int16_t* top, int16_t* selected);
int16_t MnRunCheckList(TkDialog* dialog, const char* const* strings, char* marks, int n, int16_t* top);

void MnFillListRows(TkItem* rows, int row_count, const char* const* strings, const char* marks, int n, int first);
void MnDrawListRows(TkItem* rows, TkItem* mark_column, int row_count);
int16_t MnListScrollUp(TkItem* rows, int row_count, TkItem* mark_column, const char* marks,
                       const char* const* strings, int n, int16_t top, TkItem* thumb);
int16_t MnListScrollDown(TkItem* rows, int row_count, TkItem* mark_column, const char* marks,
                         const char* const* strings, int n, int16_t top, TkItem* thumb);
void MnToggleItemHighlight(TkItem* item);
// The thumb's percent for a top row, and the top row for a percent.
int16_t MnListTopPercent(int top, int n);
int16_t MnListTopAt(int percent, int n);

int MnDefaultScrollBarSize();
int MnBuildScrollBar(TkItem* items, int orientation, int thickness, int length);
void MnLayoutScrollBarH(TkItem* items);
void MnLayoutScrollBarV(TkItem* items);
void MnDrawScrollBarParts(TkItem* items);

TkItem* MnListFirstRow(TkDialog* dialog);
// The edit line's text: the chosen string, or its edit (edit > 0) in the
// line's own buffer of the edit length.
const char* MnListEditText(TkDialog* dialog);
TkItem* MnListFirstButton(TkDialog* dialog);
TkItem* MnListScrollBar(TkDialog* dialog);
int MnListRowCount(const TkDialog* dialog);
int MnListButtonCount(const TkDialog* dialog);

void MnCheckListMarkHook(char* marks, int index, int n);
void MnCheckListRedrawHook(TkItem* mark_column, TkItem* rows, const char* marks, int top, int row_count);
