// The shell's text-block items (item type 12): several text lines in one
// framed item, edited row by row as text fields. The editor's build keeps
// the empty hooks of ui/mn_bars.h instead.
//
// Invariants:
//   1. Each line buffer holds columns + 1 bytes (the caller's): a row is
//      edited as a field of `columns` characters.
//   2. A block without lines or rows draws only its box and edits nothing.
#pragma once
#include <cstdint>

#include "ui/tk_dialog.h"

// The side record: rows and columns in the 8 bytes, the line array (a host
// pointer) after them.
struct ShTextBlockData {
  int16_t rows, columns;
  uint8_t reserved[4];
};
static_assert(sizeof(ShTextBlockData) == 8);

// 1, or 0x701 (also the last error) when memory for the side record runs out.
int ShTkInitTextBlock(TkItem* item, int rows, int columns);
void ShTkSetTextBlockLines(TkItem* item, char** lines);
char** ShTkTextBlockLines(const TkItem* item);
// The rows drawn.
int ShTkDrawTextBlock(TkItem* item);
void ShTkEditTextBlock(TkItem* item);
